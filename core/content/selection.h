#pragma once
// `content select`'s core: every selector of a request resolved against a
// bound snapshot, put in one deterministic order, merged where selectors
// name the same content with the same projection, and cut into one page
// within the request's byte and item budgets, with a continuation that
// binds the next page to the same request and snapshot.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/content/content_records.h"
#include "core/support/command_error.h"

namespace brackwell {

inline constexpr uint64_t kMaxContentBytes = 1048576;
inline constexpr uint64_t kMaxContentItems = 256;
// A request is read whole and every selector is resolved on every page:
// thousands of selectors are many pages of the largest page.
inline constexpr std::string_view kContentRequestDocument = "a content request";
inline constexpr uint64_t kMaxContentRequestBytes = 1048576;
inline constexpr size_t kMaxContentSelectors = 4096;

// Usage errors for an empty repository identity and for a revision or tree
// that is not a full lowercase object id.
// The bound on the number of selectors, checked before a snapshot is bound.
Result<void> check_content_request_counts(const ContentRequest& request);
Result<void> validate_snapshot_identity(const SnapshotRef& snapshot);

// "sha256:" and the frame digest over the request's canonical text, its
// continuation left out, so that every page of one request shares it.
Result<std::string> digest_content_request(const ContentRequest& request);
// The same over the snapshot identity's canonical text.
Result<std::string> digest_snapshot_ref(const SnapshotRef& snapshot);

// `root` holds the exported snapshot and `config` is the one read from it.
Result<ContentSelection> select_content(const Config& config, const std::filesystem::path& root,
                                        const ContentRequest& request, const SnapshotRef& snapshot);

}  // namespace brackwell
