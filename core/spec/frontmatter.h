#pragma once
// The typed frontmatter of one spec: 37 keys (five required) with their
// declaration items, and the extra keys kept as JSON values.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decl/interface.h"
#include "core/decl/obligations.h"
#include "core/decl/relations.h"
#include "core/decl/relocations.h"
#include "core/decl/trace.h"
#include "core/refs/moves.h"
#include "core/refs/unit_ref.h"
#include "core/spec/frontmatter_enums.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"

namespace brackwell {

// Extra keys, ordered bytewise by key; never holds a JSON null.
using ExtraFrontmatter = std::map<std::string, Json>;

struct Frontmatter {
  std::string id;
  std::string title;
  Status status = Status::Draft;
  std::string created;  // text as written; its form is the compiler's concern
  std::string summary;
  std::vector<std::string> authors;
  std::optional<std::string> owner;
  std::optional<std::string> kind;
  std::optional<std::string> domain;
  std::optional<Risk> risk;
  std::optional<Implementation> implementation;
  std::vector<std::string> depends_on;
  std::vector<std::string> code_aliases;
  std::optional<std::string> feature_branch;
  std::vector<UnitRef> establishes;
  std::vector<ExtendItem> extends;
  std::vector<RefineItem> refines;
  std::vector<SupersedeItem> supersedes;
  std::vector<std::string> amends;
  std::vector<CoAuthorityItem> co_authority;
  std::vector<ConstrainItem> constrains;
  std::vector<ReferenceItem> references;
  std::optional<std::string> superseded_by;
  std::optional<std::string> retirement_rationale;
  std::vector<std::string> amends_sections;
  std::vector<std::string> amends_verification;
  std::vector<std::string> unamendable;
  std::optional<std::string> amendment_record;
  std::optional<Origin> origin;
  std::vector<Obligation> obligations;
  std::vector<Impact> impacts;
  std::vector<Conflict> conflicts;
  std::vector<InterfaceReference> interface_references;
  std::optional<IntentDeclaration> intent;
  std::vector<MoveDeclaration> moves;
  std::vector<Relocation> relocates;
  std::vector<TraceDeclaration> traceability;

  ExtraFrontmatter extra;

  bool operator==(const Frontmatter&) const = default;
};

// The 37 keys in declared order; every other top-level key is an extra key.
extern const std::array<std::string_view, 37> kFrontmatterKeys;
bool is_frontmatter_key(std::string_view key);

// The typed read of a loaded block (a mapping, possibly under a tag): keys
// outside the 37 are passed over unread and `extra` stays empty.
ReadStatus read_value(ValueReader& r, Frontmatter& out);
ReadResult<Frontmatter> read_frontmatter_in_yaml(const Value& block);
ReadResult<Frontmatter> read_frontmatter_in_yaml(const YamlDocument& block);
// What decides ownership alone: the id, the claim-bearing keys (those that
// name units, the supersessions and amendments, the traceability targets),
// and the implementation, amendment record and status where they read. A
// failure means the claims themselves cannot be read.
ReadResult<Frontmatter> read_frontmatter_claims_in_yaml(const YamlDocument& block);

}  // namespace brackwell
