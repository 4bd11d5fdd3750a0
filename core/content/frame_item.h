#pragma once
// A resolved selector framed as the item that is served: the snapshot
// identity, the selector and the text, stamped with a digest over exactly
// what defines the content (identity, projection, path, span and text).

#include <string_view>

#include "core/content/content_records.h"
#include "core/content/content_resolution.h"

namespace brackwell {

ContentItem frame_content_item(std::string_view identity, Projection projection,
                               const ContentSelector& selector, const LocatedContent& content,
                               const SnapshotRef& snapshot);

// "sha256:" and the frame digest of the five entries.
std::string digest_content_item(std::string_view identity, Projection projection,
                                const LocatedContent& content);

}  // namespace brackwell
