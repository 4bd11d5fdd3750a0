/*
 * Turns a closure and the additionally requested members into one keyed set of entries, then cuts
 * that set into pages. resolve_packet_closure gathers selectors, resolves them in one batch and
 * merges the results in a map, which removes duplicates and fixes the order. page_packet_members
 * sets the omissions apart, moves past the resume point and fills a page until a limit stops it.
 * No state is held between pages: the continuation token carries the last served key, so a later
 * page relies on the same entries coming back in the same order.
 */
#include "core/content/packet_members.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/content/content_resolver.h"
#include "core/content/frame_item.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// A selector with the requirement and origin that entry_of copies into the entry. These requests
// stay parallel to the plain selector list, so a resolution finds its own by index.
struct OriginMemberRequest {
  ContentSelector selector;
  MemberRequirement requirement = MemberRequirement::Required;
  MemberOrigin origin = MemberOrigin::Additional;
};

ContentSelector closure_selector(SelectorKind kind) {
  ContentSelector selector;
  selector.kind = kind;
  return selector;
}

// Spec, section and live obligation members become selectors; a withdrawn
// obligation is an omission at once.
void gather_closure_members(const std::vector<ClosureMember>& closure,
                            std::vector<OriginMemberRequest>& requests,
                            PacketMemberMap<PacketMemberEntry>& entries) {
  // Closure members are gathered as Required with origin Closure, so a closure member is never an
  // optional one.
  for (const ClosureMember& member : closure) {
    ContentSelector selector;
    if (const auto* spec = std::get_if<SpecMember>(&member)) {
      selector = closure_selector(SelectorKind::Spec);
      selector.spec = spec->spec;
    } else if (const auto* section = std::get_if<SectionMember>(&member)) {
      selector = closure_selector(SelectorKind::SpecSection);
      selector.spec = section->spec;
      selector.anchor = section->anchor;
    } else {
      // The last alternative is taken without a test: a further type added to ClosureMember would
      // end up here and make std::get throw.
      const auto& obligation = std::get<ObligationMember>(member);
      std::string qualified = fmt::format("{}#{}", obligation.spec, obligation.obligation.id);
      if (obligation.obligation.withdrawn) {
        std::string detail = fmt::format("obligation '{}' is withdrawn", qualified);
        // A withdrawn obligation never reaches the resolver, so its entry has no selector. It goes
        // into the map before anything is resolved, and since a merge keeps the outcome already
        // held, a later entry under the same key cannot replace the withdrawal.
        merge_packet_member(
            entries, {"obligation:" + qualified,
                      {MemberOrigin::Closure},
                      MemberOmissionCause{PacketOmissionReason::Withdrawn, std::move(detail)},
                      std::nullopt,
                      MemberRequirement::Required,
                      Projection::Full});
        continue;
      }
      selector = closure_selector(SelectorKind::Obligation);
      selector.obligation = std::move(qualified);
    }
    requests.push_back({std::move(selector), MemberRequirement::Required, MemberOrigin::Closure});
  }
}

// Maps the resolver's reason to the packet's. Only missing content depends on the selector kind: a
// Symbol that is not found is reported as Unresolved, a SpecSection as Missing.
PacketOmissionReason omission_reason(ContentOmissionReason reason, SelectorKind kind) {
  switch (reason) {
    case ContentOmissionReason::MissingContent:
      return kind == SelectorKind::OwnedUnit || kind == SelectorKind::Symbol ||
                     kind == SelectorKind::Module
                 ? PacketOmissionReason::Unresolved
                 : PacketOmissionReason::Missing;
    case ContentOmissionReason::UnsupportedSelector:
      return PacketOmissionReason::UnsupportedSelector;
    case ContentOmissionReason::UnsupportedProjection:
      return PacketOmissionReason::UnsupportedProjection;
    case ContentOmissionReason::BinaryContent:
      return PacketOmissionReason::NonText;
    case ContentOmissionReason::ItemExceedsByteBudget:
      return PacketOmissionReason::OversizedMember;
  }
  return PacketOmissionReason::Missing;
}

// Joins one resolution with the request it answers. The resolution is consumed piece by piece, and
// its selector is moved last because the omission branch still reads the selector's kind.
PacketMemberEntry entry_of(SelectorResolution resolved, const OriginMemberRequest& request) {
  PacketMemberEntry entry;
  entry.identity = std::move(resolved.identity);
  entry.origins = {request.origin};
  if (auto* omission = std::get_if<SelectorOmission>(&resolved.resolution)) {
    entry.outcome = MemberOmissionCause{omission_reason(omission->reason, resolved.selector.kind),
                                        std::move(omission->message)};
  } else {
    entry.outcome = std::move(std::get<LocatedContent>(resolved.resolution));
  }
  entry.selector = std::move(resolved.selector);
  entry.requirement = request.requirement;
  entry.projection = resolved.projection;
  return entry;
}

