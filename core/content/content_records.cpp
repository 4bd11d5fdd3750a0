/*
 * Gives the content selection records their JSON form, and reads requests and continuations back
 * from it. Reading goes through two field tables, each built once, that bind a member name to a
 * struct field. Writing builds the objects by hand, so the names of a request and a continuation
 * stand in both places and must change together. The larger writers call the smaller ones: a
 * selection writes its items, omissions, coalesced selectors and continuation through their own
 * functions.
 */
#include "core/content/content_records.h"

#include <fmt/format.h>

#include "core/records/trace_mapping.h"
#include "core/support/read_document.h"
#include "core/support/record_reader.h"

namespace brackwell {
namespace {

// The static table is built on the first call and shared afterwards. All four members are
// registered as required, so a continuation lacking one is not filled up with the struct's initial
// values.
const Record<ContentContinuation>& content_continuation_record() {
  static const Record<ContentContinuation> record =
      Record<ContentContinuation>("ContentContinuation")
          .required("requestDigest", &ContentContinuation::request_digest)
          .required("snapshotDigest", &ContentContinuation::snapshot_digest)
          .required("nextIdentity", &ContentContinuation::next_identity)
          .required("nextOrdinal", &ContentContinuation::next_ordinal);
  return record;
}

// Only the selectors must be written. The other members fall back to the struct's own initial
// values: an absent maxItems stands for 64 and an absent maxBytes for 262144.
const Record<ContentRequest>& content_request_record() {
  static const Record<ContentRequest> record =
      Record<ContentRequest>("ContentRequest")
          .required("selectors", &ContentRequest::selectors)
          .defaulted("defaultProjection", &ContentRequest::default_projection)
          .defaulted("maxBytes", &ContentRequest::max_bytes)
          .defaulted("maxItems", &ContentRequest::max_items)
          .optional("continuation", &ContentRequest::continuation);
  return record;
}

// Writes into the caller's object instead of returning one, so items and selections carry the four
// snapshot members at their top level. A member added here shows up in both, and in
// write_snapshot_ref.
void put_snapshot(Json& out, const SnapshotRef& snapshot) {
  out["repository"] = snapshot.repository;
  out["revision"] = snapshot.revision;
  out["tree"] = snapshot.tree;
  out["dirtyState"] = dirty_state_name(snapshot.dirty_state);
}

}  // namespace

// Every state other than CleanExport takes the second name, so a third state would need its own
// branch.
std::string_view dirty_state_name(DirtyState state) {
  return state == DirtyState::CleanExport ? "clean-export" : "clean-working-tree";
}

std::string_view completeness_name(Completeness completeness) {
  switch (completeness) {
    case Completeness::Complete:
      return "complete";
    case Completeness::Partial:
      return "partial";
    case Completeness::Incomplete:
      return "incomplete";
  }
  // Reached only by a value outside the enum; the switch has no default label, which lets
  // compilers warn when an enumerator is added without a name.
  return "complete";
}

ReadStatus read_value(ValueReader& r, ContentContinuation& out) {
  return content_continuation_record()(r, out);
}

ReadStatus read_value(ValueReader& r, ContentRequest& out) {
  return content_request_record()(r, out);
}

ReadResult<ContentRequest> read_content_request(std::string_view text) {
  return read_json_text<ContentRequest>(text);
}

Json write_snapshot_ref(const SnapshotRef& snapshot) {
  Json out = Json::object();
  put_snapshot(out, snapshot);
  return out;
}

Json write_content_continuation(const ContentContinuation& continuation) {
  Json out = Json::object();
  out["requestDigest"] = continuation.request_digest;
  out["snapshotDigest"] = continuation.snapshot_digest;
  out["nextIdentity"] = continuation.next_identity;
  out["nextOrdinal"] = continuation.next_ordinal;
  return out;
}

Json write_content_request(const ContentRequest& request) {
  // Starting from an array makes an empty selector list come out as [].
  Json selectors = Json::array();
  for (const ContentSelector& selector : request.selectors)
    selectors.push_back(write_content_selector(selector));
  Json out = Json::object();
  out["selectors"] = std::move(selectors);
  out["defaultProjection"] = write_projection(request.default_projection);
  out["maxBytes"] = request.max_bytes;
  out["maxItems"] = request.max_items;
  // Left out rather than written as null, though the reader takes both as no continuation.
  if (request.continuation) out["continuation"] = write_content_continuation(*request.continuation);
  return out;
}

Json write_content_item(const ContentItem& item) {
  Json out = Json::object();
  out["identity"] = item.identity;
  put_snapshot(out, item.snapshot);
  out["selector"] = write_content_selector(item.selector);
  out["requestedProjection"] = write_projection(item.requested_projection);
  out["path"] = item.path;
  out["span"] = serialize_line_span(item.span);
  out["digest"] = item.digest;
  out["content"] = item.content;
  // An item exists only for text that was found, so these two are fixed here. Whether the answer
  // as a whole is partial is told by the selection's own completeness.
  out["resolution"] = "resolved";
  out["completeness"] = completeness_name(Completeness::Complete);
  out["schemaVersion"] = kReadSchemaVersion;
  return out;
}

Json write_content_omission(const ContentOmission& omission) {
  Json out = Json::object();
  out["identity"] = omission.identity;
  out["requestedProjection"] = write_projection(omission.requested_projection);
  out["required"] = omission.required;
  out["reason"] = content_omission_reason_name(omission.reason);
  out["message"] = omission.message;
  return out;
}

Json write_coalesced_selector(const CoalescedSelector& coalesced) {
  Json out = Json::object();
  out["identity"] = coalesced.identity;
  out["requestedProjection"] = write_projection(coalesced.requested_projection);
  out["positions"] = coalesced.positions;
  return out;
}

Json write_content_selection(const ContentSelection& selection) {
  Json out = Json::object();
  put_snapshot(out, selection.snapshot);
  // Taken as the caller set it; nothing here derives it from the omissions.
  out["completeness"] = completeness_name(selection.completeness);
  Json items = Json::array();
  for (const ContentItem& item : selection.items) items.push_back(write_content_item(item));
  out["items"] = std::move(items);
  Json omissions = Json::array();
  for (const ContentOmission& omission : selection.omissions)
    omissions.push_back(write_content_omission(omission));
  out["omissions"] = std::move(omissions);
  if (!selection.coalesced_selectors.empty()) {
    Json coalesced = Json::array();
    for (const CoalescedSelector& entry : selection.coalesced_selectors)
      coalesced.push_back(write_coalesced_selector(entry));
    out["coalescedSelectors"] = std::move(coalesced);
  }
  if (selection.continuation)
    out["continuation"] = write_content_continuation(*selection.continuation);
  return out;
}

// The quotes are added by hand without escaping, which holds only while projection names contain
// no quote or backslash.
std::string compact_projection_text(Projection projection) {
  return fmt::format("\"{}\"", projection_name(projection));
}

std::string compact_line_span_text(const LineSpan& span) {
  return fmt::format("{{\"startLine\":{},\"endLine\":{}}}", span.start_line, span.end_line);
}

}  // namespace brackwell
