#pragma once
// Refusing to read a repository through which a symbolic link leads outside
// it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/support/command_error.h"
#include "core/support/worker_pool.h"

namespace brackwell {

// The derived and state directories as written, every leading "./" and
// trailing "/" removed; an empty or "." entry is dropped.
std::vector<std::string> collect_link_guard_roots(const LayoutConfig& layout);

// True when the path exists and, every link followed, lies outside
// `resolved_root` (a root already resolved with std::filesystem::canonical).
bool leads_outside(const std::filesystem::path& resolved_root, const std::filesystem::path& path);

// Refuses, with the walk's message below, the first link on the way from
// root to rel (rel itself included) whose target lies outside
// `resolved_root`, root's canonical form. A link that stays inside, a
// dangling one and a missing path pass; "." and empty segments of rel are
// skipped.
Result<void> refuse_escaping_link_on_path(const std::filesystem::path& resolved_root,
                                          const std::filesystem::path& root, std::string_view rel);

// The regular files below root that the glob pattern matches
// (glob_sorted_paths), less those a link leads outside the repository to:
// what lies there is not the repository's, so no hash takes it in.
std::vector<std::filesystem::path> glob_repository_files(const std::filesystem::path& root,
                                                         std::string_view pattern);

// Walks the repository without following links and refuses the first link
// whose resolved target lies outside the resolved root. The derived and state
// directories are never entered, but a link at them or at one of their
// ancestors is judged whatever its name.
// The directories of one depth are listed side by side on the pool.
Result<void> refuse_escaping_links(const Config& config, const std::filesystem::path& root);
Result<void> refuse_escaping_links(const Config& config, const std::filesystem::path& root,
                                   WorkerPool& pool);

// The same judgement for a reader that goes straight to the derived tree
// without walking the repository: a link on the way from the root down to
// the derived directory, the directory itself included, whose target lies
// outside is refused with the walk's message.
Result<void> refuse_escaping_derived_dir(const Config& config, const std::filesystem::path& root);

}  // namespace brackwell