// Compares the same keys the map is ordered by, so projections rank by name and not by enum value.
// After ("a", full), the keys ("a", signature) and ("b", body) pass, while ("a", body) and ("a",
// full) itself do not.
bool key_after(const PacketMemberEntry& entry, const ContinuationResume& resume) {
  return packet_member_key(entry.identity, entry.projection) >
         packet_member_key(resume.last_identity, resume.last_projection);
}

PacketOmission omission_of(const PacketMemberEntry& entry, PacketOmissionReason reason,
                           std::string detail) {
  return {entry.identity, entry.projection, entry.requirement,
          entry.origins,  reason,           std::move(detail)};
}

// The omission reasons that earn a closure member a warning of its own. One left out as missing,
// unresolved or oversized appears only among the omissions.
bool reaches_closure_warning(PacketOmissionReason reason) {
  return reason == PacketOmissionReason::Withdrawn ||
         reason == PacketOmissionReason::UnsupportedSelector ||
         reason == PacketOmissionReason::UnsupportedProjection ||
         reason == PacketOmissionReason::NonText;
}

// Derives the warnings from the finished omissions. As closure members are gathered as required
// and a merge never lowers that, an omission from these entries meets at most one of the two tests
// in the loop.
std::vector<PacketWarning> collect_warnings(const std::vector<PacketOmission>& omissions,
                                            bool producer_digest_given) {
  std::vector<PacketWarning> warnings;
  if (!producer_digest_given)
    warnings.push_back({PacketWarningCode::UnverifiedProducerBuild, std::nullopt, std::nullopt});
  for (const PacketOmission& omission : omissions) {
    const bool from_closure = std::find(omission.origins.begin(), omission.origins.end(),
                                        MemberOrigin::Closure) != omission.origins.end();
    if (from_closure && reaches_closure_warning(omission.reason))
      warnings.push_back(
          {PacketWarningCode::ClosureMemberUnsupported, omission.identity, omission.projection});
    if (omission.requirement == MemberRequirement::Optional)
      warnings.push_back(
          {PacketWarningCode::OptionalMemberOmitted, omission.identity, omission.projection});
  }
  // Orders by the enum value of the code first, so UnverifiedProducerBuild, declared last, ends
  // the list. An absent identity or projection counts as empty text.
  auto key = [](const PacketWarning& w) {
    return std::tuple(w.code, packet_member_key(w.identity.value_or(""), w.projection));
  };
  std::stable_sort(warnings.begin(), warnings.end(),
                   [&](const PacketWarning& a, const PacketWarning& b) { return key(a) < key(b); });
  return warnings;
}

}  // namespace

PacketMemberKey packet_member_key(std::string_view identity, std::optional<Projection> projection) {
  return {std::string(identity),
          projection ? std::string(projection_name(*projection)) : std::string()};
}

// On a repeated key the first outcome and selector win, so the order of calls matters. Merging an
// Additional, Optional entry onto a Closure, Required one leaves the origins Closure and
// Additional and the requirement Required.
void merge_packet_member(PacketMemberMap<PacketMemberEntry>& entries, PacketMemberEntry entry) {
  // try_emplace moves from its argument only when it inserts, which is why the origins and
  // requirement of entry can still be read below when the key was taken.
  auto [at, inserted] =
      entries.try_emplace(packet_member_key(entry.identity, entry.projection), std::move(entry));
  if (inserted) return;
  PacketMemberEntry& held = at->second;
  for (MemberOrigin origin : entry.origins)
    if (std::find(held.origins.begin(), held.origins.end(), origin) == held.origins.end())
      held.origins.push_back(origin);
  // Sorting follows the enum, so Closure comes before Additional whichever was merged first.
  std::sort(held.origins.begin(), held.origins.end());
  if (entry.requirement == MemberRequirement::Required)
    held.requirement = MemberRequirement::Required;
}

