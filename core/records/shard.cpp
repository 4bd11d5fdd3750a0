#include "core/records/shard.h"

#include <fmt/format.h>

#include "core/records/violation_json.h"
#include "core/support/hash.h"
#include "core/support/json_members.h"

namespace brackwell {
namespace {

const Record<RegistrySpecShard>& registry_spec_shard_record() {
  static const Record<RegistrySpecShard> record =
      Record<RegistrySpecShard>("RegistrySpecShard")
          .required("specVersion", &RegistrySpecShard::spec_version)
          .required("shardHash", &RegistrySpecShard::shard_hash)
          .required("record", &RegistrySpecShard::record)
          .defaulted("localViolations", &RegistrySpecShard::local_violations)
          .ignore_unknown_keys();
  return record;
}

Json serialize_registry_build(const RegistryBuild& build) {
  Json out = Json::object();
  out["compilerId"] = build.compiler_id;
  out["compilerVersion"] = build.compiler_version;
  out["inputRoot"] = build.input_root;
  out["contentHash"] = build.content_hash;
  return out;
}

Json serialize_registry_validation(const RegistryValidation& validation) {
  Json out = Json::object();
  out["passed"] = validation.passed;
  out["violations"] = violation_list_to_json(validation.violations);
  return out;
}

}  // namespace

ReadStatus read_value(ValueReader& r, RegistrySpecShard& out) {
  return registry_spec_shard_record()(r, out);
}

ReadResult<RegistrySpecShard> read_registry_spec_shard(std::string_view bytes) {
  return read_json_text<RegistrySpecShard>(bytes);
}

Result<RegistrySpecShard> load_registry_spec_shard(std::string_view path, std::string_view bytes) {
  auto shard = read_registry_spec_shard(bytes);
  if (!shard)
    return fail(
        CommandError::schema(fmt::format("invalid registry shard {}: {}", path, shard.error())));
  return std::move(shard).value();
}

Json serialize_registry_spec_shard(const RegistrySpecShard& shard) {
  Json out = Json::object();
  out["specVersion"] = shard.spec_version;
  out["shardHash"] = shard.shard_hash;
  out["record"] = serialize_spec_record(shard.record);
  if (!shard.local_violations.empty())
    out["localViolations"] = violation_list_to_json(shard.local_violations);
  return out;
}

Json serialize_registry_document(const RegistryDocument& document) {
  Json out = Json::object();
  out["specVersion"] = document.spec_version;
  out["build"] = serialize_registry_build(document.build);
  out["specs"] = list_json(document.specs, serialize_spec_record);
  out["validation"] = serialize_registry_validation(document.validation);
  return out;
}

Result<std::string> render_registry_spec_shard(const RegistrySpecShard& shard) {
  return render_pretty_json(serialize_registry_spec_shard(shard));
}

// Renders record by record into place rather than through one tree of the
// whole document: the same bytes as rendering serialize_registry_document,
// without building and walking a tree the size of the corpus.
Result<std::string> render_registry_document(const RegistryDocument& document) {
  auto build = render_pretty_json(serialize_registry_build(document.build));
  if (!build) return fail(std::move(build.error()));
  auto version = render_compact_json(Json(document.spec_version));
  if (!version) return fail(std::move(version.error()));
  auto validation = render_pretty_json(serialize_registry_validation(document.validation));
  if (!validation) return fail(std::move(validation.error()));

  std::string out = "{\n  \"build\": ";
  append_indented(out, *build, "  ");
  out += ",\n  \"specVersion\": ";
  out += *version;
  out += ",\n  \"specs\": ";
  if (document.specs.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (size_t i = 0; i < document.specs.size(); ++i) {
      auto record = render_pretty_json(serialize_spec_record(document.specs[i]));
      if (!record) return fail(std::move(record.error()));
      if (i > 0) out += ",\n";
      out += "    ";
      append_indented(out, *record, "    ");
    }
    out += "\n  ]";
  }
  out += ",\n  \"validation\": ";
  append_indented(out, *validation, "  ");
  out += "\n}\n";
  return out;
}

std::string compute_shard_hash(std::string_view spec_path, std::string_view spec_text) {
  std::vector<CorpusFile> files;
  files.push_back({std::string(spec_path), std::string(spec_text)});
  return digest_corpus_files(std::move(files));
}

std::string compute_registry_content_hash(const std::vector<RegistrySpecShard>& shards) {
  std::vector<CorpusFile> entries;
  entries.reserve(shards.size());
  for (const RegistrySpecShard& shard : shards)
    entries.push_back({"spec:" + shard.record.id, shard.shard_hash});
  return digest_corpus_files(std::move(entries));
}

bool validation_passed(const std::vector<Violation>& violations) {
  for (const Violation& v : violations)
    if (v.severity == Severity::Error) return false;
  return true;
}

}  // namespace brackwell
