/*
 * Turns registry shards and the whole-registry document into JSON and back, and computes the
 * hashes they carry. Reading goes through one member table. Writing has two forms that must agree
 * on keys and on when a member is left out: the serialize functions build a Json tree, the render
 * functions write text directly from the records. Shard rendering shares one buffer per thread, so
 * a text returned as a view lasts only until that thread's next shard render.
 */
#include "core/records/shard.h"

#include <fmt/format.h>

#include "core/records/record_text.h"
#include "core/records/violation_json.h"
#include "core/support/hash.h"
#include "core/support/json_members.h"

namespace brackwell {
namespace {

// The table is built on the first call and then shared; C++ makes that first initialisation safe
// between threads. localViolations is defaulted, not required, because both writers leave it out
// when it is empty.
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
  // Written even when the list is empty, unlike a shard's localViolations.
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
  // Moves the shard out of the result, so that a record with long heading and digest lists is not
  // copied.
  return std::move(shard).value();
}

Json serialize_registry_spec_shard(const RegistrySpecShard& shard) {
  Json out = Json::object();
  out["specVersion"] = shard.spec_version;
  out["shardHash"] = shard.shard_hash;
  out["record"] = serialize_spec_record(shard.record);
  // This condition must stay the same as the one in write_shard, or the tree and the direct text
  // would differ for a spec without findings.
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

namespace {

// Shards are written one after another into one buffer per thread, which
// grows once; each text is then copied out at its own size.
constexpr size_t kKeptShardBuffer = size_t{1} << 20;

// Gives the buffer as the last render left it. render_registry_spec_shard needs this form to take
// over finished text, which shard_buffer() would clear.
std::string& shard_buffer_in_use() {
  thread_local std::string buffer;
  return buffer;
}

std::string& shard_buffer() {
  std::string& buffer = shard_buffer_in_use();
  buffer.clear();
  return buffer;
}

void write_build(JsonTextWriter& w, const RegistryBuild& build) {
  JsonObjectText o(w);
  o.text("compilerId", build.compiler_id);
  o.text("compilerVersion", build.compiler_version);
  o.text("inputRoot", build.input_root);
  o.text("contentHash", build.content_hash);
  o.write();
}

void write_validation(JsonTextWriter& w, const RegistryValidation& validation) {
  JsonObjectText o(w);
  o.boolean("passed", validation.passed);
  o.record<write_violation_list>("violations", validation.violations);
  o.write();
}

void write_spec_list(JsonTextWriter& w, const std::vector<SpecRecord>& specs) {
  w.begin_array();
  for (const SpecRecord& record : specs) write_spec_record(w, record);
  w.end_array();
}

void write_shard(JsonTextWriter& w, const RegistrySpecShard& shard) {
  JsonObjectText o(w);
  o.text("specVersion", shard.spec_version);
  o.text("shardHash", shard.shard_hash);
  o.record<write_spec_record>("record", shard.record);
  if (!shard.local_violations.empty())
    o.record<write_violation_list>("localViolations", shard.local_violations);
  o.write();
}

}  // namespace

// The body's headings and digests are what can make a shard large.
size_t estimate_shard_size(const RegistrySpecShard& shard) {
  // An estimate for reserving, not a bound: a fixed allowance for the other members, the list
  // texts, and some bytes an entry for what surrounds them. With 1000 headings of 20 bytes and
  // 1000 digests of 64 digits under 20-byte anchors it gives 4096 + 20000 + 10000 + 84000 + 14000
  // = 132096. A longer text still works; the string just grows.
  const SpecRecord& record = shard.record;
  return 4096 + record.section_headings.text_size() + record.section_headings.size() * 10 +
         record.section_digests.text_size() + record.section_digests.size() * 14;
}

Result<void> render_registry_spec_shard_in_pieces(
    const RegistrySpecShard& shard, size_t piece,
    const std::function<bool(std::string_view)>& take) {
  // A string of its own, not the thread's buffer, so `take` may itself render a shard without
  // disturbing this one.
  std::string text;
  text.reserve(piece + 4096);
  bool taking = true;
  auto hand_over = [&](std::string& made) {
    // After a refusal the text is still made and cleared piece by piece, so memory stays bounded
    // while the writer runs to its end. The result is then still a success; a caller that must
    // know of the refusal has to remember it.
    if (taking) taking = take(made);
    made.clear();
  };
  JsonTextWriter w(text);
  w.spill_when(piece, hand_over);
  write_shard(w, shard);
  // Earlier pieces may already have reached `take` by now, so on failure the caller must discard
  // what it received.
  if (w.error()) return fail(CommandError::internal(*w.error()));
  text.push_back('\n');
  // Hands over what is left since the last piece; with the line feed just added it is not empty.
  hand_over(text);
  return {};
}

// Written straight from the records: the same bytes as rendering
// serialize_registry_spec_shard, without the tree.
Result<std::string_view> render_registry_spec_shard_in_buffer(const RegistrySpecShard& shard) {
  // Clearing here ends any view returned by an earlier call on this thread, and drops partial text
  // left by a render that failed.
  std::string& text = shard_buffer();
  // Room for the body's lists up front spares growing a big text step by step.
  text.reserve(estimate_shard_size(shard));
  JsonTextWriter w(text);
  write_shard(w, shard);
  if (w.error()) return fail(CommandError::internal(*w.error()));
  text.push_back('\n');
  return std::string_view(text);
}

Result<std::string> render_registry_spec_shard(const RegistrySpecShard& shard) {
  auto made = render_registry_spec_shard_in_buffer(shard);
  if (!made) return fail(std::move(made.error()));
  // A large text is handed over rather than copied: a second copy would
  // double the peak for a big spec, and the next shard regrows the buffer.
  std::string& text = shard_buffer_in_use();
  // From 1048576 bytes up the text is moved out; one byte less and it is copied, leaving the
  // buffer its room for the next shard. The explicit move is needed because `text` is a reference,
  // which a plain return would copy. `made` views this same string, so it must not be used after
  // the move.
  if (text.size() >= kKeptShardBuffer) return std::move(text);
  return std::string(*made);
}

Result<std::string> render_registry_document(const RegistryDocument& document) {
  std::string text;
  JsonTextWriter w(text);
  JsonObjectText o(w);
  o.text("specVersion", document.spec_version);
  o.record<write_build>("build", document.build);
  o.record<write_spec_list>("specs", document.specs);
  o.record<write_validation>("validation", document.validation);
  o.write();
  if (w.error()) return fail(CommandError::internal(*w.error()));
  text.push_back('\n');
  return text;
}

// The digest takes a list of files, so the spec is passed as a list of one, its path paired with
// its text.
std::string compute_shard_hash(std::string_view spec_path, std::string_view spec_text) {
  std::vector<CorpusFile> files;
  files.push_back({std::string(spec_path), std::string(spec_text)});
  return digest_corpus_files(std::move(files));
}

// Uses each shard's stored shard_hash as it stands. The result therefore depends on ids and stored
// hashes alone: a record changed under the same shard_hash leaves it unchanged.
std::string compute_registry_content_hash(const std::vector<RegistrySpecShard>& shards) {
  std::vector<CorpusFile> entries;
  entries.reserve(shards.size());
  for (const RegistrySpecShard& shard : shards)
    entries.push_back({"spec:" + shard.record.id, shard.shard_hash});
  return digest_corpus_files(std::move(entries));
}

// An empty list passes, and so does one whose findings are all of other severities; the first
// error ends the search.
bool validation_passed(const std::vector<Violation>& violations) {
  for (const Violation& v : violations)
    if (v.severity == Severity::Error) return false;
  return true;
}

}  // namespace brackwell
