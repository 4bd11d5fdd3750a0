/*
 * Builds the served item from located text and computes its digest. The digest covers five named
 * text entries; the snapshot and the selector stay outside it, so the same text at the same place
 * keeps its digest across revisions.
 */
#include "core/content/frame_item.h"

#include "core/support/frame_digest.h"
#include "core/support/hash.h"

namespace brackwell {

std::string digest_content_item(std::string_view identity, Projection projection,
                                const LocatedContent& content) {
  // Text entries as they stand: the values are already normalised text.
  FrameMap frame;
  frame.emplace("identity", FrameEntry{FrameTag::Text, std::string(identity)});
  frame.emplace("projection", FrameEntry{FrameTag::Text, compact_projection_text(projection)});
  frame.emplace("path", FrameEntry{FrameTag::Text, content.path});
  frame.emplace("span", FrameEntry{FrameTag::Text, compact_line_span_text(content.span)});
  frame.emplace("content", FrameEntry{FrameTag::Text, content.content});
  return sha256_pin(compute_frame_digest(frame));
}

ContentItem frame_content_item(std::string_view identity, Projection projection,
                               const ContentSelector& selector, const LocatedContent& content,
                               const SnapshotRef& snapshot) {
  // Positional, in the order of ContentItem's fields. Path, digest and content are all strings, so
  // a swap would still compile.
  return {std::string(identity),
          snapshot,
          selector,
          projection,
          content.path,
          content.span,
          digest_content_item(identity, projection, content),
          content.content};
}

}  // namespace brackwell
