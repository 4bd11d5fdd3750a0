#pragma once
// The records of a content selection: the request a caller sends, the
// snapshot identity it is answered from, and the answer with its items,
// omissions, coalesced selectors and continuation, each with its one JSON
// form. Only the request and its continuation are ever read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/location.h"
#include "core/refs/content_omission.h"
#include "core/refs/content_selector.h"
#include "core/support/json_value.h"
#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

inline constexpr uint64_t kDefaultContentMaxBytes = 262144;
inline constexpr uint64_t kDefaultContentMaxItems = 64;

enum class DirtyState : uint8_t { CleanWorkingTree, CleanExport };
enum class Completeness : uint8_t { Complete, Partial, Incomplete };

std::string_view dirty_state_name(DirtyState state);
std::string_view completeness_name(Completeness completeness);

struct SnapshotRef {
  std::string repository;  // opaque, as the caller gave it
  std::string revision;    // commit id
  std::string tree;        // tree id
  DirtyState dirty_state = DirtyState::CleanWorkingTree;
  bool operator==(const SnapshotRef&) const = default;
};

// Where the next page of a selection starts, bound to its request and snapshot.
struct ContentContinuation {
  std::string request_digest;
  std::string snapshot_digest;
  std::string next_identity;
  uint64_t next_ordinal = 0;
  bool operator==(const ContentContinuation&) const = default;
};

struct ContentRequest {
  std::vector<ContentSelector> selectors;
  Projection default_projection = Projection::Full;
  uint64_t max_bytes = kDefaultContentMaxBytes;
  uint64_t max_items = kDefaultContentMaxItems;
  std::optional<ContentContinuation> continuation;  // null reads as none
  bool operator==(const ContentRequest&) const = default;
};

// One served piece of text; its resolution, completeness and schema version
// are constants of the written form.
struct ContentItem {
  std::string identity;
  SnapshotRef snapshot;
  ContentSelector selector;
  Projection requested_projection = Projection::Full;
  std::string path;
  LineSpan span;
  std::string digest;
  std::string content;
  bool operator==(const ContentItem&) const = default;
};

struct ContentOmission {
  std::string identity;
  Projection requested_projection = Projection::Full;
  bool required = true;
  ContentOmissionReason reason = ContentOmissionReason::MissingContent;
  std::string message;
  bool operator==(const ContentOmission&) const = default;
};

struct CoalescedSelector {
  std::string identity;
  Projection requested_projection = Projection::Full;
  std::vector<uint64_t> positions;  // ascending, at least two
  bool operator==(const CoalescedSelector&) const = default;
};

struct ContentSelection {
  SnapshotRef snapshot;
  Completeness completeness = Completeness::Complete;
  std::vector<ContentItem> items;
  std::vector<ContentOmission> omissions;
  std::vector<CoalescedSelector> coalesced_selectors;
  std::optional<ContentContinuation> continuation;
};

ReadStatus read_value(ValueReader& r, ContentContinuation& out);
ReadStatus read_value(ValueReader& r, ContentRequest& out);
// One whole request document.
ReadResult<ContentRequest> read_content_request(std::string_view text);

// {dirtyState, repository, revision, tree}.
Json write_snapshot_ref(const SnapshotRef& snapshot);
Json write_content_continuation(const ContentContinuation& continuation);
// `continuation` only when present.
Json write_content_request(const ContentRequest& request);
// All fourteen members.
Json write_content_item(const ContentItem& item);
Json write_content_omission(const ContentOmission& omission);
Json write_coalesced_selector(const CoalescedSelector& coalesced);
// `coalescedSelectors` only when not empty, `continuation` only when present.
Json write_content_selection(const ContentSelection& selection);

// The compact forms inside an item's frame digest: the projection's name as
// a JSON string, and {"startLine":N,"endLine":M} in that order.
std::string compact_projection_text(Projection projection);
std::string compact_line_span_text(const LineSpan& span);

}  // namespace brackwell
