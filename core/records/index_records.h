#pragma once
// The committed files of the codebase index: one shard for each spec
// (`by-spec/<id>.json`), one per package (`by-package/<stem>.json`) and
// `inputs.json`, with the probe that reads a committed file's version alone.
// The shards and the probe skip keys they do not know; the inputs document
// and its digests refuse them. Readers take a whole document and judge no
// version: the loaders gate `schemaVersion` after reading. Nothing here
// needs the error type, so that the readers build anywhere; the renderings
// of committed files are in index_render.h.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/package_record.h"
#include "core/records/trace_mapping.h"
#include "core/support/json_value.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct IndexSpecShard {
  std::string schema_version;
  std::string shard_hash;
  TraceMapping mapping;
  Diagnostics diagnostics;  // written only when not empty
  bool operator==(const IndexSpecShard&) const = default;
};

struct IndexPackageShard {
  std::string schema_version;
  std::string shard_hash;
  PackageRecord package;
  bool operator==(const IndexPackageShard&) const = default;
};

struct InputDigest {
  std::string content_hash;
  bool operator==(const InputDigest&) const = default;
};

struct IndexInputs {
  std::string schema_version;
  std::map<std::string, InputDigest> inputs;  // by repository-relative path
  bool operator==(const IndexInputs&) const = default;
};

struct SchemaProbe {
  std::string schema_version;
};

// The whole-index document: rendered in memory, never written as a file.
struct IndexBuild {
  std::string indexer_id;
  std::string indexer_version;
  std::string repo_root;
  std::string content_hash;
  std::map<std::string, std::string> slice_hashes;  // written only when not empty
};

struct IndexTraceability {
  std::vector<TraceMapping> mappings;
  std::vector<std::string> orphaned_specs;
  std::vector<std::string> untraced_code;
};

struct CodebaseIndex {
  std::string schema_version;
  IndexBuild build;
  std::vector<PackageRecord> packages;
  IndexTraceability traceability;
  Diagnostics diagnostics;  // always written, with both lists
};

ReadStatus read_value(ValueReader& r, IndexSpecShard& out);
ReadStatus read_value(ValueReader& r, IndexPackageShard& out);
ReadStatus read_value(ValueReader& r, InputDigest& out);
ReadStatus read_value(ValueReader& r, IndexInputs& out);
ReadStatus read_value(ValueReader& r, SchemaProbe& out);

ReadResult<IndexSpecShard> read_index_spec_shard(std::string_view bytes);
ReadResult<IndexPackageShard> read_index_package_shard(std::string_view bytes);
ReadResult<IndexInputs> read_index_inputs(std::string_view bytes);
// Builds nothing of the members it skips.
ReadResult<SchemaProbe> read_schema_probe(std::string_view bytes);

Json serialize_index_spec_shard(const IndexSpecShard& shard);
Json serialize_index_package_shard(const IndexPackageShard& shard);
Json serialize_input_digest(const InputDigest& digest);
Json serialize_index_inputs(const IndexInputs& inputs);  // `inputs` written even when empty
Json serialize_index_build(const IndexBuild& build);
Json serialize_index_traceability(const IndexTraceability& traceability);
Json serialize_codebase_index(const CodebaseIndex& index);

}  // namespace brackwell