Result<std::vector<PacketMemberEntry>> resolve_packet_closure(
    const Config& config, const fs::path& root, const std::vector<ClosureMember>& closure,
    const std::vector<PacketMemberRequest>& requests, uint64_t max_bytes,
    RegistryDocument registry) {
  PacketMemberMap<PacketMemberEntry> entries;
  std::vector<OriginMemberRequest> gathered;
  // The closure goes first so that its outcome is the one held when a requested member turns out
  // to have the same key.
  gather_closure_members(closure, gathered, entries);
  for (const PacketMemberRequest& request : requests)
    gathered.push_back({request.selector, request.requirement, MemberOrigin::Additional});

  std::vector<ContentSelector> selectors;
  selectors.reserve(gathered.size());
  collect_member_selectors(gathered, selectors);
  auto knowledge = load_content_knowledge(config, root, selectors, std::move(registry));
  if (!knowledge) return fail(std::move(knowledge.error()));
  auto resolutions = resolve_content_selectors(
      make_content_resolver(config, root, *knowledge, max_bytes), selectors, Projection::Full);
  if (!resolutions) return fail(std::move(resolutions.error()));
  // Pairs by position: resolution i must answer selector i, so gathered and selectors must not be
  // reordered or filtered separately.
  for (size_t i = 0; i < resolutions->size(); ++i)
    merge_packet_member(entries, entry_of(std::move((*resolutions)[i]), gathered[i]));
  return collect_packet_members(std::move(entries));
}

std::vector<const PacketMemberEntry*> filter_packet_members(
    const std::vector<const PacketMemberEntry*>& entries,
    const std::optional<ContinuationResume>& resume) {
  std::vector<const PacketMemberEntry*> out;
  out.reserve(entries.size());
  for (const PacketMemberEntry* entry : entries)
    if (!resume || key_after(*entry, *resume)) out.push_back(entry);
  return out;
}

// Splits the entries into omissions and pageable members before looking at the resume point, so
// the omissions and warnings do not depend on which page is asked for.
Result<PacketPage> page_packet_members(const std::vector<PacketMemberEntry>& entries,
                                       const PacketPageBounds& bounds) {
  PacketPage page;
  std::vector<const PacketMemberEntry*> pageable;
  for (const PacketMemberEntry& entry : entries) {
    if (const auto* cause = std::get_if<MemberOmissionCause>(&entry.outcome)) {
      page.omissions.push_back(omission_of(entry, cause->reason, cause->detail));
      continue;
    }
    const size_t size = std::get<LocatedContent>(entry.outcome).content.size();
    // A member larger than the whole page limit could never be served and would stop paging at the
    // same place each time, so it becomes an omission. A size equal to the limit still fits.
    if (size > bounds.max_bytes) {
      page.omissions.push_back(omission_of(
          entry, PacketOmissionReason::OversizedMember,
          fmt::format("member is {} bytes, above maxBytes {}", size, bounds.max_bytes)));
      continue;
    }
    pageable.push_back(&entry);
  }

  // A page stops after a member it served, so a cursor naming none was
  // never one this answer gave.
  if (const auto& resume = bounds.resume;
      resume && std::none_of(pageable.begin(), pageable.end(), [&](const PacketMemberEntry* e) {
        return e->identity == resume->last_identity && e->projection == resume->last_projection;
      })) {
    return fail(CommandError::refused(
        fmt::format("stale-continuation: the continuation resumes after '{}' ({}), which is no "
                    "member of this packet",
                    resume->last_identity, projection_name(resume->last_projection))));
  }

  uint64_t total = 0;
  const PacketMemberEntry* last = nullptr;
  bool more = false;
  for (const PacketMemberEntry* entry : filter_packet_members(pageable, bounds.resume)) {
    const LocatedContent& content = std::get<LocatedContent>(entry->outcome);
    // Stops at the first member that does not fit. With max_bytes 100 and sizes 60, 50 and 30, the
    // first page holds only the 60, since 60 + 50 is 110; the next holds 50 and 30, together 80.
    if (page.members.size() >= bounds.max_items ||
        total + content.content.size() > bounds.max_bytes) {
      more = true;
      break;
    }
    total += content.content.size();
    // Dereferencing the selector relies on entries without one being withdrawn obligations, which
    // were set apart as omissions above.
    page.members.push_back({entry->identity, entry->projection, entry->requirement, entry->origins,
                            frame_content_item(entry->identity, entry->projection, *entry->selector,
                                               content, bounds.snapshot)});
    last = entry;
  }
  // A token is made only when something remains and a member was served, as it has to name the
  // last one. It also carries the three digests and both limits of this request.
  if (more && last) {
    ContinuationPayload payload =
        new_continuation_payload(bounds.snapshot_digest, bounds.request_digest,
                                 bounds.closure_digest, bounds.max_bytes, bounds.max_items);
    payload.last_identity = last->identity;
    payload.last_projection = last->projection;
    auto token = encode_continuation_token(payload);
    if (!token) return fail(std::move(token.error()));
    page.continuation = std::move(*token);
  }
  // Entries arrive in key order, so the omissions already are.
  page.warnings = collect_warnings(page.omissions, bounds.producer_digest_given);
  return page;
}

}  // namespace brackwell
