// Content requests and continuation tokens. The input is a request document,
// optionally followed by a NUL byte and a token text. A request that reads is
// selected over a small fixed tree with a committed registry: whatever it
// asks, and whatever continuation it carries (only ever an ordering bound),
// every item served is a file of that tree and the page keeps its budgets. A
// token that decodes re-encodes to the same text.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "core/compile/compiler.h"
#include "core/compile/shard_files.h"
#include "core/content/selection.h"
#include "core/records/continuation.h"

namespace {

using namespace brackwell;
namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Tree {
  Tree() {
    char pattern[] = "/tmp/brackwell-fuzz-content-XXXXXX";
    root = ::mkdtemp(pattern);
    write_file(root / "a.txt", "alpha\r\nbeta\n");
    write_file(root / "docs/guide.md", "# Guide\n\n## Usage\n\nText.\n");
    write_file(root / "bin.dat", std::string("\xff\xfe\x00", 3));
    write_file(root / "big.txt", std::string(5000, 'x'));
    write_file(root / "specs/001-a/spec.md",
               "---\nid: 001-a\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n"
               "obligations:\n  - id: keep\n    kind: invariant\n    text: K.\n"
               "    anchor: scope\n---\n# A\n\n## Scope\n\nText.\n");
    write_file(root / "specs/002-b/spec.md",
               "---\nid: 002-b\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n---\n");
    auto compiled = compile_corpus(root, config);
    if (!compiled) std::abort();
    auto files = render_shard_files(compiled->shards);
    if (!files) std::abort();
    for (const DerivedFile& file : *files)
      write_file(root / ".derived/spec-registry/by-spec" / file.name, file.bytes);
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files_in_tree.insert(fs::relative(entry.path(), root).string());
  }
  ~Tree() { fs::remove_all(root); }

  fs::path root;
  Config config;
  std::set<std::string> files_in_tree;
};

const SnapshotRef kSnapshot{"fuzz", std::string(40, 'a'), std::string(40, 'b'),
                            DirtyState::CleanExport};

void check_token(std::string_view text) {
  auto payload = decode_continuation_token(text);
  if (!payload) return;
  auto again = encode_continuation_token(*payload);
  if (!again || *again != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul != std::string_view::npos) check_token(input.substr(nul + 1));
  ReadResult<ContentRequest> request = read_content_request(input.substr(0, nul));
  if (!request) return 0;
  // Keep the work of one input small: the tree is tiny, the selectors few.
  if (request->selectors.size() > 16) request->selectors.resize(16);
  auto selection = select_content(tree.config, tree.root, *request, kSnapshot);
  if (!selection) return 0;
  uint64_t bytes = 0;
  for (const ContentItem& item : selection->items) {
    if (!tree.files_in_tree.contains(item.path)) std::abort();
    bytes += item.content.size();
  }
  if (bytes > request->max_bytes || selection->items.size() > request->max_items) std::abort();
  if (selection->continuation && selection->items.empty() && selection->omissions.empty())
    std::abort();
  return 0;
}
