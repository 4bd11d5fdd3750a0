#pragma once
// The hashes that make a committed index verifiable: each spec shard's over
// the spec file and the files its spanned units lie in, each package shard's
// over its projected manifest, each input's, the index's over all of them by
// label, and one per declared slice.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/index/index_inputs.h"
#include "core/records/index_records.h"

namespace brackwell {

// "{specs_dir}/{id}/spec.md", trailing '/' of specs_dir dropped.
std::string spec_document_path(std::string_view specs_dir, std::string_view spec_id);

// The files of the section, symbol and module units' locations that carry a
// span: the only unit files whose edits can move what a claim points at.
std::set<std::string> collect_spanned_unit_files(const TraceMapping& mapping);

std::string hash_spec_shard(const std::filesystem::path& root, std::string_view specs_dir,
                            const TraceMapping& mapping);

// A package.json through its identifying members, a Cargo.toml through its
// dependency tables; a manifest that does not parse counts raw, a missing one
// not at all.
std::string hash_package_shard(const std::filesystem::path& root, const PackageRecord& package,
                               std::string_view metadata_namespace);

struct DigestedInputs {
  std::map<std::string, InputDigest> inputs;
  std::string digest;  // the "inputs" entry of the content hash
};
DigestedInputs digest_index_inputs(const std::vector<IndexInput>& inputs);
// The "inputs" entry rebuilt from a committed inputs map.
std::string digest_input_map(const std::map<std::string, InputDigest>& inputs);

struct LabelledDigest {
  std::string label;  // "spec:{id}", "package:{path}" or "inputs"
  std::string digest;
};
std::string compute_content_hash(std::vector<LabelledDigest> digests);

std::map<std::string, std::string> compute_slice_hashes(
    const std::filesystem::path& root,
    const std::map<std::string, std::vector<std::string>>& slices);

}  // namespace brackwell
