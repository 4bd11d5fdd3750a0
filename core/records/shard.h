#pragma once
// The committed registry shard of one spec (`by-spec/<id>.json`): the
// registry format version, the hash of the spec's source, its record and
// the findings of that spec alone; and the whole-registry document, which is
// rendered in memory and never written. The shard skips keys it does not
// know; `specVersion` is judged by the loader, `shardHash` never recomputed
// on reading.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/spec_record.h"
#include "core/support/command_error.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"
#include "core/support/violation.h"

namespace brackwell {

inline constexpr std::string_view kRegistrySpecVersion = "1.10.0";

struct RegistrySpecShard {
  std::string spec_version;
  std::string shard_hash;  // 64 lowercase hex digits over the spec's source
  SpecRecord record;
  std::vector<Violation> local_violations;
  bool operator==(const RegistrySpecShard&) const = default;
};

struct RegistryBuild {
  std::string compiler_id;
  std::string compiler_version;
  std::string input_root;  // always "."
  std::string content_hash;
};

struct RegistryValidation {
  bool passed = true;  // no violation of severity error
  std::vector<Violation> violations;
};

struct RegistryDocument {
  std::string spec_version;
  RegistryBuild build;
  std::vector<SpecRecord> specs;
  RegistryValidation validation;
};

ReadStatus read_value(ValueReader& r, RegistrySpecShard& out);

// One whole shard file.
ReadResult<RegistrySpecShard> read_registry_spec_shard(std::string_view bytes);
// The same, a failure as the schema error "invalid registry shard {path}: {text}".
Result<RegistrySpecShard> load_registry_spec_shard(std::string_view path, std::string_view bytes);

Json serialize_registry_spec_shard(const RegistrySpecShard& shard);
Json serialize_registry_document(const RegistryDocument& document);

// Canonical pretty JSON and one line feed: the exact bytes of a shard file,
// which the freshness check compares with the committed ones.
Result<std::string> render_registry_spec_shard(const RegistrySpecShard& shard);
// The same text in a buffer of the calling thread, valid until that thread
// renders its next shard: nothing is allocated once the buffer has grown.
Result<std::string_view> render_registry_spec_shard_in_buffer(const RegistrySpecShard& shard);
// About how many bytes the shard's text takes (its body's lists counted).
size_t estimate_shard_size(const RegistrySpecShard& shard);
// The same text handed to `take` in pieces of about `piece` bytes, in order;
// once `take` returns false nothing more is handed over.
Result<void> render_registry_spec_shard_in_pieces(
    const RegistrySpecShard& shard, size_t piece,
    const std::function<bool(std::string_view)>& take);
Result<std::string> render_registry_document(const RegistryDocument& document);

// The content digest of the one file {spec_path: text}, without prefix.
std::string compute_shard_hash(std::string_view spec_path, std::string_view spec_text);

// The content digest over one entry "spec:<id>" per shard holding its
// `shardHash`.
std::string compute_registry_content_hash(const std::vector<RegistrySpecShard>& shards);

// True when no violation has severity error.
bool validation_passed(const std::vector<Violation>& violations);

}  // namespace brackwell
