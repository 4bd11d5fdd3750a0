/*
 * Serves one page of a content request. select_content checks the limits and the snapshot, has
 * build_content_resolver resolve the selectors, and sorts the results so that coalesce can merge
 * equal neighbours. Results that hold content or were too large to read get an ordinal, and the
 * page walk goes from the continuation's ordinal to the first entry that does not fit. No state is
 * kept between pages: each call resolves and orders everything again, so the order must come out
 * the same, and two digests with the expected identity detect when it may not have.
 */
#include "core/content/selection.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/content/content_resolver.h"
#include "core/content/frame_item.h"
#include "core/git/cat_file.h"
#include "core/support/frame_digest.h"
#include "core/support/hash.h"
#include "core/support/json_write.h"
#include "core/support/request_bounds.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

struct Candidate {
  SelectorResolution resolved;
  // Index of the selector in the request; it breaks ties in the sort and is what a coalesced entry
  // lists.
  uint64_t position = 0;
  bool required = true;
};

// Wraps the value's canonical JSON in a frame with a single named entry, so the name is part of
// what is hashed along with the text. Rendering can fail, and its error is passed on.
Result<std::string> digest_one_entry(std::string name, const Json& value) {
  auto text = render_pretty_json(value);
  if (!text) return fail(std::move(text.error()));
  FrameMap frame;
  frame.emplace(std::move(name), FrameEntry{FrameTag::Text, std::move(*text)});
  return sha256_pin(compute_frame_digest(frame));
}

bool order_by_identity_projection(const std::string& a_identity, Projection a_projection,
                                  const std::string& b_identity, Projection b_projection) {
  if (a_identity != b_identity) return a_identity < b_identity;
  return a_projection < b_projection;
}

const LocatedContent* content_of(const Candidate& candidate) {
  return std::get_if<LocatedContent>(&candidate.resolved.resolution);
}

// Refused for its size before it was read: above the budget like an item
// read whole, and paged with the items for that reason.
const SelectorOmission* over_budget_unread(const Candidate& candidate) {
  const auto* omission = std::get_if<SelectorOmission>(&candidate.resolved.resolution);
  return omission && omission->reason == ContentOmissionReason::ItemExceedsByteBudget ? omission
                                                                                      : nullptr;
}

CommandError stale_continuation() {
  return CommandError::refused("stale-continuation: request, snapshot, or ordered content changed");
}

// Runs before anything is resolved. The paging loop relies on both minimums: with maxBytes and
// maxItems at least 1, every page can take at least one ordinal. The messages spell out the limits
// as text, so a change to the constants must be made there as well.
Result<void> check_limits(const ContentRequest& request) {
  if (request.selectors.empty())
    return fail(CommandError::usage("content selectors must not be empty"));
  if (auto counted = check_content_request_counts(request); !counted) return counted;
  if (request.max_bytes < 1 || request.max_bytes > kMaxContentBytes)
    return fail(CommandError::usage("maxBytes must be from 1 through 1048576"));
  if (request.max_items < 1 || request.max_items > kMaxContentItems)
    return fail(CommandError::usage("maxItems must be from 1 through 256"));
  return {};
}

// Sorted; a candidate with the identity and projection of the one kept
// before it joins that one.
std::vector<Candidate> coalesce(std::vector<Candidate> candidates,
                                std::vector<CoalescedSelector>& coalesced) {
  std::vector<Candidate> kept;
  kept.reserve(candidates.size());
  for (Candidate& candidate : candidates) {
    // Looking only at the last kept entry is enough because the input is sorted by identity and
    // projection, which puts equal ones side by side. On unsorted input duplicates would survive.
    if (!kept.empty() && kept.back().resolved.identity == candidate.resolved.identity &&
        kept.back().resolved.projection == candidate.resolved.projection) {
      Candidate& into = kept.back();
      // One required selector makes the merged entry required, whichever of the duplicates came
      // first.
      into.required = into.required || candidate.required;
      // The first merge of a group opens a record with both positions and later ones extend it:
      // duplicates at positions 0, 3 and 5 first give {0, 3}, then {0, 3, 5}. The positions ascend
      // because the sort orders ties by position.
      if (!coalesced.empty() && coalesced.back().identity == into.resolved.identity &&
          coalesced.back().requested_projection == into.resolved.projection) {
        coalesced.back().positions.push_back(candidate.position);
      } else {
        coalesced.push_back({into.resolved.identity,
                             into.resolved.projection,
                             {into.position, candidate.position}});
      }
      continue;
    }
    kept.push_back(std::move(candidate));
  }
  return kept;
}

}  // namespace

