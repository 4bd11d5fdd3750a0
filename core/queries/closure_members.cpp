/*
 * Resolves the references of a closure request to members, merges duplicates and computes one
 * digest over the set. resolve_closure_request first rejects malformed requests, then feeds specs,
 * sections and obligations to a Resolution, which gathers members by identity and failures as
 * text. If there are failures they are returned together; otherwise the members leave the map in
 * identity order and their contents are hashed. The overloads of identity_of, json_of and line_of
 * give the per-kind forms, chosen by std::visit. The JSON form of an obligation also feeds the
 * digest, so a change to it changes digests.
 */
#include "core/queries/closure_members.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/spec/obligation_ref.h"
#include "core/spec/spec_ref_match.h"
#include "core/support/hash.h"

namespace brackwell {
namespace {

// The kind prefix keeps a section and an obligation apart when both would read "{spec}#{name}".
// Without it one would replace the other in the member map.
std::string identity_of(const SpecMember& m) {
  return "spec:" + m.spec;
}
std::string identity_of(const SectionMember& m) {
  return fmt::format("section:{}#{}", m.spec, m.anchor);
}
std::string identity_of(const ObligationMember& m) {
  return fmt::format("obligation:{}#{}", m.spec, m.obligation.id);
}

Json json_of(const SpecMember& m) {
  return Json{{"kind", "spec"}, {"spec", m.spec}, {"contentHash", m.content_hash}};
}
Json json_of(const SectionMember& m) {
  return Json{{"kind", "section"}, {"spec", m.spec}, {"anchor", m.anchor}, {"digest", m.digest}};
}
Json json_of(const ObligationMember& m) {
  const Obligation& o = m.obligation;
  Json out{{"kind", "obligation"},
           {"spec", m.spec},
           {"id", o.id},
           {"obligationKind", name_of(o.kind)},
           {"text", o.text},
           {"anchor", o.anchor},
           {"sectionDigest", m.section_digest}};
  // Written only when they say something, so an obligation without inputs and not withdrawn has
  // neither key, in the output and in the text that is hashed.
  if (!o.inputs.empty()) out["inputs"] = o.inputs;
  if (o.withdrawn) out["withdrawn"] = true;
  return out;
}

// The kind word padded to 12 characters.
std::string line_of(const SpecMember& m) {
  return fmt::format("spec        {}  {}", m.spec, m.content_hash);
}
std::string line_of(const SectionMember& m) {
  return fmt::format("section     {}#{}  {}", m.spec, m.anchor, m.digest);
}
std::string line_of(const ObligationMember& m) {
  return fmt::format("obligation  {}#{}  {}{}", m.spec, m.obligation.id, m.section_digest,
                     m.obligation.withdrawn ? "  (withdrawn)" : "");
}

// Binary search, so the specs must be ascending by id. lower_bound stops at the first id not less
// than the one sought, which for an absent id is its successor or the end; hence the equality
// test.
const ClosureSpec* find_spec(std::span<const ClosureSpec> specs, std::string_view id) {
  auto found = std::lower_bound(specs.begin(), specs.end(), id,
                                [](const ClosureSpec& s, std::string_view v) { return s.id < v; });
  return found != specs.end() && found->id == id ? &*found : nullptr;
}

// Dereferences section_digests without a test, so a ClosureSpec must carry a non-null map.
std::optional<std::string> find_digest(const ClosureSpec& spec, std::string_view anchor) {
  auto found = spec.section_digests->find(anchor);
  if (found == spec.section_digests->end()) return std::nullopt;
  return found.digest().str();
}

// Collects the outcome of many references. A failed one adds a reason and adds no member, and the
// work goes on, so the user sees every failure at once. The members are a complete answer only
// while reasons() is empty.
class Resolution {
 public:
  // The span and the hash map are borrowed, not copied: both must outlive this object.
  Resolution(std::span<const ClosureSpec> specs, const ShardHashes& shard_hashes)
      : specs_(specs), shard_hashes_(shard_hashes) {
    for (const ClosureSpec& spec : specs) ids_.add(spec.id);
  }

