#pragma once
// Resolving a closure request against the registry: each reference checked,
// each member named by one identity and pinned by the hash it carries, and
// one digest over the member set that depends neither on the order of the
// references, nor on their repetition, nor on how a spec was spelled.
//
// Free of std::expected, so that the fuzz build can resolve requests and
// check that digest; closure.h gives the Result form over a loaded registry.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/decl/obligations.h"
#include "core/queries/closure_request.h"
#include "core/records/section_lists.h"
#include "core/support/error_value.h"
#include "core/support/json_value.h"

namespace brackwell {

struct SpecMember {
  std::string spec;  // always the resolved full id
  std::string content_hash;
  bool operator==(const SpecMember&) const = default;
};

struct SectionMember {
  std::string spec;
  std::string anchor;  // as requested
  std::string digest;
  bool operator==(const SectionMember&) const = default;
};

struct ObligationMember {
  std::string spec;
  Obligation obligation;       // copied from the record
  std::string section_digest;  // the digest of the obligation's anchor section
  bool operator==(const ObligationMember&) const = default;
};

using ClosureMember = std::variant<SpecMember, SectionMember, ObligationMember>;

struct ResolvedClosure {
  std::string digest;                  // 64 lowercase hex digits
  std::vector<ClosureMember> members;  // ascending by identity
  std::optional<std::string> rationale;
  bool operator==(const ResolvedClosure&) const = default;
};

// What resolution reads of one registry record.
struct ClosureSpec {
  std::string_view id;
  const SectionDigestMap* section_digests;
  const std::vector<Obligation>* obligations;
};

// Spec id to the `shardHash` of the committed shard file holding its record.
using ShardHashes = std::map<std::string, std::string, std::less<>>;

using ClosureOutcome = std::variant<ResolvedClosure, CommandError>;

// "spec:{id}", "section:{id}#{anchor}" or "obligation:{id}#{obligation}":
// bytewise, obligations sort first and specs last.
std::string closure_member_identity(const ClosureMember& member);

// `specs` sorted by id, as the registry holds them. A request naming nothing
// or an unqualified obligation reference is a usage error; references that
// do not resolve are gathered into one not-found error.
ClosureOutcome resolve_closure_request(std::span<const ClosureSpec> specs,
                                       const ShardHashes& shard_hashes,
                                       const ClosureRequest& request);

// The member's JSON form: `kind` and the kind's fields.
Json serialize_closure_member(const ClosureMember& member);
// {digest, members, rationale}; no version member.
Json serialize_closure_document(const ResolvedClosure& closure);

// One line per member, then "digest: {}"; the rationale is not printed.
std::vector<std::string> render_closure_lines(const ResolvedClosure& closure);

}  // namespace brackwell
