#pragma once
// `registry show`: one spec's record with the content hash of its committed
// shard file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"

namespace brackwell {

// The `shardHash` of <derived>/spec-registry/by-spec/<id>.json; nothing when
// the file is not there. An id that is not one plain file name cannot name a
// shard of that directory, so it gives nothing and no file outside it is
// ever read.
Result<std::optional<std::string>> read_spec_shard(const Config& config,
                                                   const std::filesystem::path& root,
                                                   std::string_view id);

// id, title, status, created, path, summary, intent and non-goals, and the
// content hash when there is one.
std::vector<std::string> render_show_lines(const SpecRecord& record,
                                           const std::optional<std::string>& content_hash);

}  // namespace brackwell