Result<void> check_content_request_counts(const ContentRequest& request) {
  return check_entry_count(kContentRequestDocument, "selectors", request.selectors.size(),
                           kMaxContentSelectors);
}

Result<void> validate_snapshot_identity(const SnapshotRef& snapshot) {
  // A repository of nothing but white space counts as empty.
  if (trim_white_space(snapshot.repository).empty())
    return fail(CommandError::usage("snapshot repository must not be empty"));
  for (auto [name, id] :
       {std::pair<std::string_view, std::string_view>{"revision", snapshot.revision},
        {"tree", snapshot.tree}}) {
    if (!is_object_id(id)) {
      return fail(CommandError::usage(
          fmt::format("snapshot {} must be a full lowercase object identity", name)));
    }
  }
  return {};
}

Result<std::string> digest_content_request(const ContentRequest& request) {
  // The continuation differs from page to page, so it is cleared on a copy; left in, the digest
  // could not match the one that the same continuation carries.
  ContentRequest copy = request;
  copy.continuation.reset();
  return digest_one_entry("request", write_content_request(copy));
}

Result<std::string> digest_snapshot_ref(const SnapshotRef& snapshot) {
  return digest_one_entry("snapshot", write_snapshot_ref(snapshot));
}

Result<ContentSelection> select_content(const Config& config, const std::filesystem::path& root,
                                        const ContentRequest& request,
                                        const SnapshotRef& snapshot) {
  if (auto limits = check_limits(request); !limits) return fail(std::move(limits.error()));
  if (auto valid = validate_snapshot_identity(snapshot); !valid)
    return fail(std::move(valid.error()));
  auto resolutions = build_content_resolver(config, root, request.selectors,
                                            request.default_projection, request.max_bytes);
  if (!resolutions) return fail(std::move(resolutions.error()));

  std::vector<Candidate> candidates;
  candidates.reserve(resolutions->size());
  for (size_t i = 0; i < resolutions->size(); ++i) {
    // Pairs results with selectors by index, so the resolver must return one result per selector
    // in request order.
    bool required = request.selectors[i].required;
    candidates.push_back({std::move((*resolutions)[i]), i, required});
  }
  // Position is the last key, which leaves no two candidates equal and makes the lowest position
  // the one that coalesce keeps.
  std::stable_sort(
      candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.resolved.identity != b.resolved.identity ||
            a.resolved.projection != b.resolved.projection)
          return order_by_identity_projection(a.resolved.identity, a.resolved.projection,
                                              b.resolved.identity, b.resolved.projection);
        return a.position < b.position;
      });

  auto request_digest = digest_content_request(request);
  if (!request_digest) return fail(std::move(request_digest.error()));
  auto snapshot_digest = digest_snapshot_ref(snapshot);
  if (!snapshot_digest) return fail(std::move(snapshot_digest.error()));

  ContentSelection selection;
  selection.snapshot = snapshot;
  std::vector<Candidate> kept = coalesce(std::move(candidates), selection.coalesced_selectors);

  // An ordinal is an index into this list. The pointers refer to elements of kept, which must not
  // grow or be reordered from here on.
  std::vector<const Candidate*> ordinals;
  for (const Candidate& candidate : kept)
    if (content_of(candidate) || over_budget_unread(candidate)) ordinals.push_back(&candidate);

  uint64_t start = 0;
  // The range test has to come before the lookup at next_ordinal. The identity test catches a list
  // that has shifted although both digests still agree. An ordinal equal to the list size is stale
  // too, since a continuation is only issued for an entry that still has to be handled.
  if (const auto& continuation = request.continuation) {
    // Only ever compared: the continuation never names what is read.
    if (continuation->request_digest != *request_digest ||
        continuation->snapshot_digest != *snapshot_digest ||
        continuation->next_ordinal >= ordinals.size() ||
        ordinals[continuation->next_ordinal]->resolved.identity != continuation->next_identity)
      return fail(stale_continuation());
    start = continuation->next_ordinal;
  }

  // Omissions other than the size refusals have no ordinal and are not paged: they appear in full
  // on every page, whatever ordinal it starts at.
  for (const Candidate& candidate : kept) {
    const auto* omission = std::get_if<SelectorOmission>(&candidate.resolved.resolution);
    if (omission && !over_budget_unread(candidate)) {
      selection.omissions.push_back({candidate.resolved.identity, candidate.resolved.projection,
                                     candidate.required, omission->reason, omission->message});
    }
  }

  uint64_t used = 0;
  // Items above the byte budget are reported maxItems at a time, like the
  // items served, the rest on the pages after, so that a page's omissions
  // stay bounded however many selectors ask for too much.
  uint64_t over_budget = 0;
  for (uint64_t ordinal = start; ordinal < ordinals.size(); ++ordinal) {
    const Candidate& candidate = *ordinals[ordinal];
    const LocatedContent* content = content_of(candidate);
    const uint64_t size = content ? content->content.size() : 0;
    // Two cases meet here: files refused before the read, and content that was read but turned out
    // too large. With maxBytes 100, a file of 150 bytes passes the pre-check limit of 203, is
    // read, and is then reported here if its text is still above 100. An empty file has size 0 and
    // is served as an item.
    if (!content || size > request.max_bytes) {
      // Oversized entries have a count of their own, so one page can hold up to maxItems items and
      // as many of these omissions. The entry that would exceed the count is not consumed; the
      // next page starts with it.
      if (over_budget == request.max_items) {
        selection.continuation = ContentContinuation{*request_digest, *snapshot_digest,
                                                     candidate.resolved.identity, ordinal};
        break;
      }
      ++over_budget;
      selection.omissions.push_back(
          {candidate.resolved.identity, candidate.resolved.projection, candidate.required,
           ContentOmissionReason::ItemExceedsByteBudget,
           content ? fmt::format("selected item is {} bytes, above maxBytes {}", size,
                                 request.max_bytes)
                   : over_budget_unread(candidate)->message});
      continue;
    }
    // The page ends at the first entry that does not fit, even if a later, smaller one would, so
    // that one ordinal suffices to resume. With maxBytes 100 and sizes 60, 50 and 30, the first
    // page holds 60 because 60 + 50 is 110; the second holds 50 and 30. The first item of a page
    // always fits, as used is 0 and size is at most maxBytes, so paging always moves forward.
    if (selection.items.size() >= request.max_items || used + size > request.max_bytes) {
      selection.continuation = ContentContinuation{*request_digest, *snapshot_digest,
                                                   candidate.resolved.identity, ordinal};
      break;
    }
    used += size;
    selection.items.push_back(frame_content_item(candidate.resolved.identity,
                                                 candidate.resolved.projection,
                                                 candidate.resolved.selector, *content, snapshot));
  }

  // The omissions were gathered in two passes, the unpaged ones and then the oversized ones, and
  // are brought into one order here.
  std::stable_sort(selection.omissions.begin(), selection.omissions.end(),
                   [](const ContentOmission& a, const ContentOmission& b) {
                     return order_by_identity_projection(a.identity, a.requested_projection,
                                                         b.identity, b.requested_projection);
                   });
  // Omissions outweigh a continuation: a page with both is Incomplete, and the caller must look at
  // the continuation itself to learn whether more follows.
  selection.completeness = !selection.omissions.empty() ? Completeness::Incomplete
                           : selection.continuation     ? Completeness::Partial
                                                        : Completeness::Complete;
  return selection;
}

}  // namespace brackwell