  void spec(const std::string& reference) {
    auto id = resolve(reference);
    if (!id) {
      reasons_.push_back(fmt::format("spec '{}': {}", reference, failure_text(reference)));
      return;
    }
    // Looks up the resolved id rather than the reference as written, so a bare ordinal and the
    // full id lead to the same member.
    auto hash = shard_hashes_.find(*id);
    if (hash == shard_hashes_.end()) {
      reasons_.push_back(fmt::format("spec '{}' has no committed shard", *id));
      return;
    }
    add(SpecMember{std::move(*id), hash->second});
  }

  void section(const SectionRef& reference) {
    auto id = resolve(reference.spec);
    if (!id) {
      reasons_.push_back(
          fmt::format("section spec '{}': {}", reference.spec, failure_text(reference.spec)));
      return;
    }
    const ClosureSpec* spec = find_spec(specs_, *id);
    // A record that is not found and a heading that is not found both leave the digest empty and
    // share the one reason below.
    std::optional<std::string> digest = spec ? find_digest(*spec, reference.anchor) : std::nullopt;
    if (!digest) {
      reasons_.push_back(fmt::format("section '{}#{}': no such heading", *id, reference.anchor));
      return;
    }
    add(SectionMember{std::move(*id), reference.anchor, std::string(*digest)});
  }

  // Only called with qualified references.
  void obligation(const std::string& reference, const ObligationRef& parts) {
    auto id = resolve(parts.spec);
    if (!id) {
      reasons_.push_back(fmt::format("obligation '{}': {}", reference, failure_text(parts.spec)));
      return;
    }
    const ClosureSpec* spec = find_spec(specs_, *id);
    if (!spec) {
      reasons_.push_back(fmt::format("obligation '{}': no spec '{}'", reference, *id));
      return;
    }
    // Linear search in record order: the first obligation with a matching id is taken.
    auto entry = std::find_if(spec->obligations->begin(), spec->obligations->end(),
                              [&](const Obligation& o) { return o.id == parts.obligation; });
    if (entry == spec->obligations->end()) {
      reasons_.push_back(
          fmt::format("obligation '{}': '{}' declares no '{}'", reference, *id, parts.obligation));
      return;
    }
    // An obligation is pinned by the section it is anchored in, so an anchor without a digest
    // makes the reference fail even though the obligation itself exists.
    std::optional<std::string> digest = find_digest(*spec, entry->anchor);
    if (!digest) {
      reasons_.push_back(
          fmt::format("obligation '{}': its anchor '{}' has no section digest in the ledger",
                      reference, entry->anchor));
      return;
    }
    add(ObligationMember{std::move(*id), *entry, std::string(*digest)});
  }

  const std::vector<std::string>& reasons() const { return reasons_; }
  std::map<std::string, ClosureMember>& members() { return members_; }

 private:
  // Leaves the match result in last_match_, where failure_text reads it to explain a failure. Call
  // failure_text before the next resolve, or the message would pair this reference with another
  // one's result.
  std::optional<std::string> resolve(std::string_view reference) {
    last_match_ = ids_.match(reference);
    if (auto* resolved = std::get_if<SpecRefResolved>(&last_match_)) return resolved->id;
    return std::nullopt;
  }

  // The failure as the frame prints it, kind prefix included.
  std::string failure_text(std::string_view reference) const {
    return format_command_error(
        CommandError::not_found(unresolved_spec_ref_message(reference, last_match_)));
  }

  // Equal identities hold equal members, so the later one may replace.
  void add(ClosureMember member) {
    // The identity must be built first, since the next statement moves the member away.
    std::string identity = closure_member_identity(member);
    members_.insert_or_assign(std::move(identity), std::move(member));
  }

