#pragma once
// Compiling the whole spec corpus of a repository into the registry, in
// memory: one record and one shard for each spec whose frontmatter reads, the
// registry document and every violation of the validation rules. Nothing is
// written here.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/compile/spec_sources.h"
#include "core/config/config.h"
#include "core/records/shard.h"
#include "core/records/spec_record.h"
#include "core/spec/frontmatter.h"
#include "core/support/command_error.h"
#include "core/support/violation.h"

namespace brackwell {

struct CompiledCorpus {
  RegistryDocument document;
  std::string document_text;              // rendered as the file would be written
  std::vector<RegistrySpecShard> shards;  // in record order
  bool passed = true;                     // no violation of severity error
};

struct CompileOptions {
  // Threads that read, parse and check the specs; 0 means one per hardware
  // thread. The result is the same for any number.
  size_t workers = 0;
  // When set, handed every spec text as it is read, with its place in the
  // listing and its specPath, on whichever thread read it.
  std::function<void(size_t index, std::string_view spec_path, std::string_view text)> on_spec_text;
  // When set, handed every frontmatter that parses, as parsed (references
  // as written), with its place in the listing, on whichever thread read it.
  std::function<void(size_t index, const Frontmatter& frontmatter)> on_frontmatter;
  // False leaves `document_text` empty, for callers that never read it.
  bool document_text = true;
  // False leaves `document.specs` empty: each record is then held only by
  // its shard instead of twice, for callers that read records from there.
  bool document_specs = true;
  // False builds no shards, for callers that read only the records: they
  // stay in `document.specs` whatever `document_specs` says.
  bool shards = true;
  // True when the caller has just run the link guard itself, with walk
  // stops of its own (compaction stops at nested repositories).
  bool links_walked = false;
};

// Runs the link guard, reads <root>/<specs_dir>/*/spec.md in name order and
// applies every validation rule. Fails only when the guard refuses, the
// specs directory or a spec file cannot be read, or rendering fails.
Result<CompiledCorpus> compile_corpus(const std::filesystem::path& root, const Config& config);
Result<CompiledCorpus> compile_corpus(const std::filesystem::path& root, const Config& config,
                                      const CompileOptions& options);

// The same compilation of spec texts held in memory, in listing order (the
// specs directory's names, bytewise), as if read from their spec paths:
// nothing is read, and no link guard runs.
Result<CompiledCorpus> compile_spec_sources(const Config& config, std::vector<SpecSource> sources,
                                            const CompileOptions& options);

// The record of one parsed spec: its frontmatter (references already
// canonical), its repository-relative path and its body.
SpecRecord build_spec_record(Frontmatter frontmatter, std::string spec_path, std::string_view body);

// True when the violation's path is the record's specPath and its code is not
// one of the corpus-wide codes, which no shard stores.
bool is_local_violation(const SpecRecord& record, const Violation& violation);

// The content digest of one file: 64 lowercase hex digits.
std::string digest_one_file(std::string_view path, std::string_view content);

}  // namespace brackwell
