#pragma once
// The shard files one compile writes, as the writer and the freshness check
// both see them.

#include <cstddef>
#include <vector>

#include "core/derived/derived_tree.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

// Two specs with one id (V-003) render two files of one name. The writer
// would apply both and keep the later; keeping only the later here gives the
// writer and the freshness check the same set, so a check right after a
// compile is fresh.
std::vector<DerivedFile> unique_shard_files(std::vector<DerivedFile> files);

// "<id>.json" and the rendered bytes of each shard in order, one file per
// name as above; a rendering failure instead of the list. Shards are
// rendered on `workers` threads (0: one per core), with the same result.
Result<std::vector<DerivedFile>> render_shard_files(const std::vector<RegistrySpecShard>& shards,
                                                    size_t workers = 0);

// A shard larger than this (a body of many headings) is rendered as it is
// compared or written, never held whole beside its record.
inline constexpr size_t kHeldShardBytes = size_t{1} << 20;

// The same for writing and comparing: no shard is rendered here; each file
// gets a source that renders it as it is compared and written, so that one
// shard's text is held at a time on each thread, and a shard whose text
// would take more than `held_bytes` is rendered in pieces, never held
// whole. The shards must outlive the files.
Result<std::vector<DerivedFile>> shard_files_to_write(const std::vector<RegistrySpecShard>& shards,
                                                      size_t held_bytes);

}  // namespace brackwell
