/*
 * Computes the digests by which the index notices changed sources. Each hash is made by gathering
 * pairs of a path or label and a text, and handing them to digest_corpus_files. Hashes are
 * layered: inputs are digested singly, then as a map, and the content hash covers labelled digests
 * instead of the files themselves. Slices go another way, through hash_file_set and their
 * patterns. Files that cannot be read are left out of a spec shard's hash without an error.
 */
#include "core/index/content_hashes.h"

#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/utf8.h"
#include "core/workspace/manifest_projections.h"
#include "core/workspace/package_discovery.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// Text that cannot be read adds no entry, so a missing spec file changes the digest instead of
// stopping the build.
void add_file(std::vector<CorpusFile>& files, const fs::path& root, std::string path) {
  if (auto text = read_utf8_file(root / path)) files.push_back({std::move(path), std::move(*text)});
}

// A unit's file that is not text (what `include_bytes!` brings into a
// symbol) counts by the digest of its bytes, so that the hash still
// covers it.
void add_unit_file(std::vector<CorpusFile>& files, const fs::path& root, std::string path) {
  Result<std::string> bytes = read_file_bytes(root / path);
  if (!bytes) return;
  // The digest stands in for the bytes only when they are not valid UTF-8; valid text goes in
  // unchanged.
  if (!is_valid_utf8(*bytes)) *bytes = sha256_pin(sha256_hex(*bytes));
  files.push_back({std::move(path), std::move(*bytes)});
}

}  // namespace

std::string spec_document_path(std::string_view specs_dir, std::string_view spec_id) {
  while (specs_dir.ends_with('/')) specs_dir.remove_suffix(1);
  // For example "specs//" and "core" give "specs/core/spec.md".
  std::string path(specs_dir);
  path += '/';
  path += spec_id;
  path += "/spec.md";
  return path;
}

// A symbol unit with a spanned location in a.rs and a spanless one in b.rs yields only a.rs. The
// set also folds several units in one file into one entry and fixes the order.
std::set<std::string> collect_spanned_unit_files(const TraceMapping& mapping) {
  std::set<std::string> files;
  for (const ResolvedUnit& unit : mapping.resolved_units) {
    const UnitKind kind = unit.unit.kind;
    if (kind != UnitKind::Section && kind != UnitKind::Symbol && kind != UnitKind::Module) continue;
    for (const ResolvedLocation& location : unit.locations)
      if (location.span) files.insert(location.file);
  }
  return files;
}

std::string hash_spec_shard(const fs::path& root, std::string_view specs_dir,
                            const TraceMapping& mapping) {
  std::vector<CorpusFile> files;
  // The spec document is added before the unit files, and through the stricter reader that takes
  // only text.
  add_file(files, root, spec_document_path(specs_dir, mapping.spec_id));
  for (const std::string& file : collect_spanned_unit_files(mapping))
    add_unit_file(files, root, file);
  return digest_corpus_files(std::move(files));
}

std::string hash_package_shard(const fs::path& root, const PackageRecord& package,
                               std::string_view metadata_namespace) {
  std::string path = package_manifest_path(package);
  auto text = read_utf8_file(root / path);
  // A missing manifest gets the digest of an empty list, so the shard still has a hash to compare.
  if (!text) return digest_corpus_files({});
  std::optional<std::string> projected;
  if (path.ends_with("package.json")) {
    // The projection keeps edits to other manifest members from making the package stale.
    // Manifests of other names are not projected and count with their full text.
    projected = read_npm_manifest_fields(*text, metadata_namespace);
  } else if (path.ends_with("Cargo.toml")) {
    projected = collect_cargo_dependencies(*text);
  }
  std::vector<CorpusFile> files;
  // An empty projection result falls back to the raw text, so an edit to a broken manifest still
  // changes the hash.
  files.push_back({std::move(path), projected ? std::move(*projected) : std::move(*text)});
  return digest_corpus_files(std::move(files));
}

DigestedInputs digest_index_inputs(const std::vector<IndexInput>& inputs) {
  DigestedInputs out;
  for (const IndexInput& input : inputs) {
    std::vector<CorpusFile> one;
    one.push_back({input.path, input.text});
    // Each input has its own digest under its path, so a change can be traced to one input. If a
    // path occurs twice, the later input replaces the earlier one.
    out.inputs[input.path] = InputDigest{digest_corpus_files(std::move(one))};
  }
  out.digest = digest_input_map(out.inputs);
  return out;
}

std::string digest_input_map(const std::map<std::string, InputDigest>& inputs) {
  std::vector<CorpusFile> entries;
  entries.reserve(inputs.size());
  // The content hash takes the place of the text, so the inputs themselves are not needed to
  // rebuild this digest.
  for (const auto& [path, digest] : inputs) entries.push_back({path, digest.content_hash});
  return digest_corpus_files(std::move(entries));
}

std::string compute_content_hash(std::vector<LabelledDigest> digests) {
  std::vector<CorpusFile> entries;
  entries.reserve(digests.size());
  // The label serves as the path, which keeps a spec and a package of the same name apart.
  for (LabelledDigest& d : digests) entries.push_back({std::move(d.label), std::move(d.digest)});
  return digest_corpus_files(std::move(entries));
}

std::map<std::string, std::string> compute_slice_hashes(
    const fs::path& root, const std::map<std::string, std::vector<std::string>>& slices) {
  std::map<std::string, std::string> hashes;
  // A slice with an empty pattern list still gets an entry under its name.
  for (const auto& [name, patterns] : slices) hashes[name] = hash_file_set(root, patterns);
  return hashes;
}

}  // namespace brackwell
