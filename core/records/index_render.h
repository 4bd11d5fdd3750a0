#pragma once
// The committed files of the codebase index as bytes, and the gate on a
// committed file that differs from them.

#include <string>
#include <string_view>

#include "core/records/index_records.h"
#include "core/support/command_error.h"
#include "core/support/json_write.h"

namespace brackwell {

// The bytes of a committed file: canonical pretty JSON and one line feed.
Result<std::string> render_index_spec_shard(const IndexSpecShard& shard);
Result<std::string> render_index_package_shard(const IndexPackageShard& shard);
Result<std::string> render_index_inputs(const IndexInputs& inputs);
Result<std::string> render_codebase_index(const CodebaseIndex& index);

// For a committed index file whose bytes differ from the fresh rendering:
// a schema error when it names an index version of another major, success
// otherwise (the file then counts as modified, also when it does not probe).
Result<void> gate_differing_index_file(std::string_view bytes);

}  // namespace brackwell
