/*
 * Each typed index record goes through its own serializer and then through the shared pretty
 * renderer, whose result reaches the caller unchanged.
 */
#include "core/records/index_render.h"

#include "core/support/schema_version.h"

namespace brackwell {

Result<std::string> render_index_spec_shard(const IndexSpecShard& shard) {
  return render_pretty_json(serialize_index_spec_shard(shard));
}
Result<std::string> render_index_package_shard(const IndexPackageShard& shard) {
  return render_pretty_json(serialize_index_package_shard(shard));
}
Result<std::string> render_index_inputs(const IndexInputs& inputs) {
  return render_pretty_json(serialize_index_inputs(inputs));
}

Result<std::string> render_codebase_index(const CodebaseIndex& index) {
  return render_pretty_json(serialize_codebase_index(index));
}

Result<void> gate_differing_index_file(std::string_view bytes) {
  auto probe = read_schema_probe(bytes);
  // The probe is dereferenced below, so this return has to stay ahead of the version check.
  if (!probe) return {};
  return check_schema_version(kIndexSchema, probe->schema_version);
}

}  // namespace brackwell
