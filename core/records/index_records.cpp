/*
 * Maps the codebase index's records to and from JSON. For reading, a static table per record binds
 * member names to fields, the `read_value` overloads let one record nest in another, and the
 * `read_index_*` functions and the probe apply them to a whole document. The serializers build the
 * same shapes by hand, so a member name has to be changed in both places. The whole-index document
 * is only written here and has no reader.
 */
#include "core/records/index_records.h"

#include "core/support/json_members.h"

namespace brackwell {
namespace {

// Only `diagnostics` may be absent, which matches the serializer leaving it out when empty: a
// shard without findings reads back equal to the one written.
const Record<IndexSpecShard>& index_spec_shard_record() {
  static const Record<IndexSpecShard> record =
      Record<IndexSpecShard>("IndexSpecShard")
          .required("schemaVersion", &IndexSpecShard::schema_version)
          .required("shardHash", &IndexSpecShard::shard_hash)
          .required("mapping", &IndexSpecShard::mapping)
          .defaulted("diagnostics", &IndexSpecShard::diagnostics)
          .ignore_unknown_keys();
  return record;
}

const Record<IndexPackageShard>& index_package_shard_record() {
  static const Record<IndexPackageShard> record =
      Record<IndexPackageShard>("IndexPackageShard")
          .required("schemaVersion", &IndexPackageShard::schema_version)
          .required("shardHash", &IndexPackageShard::shard_hash)
          .required("package", &IndexPackageShard::package)
          .ignore_unknown_keys();
  return record;
}

// Without `ignore_unknown_keys` an extra member is an error, so adding one to the inputs document
// makes readers built before the change refuse it, while the shards can gain members freely.
const Record<InputDigest>& input_digest_record() {
  static const Record<InputDigest> record =
      Record<InputDigest>("InputDigest").required("contentHash", &InputDigest::content_hash);
  return record;
}

const Record<IndexInputs>& index_inputs_record() {
  static const Record<IndexInputs> record =
      Record<IndexInputs>("IndexInputs")
          .required("schemaVersion", &IndexInputs::schema_version)
          .required("inputs", &IndexInputs::inputs);
  return record;
}

// Asks for the version and skips the rest, so it can still read the version of a document whose
// other members no longer fit the full records. A document without `schemaVersion` fails even
// here.
const Record<SchemaProbe>& schema_probe_record() {
  static const Record<SchemaProbe> record =
      Record<SchemaProbe>("SchemaProbe")
          .required("schemaVersion", &SchemaProbe::schema_version)
          .ignore_unknown_keys();
  return record;
}

}  // namespace

ReadStatus read_value(ValueReader& r, IndexSpecShard& out) {
  return index_spec_shard_record()(r, out);
}
ReadStatus read_value(ValueReader& r, IndexPackageShard& out) {
  return index_package_shard_record()(r, out);
}
ReadStatus read_value(ValueReader& r, InputDigest& out) {
  return input_digest_record()(r, out);
}
ReadStatus read_value(ValueReader& r, IndexInputs& out) {
  return index_inputs_record()(r, out);
}
ReadStatus read_value(ValueReader& r, SchemaProbe& out) {
  return schema_probe_record()(r, out);
}

// Succeeding says that the members are there and well formed, not that `shard_hash` matches the
// content; nothing here recomputes it.
ReadResult<IndexSpecShard> read_index_spec_shard(std::string_view bytes) {
  return read_json_text<IndexSpecShard>(bytes);
}
ReadResult<IndexPackageShard> read_index_package_shard(std::string_view bytes) {
  return read_json_text<IndexPackageShard>(bytes);
}
ReadResult<IndexInputs> read_index_inputs(std::string_view bytes) {
  return read_json_text<IndexInputs>(bytes);
}
ReadResult<SchemaProbe> read_schema_probe(std::string_view bytes) {
  return read_json_text<SchemaProbe>(bytes);
}

// The hash is written as the shard carries it. Whoever changes the mapping or the diagnostics must
// set `shard_hash` anew before calling this.
Json serialize_index_spec_shard(const IndexSpecShard& shard) {
  Json out = Json::object();
  out["schemaVersion"] = shard.schema_version;
  out["shardHash"] = shard.shard_hash;
  out["mapping"] = serialize_trace_mapping(shard.mapping);
  if (!shard.diagnostics.empty()) out["diagnostics"] = serialize_diagnostics(shard.diagnostics);
  return out;
}

Json serialize_index_package_shard(const IndexPackageShard& shard) {
  Json out = Json::object();
  out["schemaVersion"] = shard.schema_version;
  out["shardHash"] = shard.shard_hash;
  out["package"] = serialize_package_record(shard.package);
  return out;
}

Json serialize_input_digest(const InputDigest& digest) {
  Json out = Json::object();
  out["contentHash"] = digest.content_hash;
  return out;
}

// Each path becomes a key of its own, and the digest stays an object, not a bare string: one input
// "a.toml" gives {"a.toml": {"contentHash": ...}} under `inputs`. Starting from an empty object
// keeps `inputs` an object when there are no entries, and the reader requires that member.
Json serialize_index_inputs(const IndexInputs& inputs) {
  Json entries = Json::object();
  for (const auto& [path, digest] : inputs.inputs) entries[path] = serialize_input_digest(digest);
  Json out = Json::object();
  out["schemaVersion"] = inputs.schema_version;
  out["inputs"] = std::move(entries);
  return out;
}

Json serialize_index_build(const IndexBuild& build) {
  Json out = Json::object();
  out["indexerId"] = build.indexer_id;
  out["indexerVersion"] = build.indexer_version;
  out["repoRoot"] = build.repo_root;
  out["contentHash"] = build.content_hash;
  put_map(out, "sliceHashes", build.slice_hashes);
  return out;
}

// All three lists are written even when empty, so a consumer can tell that nothing is orphaned or
// untraced from a member being absent.
Json serialize_index_traceability(const IndexTraceability& traceability) {
  Json out = Json::object();
  out["mappings"] = list_json(traceability.mappings, serialize_trace_mapping);
  out["orphanedSpecs"] = traceability.orphaned_specs;
  out["untracedCode"] = traceability.untraced_code;
  return out;
}

// Packages and mappings go through the same serializers as the shards, so an entry has the same
// form in the whole document as in its own shard. The lists keep the order they are given;
// sorting, if wanted, has to happen before the call.
Json serialize_codebase_index(const CodebaseIndex& index) {
  Json out = Json::object();
  out["schemaVersion"] = index.schema_version;
  out["build"] = serialize_index_build(index.build);
  out["packages"] = list_json(index.packages, serialize_package_record);
  out["traceability"] = serialize_index_traceability(index.traceability);
  // Written without the emptiness test that a spec shard applies, so this member is there even
  // when there are no findings.
  out["diagnostics"] = serialize_diagnostics(index.diagnostics);
  return out;
}

}  // namespace brackwell
