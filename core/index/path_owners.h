#pragma once
// `index owner PATH`: which specs own one path, and through what: an owning
// unit, a comment header, a package floor, or, failing all three, the
// supersession or amendment by which the spec inherits it.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

// In sort order.
enum class OwnerKind : uint8_t { Unit, Floor, Header, Inherited };

std::string_view owner_kind_name(OwnerKind kind);

struct OwnerClaim {
  std::string spec_id;
  OwnerKind kind = OwnerKind::Unit;
  std::string claim;
  auto operator<=>(const OwnerClaim&) const = default;
};

struct PathOwners {
  std::string path;
  std::vector<OwnerClaim> owners;  // by spec id, kind and claim, each once
  bool operator==(const PathOwners&) const = default;
};

// Owners as the couple gate derives them (no bypass, no line ranges); every
// owner gets at least one claim. The path need not exist.
PathOwners render_owner_relationships(const Config& config, const RegistryDocument& registry,
                                      const CodebaseIndex& index, const std::string& path);
// The same for many paths, in their order, at a cost that grows with the
// paths and the claims, not with their product.
std::vector<PathOwners> render_owner_relationships(const Config& config,
                                                   const RegistryDocument& registry,
                                                   const CodebaseIndex& index,
                                                   std::span<const std::string> paths);

// Refuses a stale index or one with unresolved claims before the registry
// is read.
Result<PathOwners> report_path_owner(const Config& config, const std::filesystem::path& root,
                                     const std::string& path);

Json serialize_path_owners(const PathOwners& owners);

// The path, then one line per claim with the spec ids padded to the longest
// and the kind to the longest kind word.
std::vector<std::string> render_path_owners(const PathOwners& owners);

}  // namespace brackwell