  std::span<const ClosureSpec> specs_;
  SpecRefIndex ids_;
  const ShardHashes& shard_hashes_;
  SpecRefMatch last_match_;
  std::vector<std::string> reasons_;
  std::map<std::string, ClosureMember> members_;
};

}  // namespace

std::string closure_member_identity(const ClosureMember& member) {
  return std::visit([](const auto& m) { return identity_of(m); }, member);
}

ClosureOutcome resolve_closure_request(std::span<const ClosureSpec> specs,
                                       const ShardHashes& shard_hashes,
                                       const ClosureRequest& request) {
  // A rationale by itself is not enough: it names no member.
  if (request.specs.empty() && request.sections.empty() && request.obligations.empty())
    return CommandError::usage("a closure names at least one spec, section or obligation");
  // Parsed in full before anything is resolved, so an unqualified reference yields a usage error
  // even if other references would not resolve. The vector stays parallel to request.obligations,
  // which the index loop below depends on.
  std::vector<ObligationRef> obligations;
  obligations.reserve(request.obligations.size());
  for (const std::string& reference : request.obligations) {
    auto parts = parse_obligation_ref(reference);
    if (!parts)
      return CommandError::usage(
          fmt::format("closure obligation '{}' is not qualified: a qualified form "
                      "<spec-id>#<obligation-id> is required (spec 106)",
                      reference));
    obligations.push_back(*parts);
  }

  Resolution resolution(specs, shard_hashes);
  for (const std::string& reference : request.specs) resolution.spec(reference);
  for (const SectionRef& reference : request.sections) resolution.section(reference);
  for (size_t i = 0; i < obligations.size(); ++i)
    resolution.obligation(request.obligations[i], obligations[i]);
  // All or nothing: a single unresolved reference rejects the whole request, so no digest is given
  // for part of it.
  if (!resolution.reasons().empty())
    return CommandError::not_found(fmt::format("closure references that do not resolve: {}",
                                               fmt::join(resolution.reasons(), "; ")));

  ResolvedClosure closure;
  std::vector<CorpusFile> entries;
  entries.reserve(resolution.members().size());
  closure.members.reserve(resolution.members().size());
  // The map has already dropped repeats and sorted by identity, which is what frees the result
  // from the request's order. A spec named twice, once by ordinal, arrives here as one entry.
  for (auto& [identity, member] : resolution.members()) {
    std::string content;
    if (auto* spec = std::get_if<SpecMember>(&member)) {
      // Specs and sections contribute the hash they already carry. An obligation has none of its
      // own, so its JSON stands in, covering its text, kind, inputs and withdrawn state along with
      // the section digest.
      content = spec->content_hash;
    } else if (auto* section = std::get_if<SectionMember>(&member)) {
      content = section->digest;
    } else {
      // A Json exception from building or dumping the text becomes an internal error rather than
      // escaping to the caller.
      try {
        content = dump_pretty_json(serialize_closure_member(member));
      } catch (const Json::exception& e) {
        return CommandError::internal(e.what());
      }
    }
    entries.push_back({identity, std::move(content)});
    // Moved last, because the content above is read from the member.
    closure.members.push_back(std::move(member));
  }
  // The rationale is not among the entries, so two requests that differ only in it share a digest.
  closure.digest = digest_corpus_files(std::move(entries));
  closure.rationale = request.rationale;
  return closure;
}

Json serialize_closure_member(const ClosureMember& member) {
  return std::visit([](const auto& m) { return json_of(m); }, member);
}

// Members appear in the closure's own order. The rationale key is left out when there is none, not
// written as null.
Json serialize_closure_document(const ResolvedClosure& closure) {
  Json members = Json::array();
  for (const ClosureMember& member : closure.members)
    members.push_back(serialize_closure_member(member));
  Json out{{"digest", closure.digest}, {"members", std::move(members)}};
  if (closure.rationale) out["rationale"] = *closure.rationale;
  return out;
}

std::vector<std::string> render_closure_lines(const ResolvedClosure& closure) {
  std::vector<std::string> lines;
  // One slot more than the members, for the digest line at the end.
  lines.reserve(closure.members.size() + 1);
  for (const ClosureMember& member : closure.members)
    lines.push_back(std::visit([](const auto& m) { return line_of(m); }, member));
  lines.push_back("digest: " + closure.digest);
  return lines;
}

}  // namespace brackwell
