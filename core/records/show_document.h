#pragma once
// What `registry show --json` prints of one spec before the read-document
// envelope stamps it: the record's written form and the hash of the spec's
// committed shard file.

#include <filesystem>
#include <optional>
#include <string>

#include "core/records/spec_record.h"
#include "core/support/command_error.h"
#include "core/support/json_write.h"

namespace brackwell {

// The `shardHash` of the committed shard file at `path`. A file that does
// not exist gives no hash; any other failure to read it is the io error
// "read {path}: {cause}", a file that is not a shard the schema error
// "invalid registry shard {path}: {text}".
Result<std::optional<std::string>> read_committed_shard_hash(const std::filesystem::path& path);

// The record's object, with `contentHash` added when there is a hash.
Json build_show_document(const SpecRecord& record, const std::optional<std::string>& content_hash);

}  // namespace brackwell
