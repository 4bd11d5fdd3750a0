/*
 * Supplies the hash and JSON object for showing one spec; a missing shard file yields no hash, and
 * the object then has no contentHash.
 */
#include "core/records/show_document.h"

#include "core/records/shard.h"
#include "core/support/file_text.h"

namespace brackwell {

Result<std::optional<std::string>> read_committed_shard_hash(const std::filesystem::path& path) {
  auto bytes = read_utf8_file_if_exists(path);
  if (!bytes) return fail(std::move(bytes.error()));
  if (!*bytes) return std::optional<std::string>();
  // The whole shard must read correctly, so a malformed record fails the call although only the
  // hash is kept.
  auto shard = load_registry_spec_shard(path.string(), **bytes);
  if (!shard) return fail(std::move(shard.error()));
  return std::optional<std::string>(std::move(shard->shard_hash));
}

Json build_show_document(const SpecRecord& record, const std::optional<std::string>& content_hash) {
  Json out = serialize_spec_record(record);
  if (content_hash) out["contentHash"] = *content_hash;
  return out;
}

}  // namespace brackwell
