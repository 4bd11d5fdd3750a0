#pragma once
// The small fixed tree that the content fuzz targets serve from: text,
// binary and oversized files, a markdown guide, and two specs (one with a
// live and a withdrawn obligation) with their committed registry. Made once
// per process in a fresh temporary directory, removed at exit.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "core/compile/compiler.h"
#include "core/compile/shard_files.h"
#include "core/records/continuation.h"

namespace brackwell::fuzzing {

namespace fs = std::filesystem;

inline void write_fuzz_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct ContentFuzzTree {
  ContentFuzzTree() {
    char pattern[] = "/tmp/brackwell-fuzz-content-XXXXXX";
    root = ::mkdtemp(pattern);
    write_fuzz_file(root / "a.txt", "alpha\r\nbeta\n");
    write_fuzz_file(root / "docs/guide.md", "# Guide\n\n## Usage\n\nText.\n");
    write_fuzz_file(root / "bin.dat", std::string("\xff\xfe\x00", 3));
    write_fuzz_file(root / "big.txt", std::string(5000, 'x'));
    write_fuzz_file(root / "specs/001-a/spec.md",
                    "---\nid: 001-a\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n"
                    "obligations:\n  - id: keep\n    kind: invariant\n    text: K.\n"
                    "    anchor: scope\n  - id: old\n    kind: invariant\n    text: O.\n"
                    "    anchor: scope\n    withdrawn: true\n---\n# A\n\n## Scope\n\nText.\n");
    write_fuzz_file(
        root / "specs/002-b/spec.md",
        "---\nid: 002-b\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n---\n");
    auto compiled = compile_corpus(root, config);
    if (!compiled) std::abort();
    auto files = render_shard_files(compiled->shards);
    if (!files) std::abort();
    for (const DerivedFile& file : *files)
      write_fuzz_file(root / ".derived/spec-registry/by-spec" / file.name, file.bytes);
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files_in_tree.insert(fs::relative(entry.path(), root).string());
  }
  ~ContentFuzzTree() { fs::remove_all(root); }

  fs::path root;
  Config config;
  std::set<std::string> files_in_tree;
};

// A token that decodes re-encodes to the same text.
inline void check_continuation_token(std::string_view text) {
  auto payload = decode_continuation_token(text);
  if (!payload) return;
  auto again = encode_continuation_token(*payload);
  if (!again || *again != text) std::abort();
}

}  // namespace brackwell::fuzzing
