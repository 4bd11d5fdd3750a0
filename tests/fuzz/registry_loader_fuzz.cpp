// The registry loader over committed shard files of arbitrary bytes. The
// input is up to four shard texts separated by NUL bytes; a leading byte
// 'L' makes the first shard a link to a file outside the repository. The
// load must fail with an io, schema or refused error, never read through the
// link, and what it loads is sorted by id and passes exactly when no
// violation is an error. Each record loaded is written as a shard again and
// read back with the same section digests and headings, each digest's text
// byte for byte whatever form it was held in.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/compile/loader.h"
#include "core/records/shard.h"

namespace {

namespace fs = std::filesystem;
using namespace brackwell;

struct Tree {
  Tree() {
    char pattern[] = "/tmp/brackwell-fuzz-registry-XXXXXX";
    base = ::mkdtemp(pattern);
    root = base / "repo";
    shards = root / ".derived/spec-registry/by-spec";
    fs::create_directories(shards);
  }
  ~Tree() { fs::remove_all(base); }
  fs::path base, root, shards;
  Config config;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool wants_link = input.starts_with('L');
  if (wants_link) input.remove_prefix(1);
  bool link = false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tree.shards, ec)) fs::remove(entry.path(), ec);
  for (int i = 0; i < 4 && !input.empty(); ++i) {
    size_t nul = input.find('\0');
    std::string_view text = input.substr(0, nul);
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    const fs::path shard = tree.shards / ("00" + std::to_string(i) + "-s.json");
    link = link || (wants_link && i == 0);
    const fs::path written = link && i == 0 ? tree.base / "outside.json" : shard;
    std::ofstream(written, std::ios::binary | std::ios::trunc) << text;
    if (written != shard) fs::create_symlink(written, shard);
  }
  auto loaded = load_registry(tree.config, tree.root, 1);
  if (!loaded) {
    const ErrorKind kind = loaded.error().kind();
    if (kind != ErrorKind::Io && kind != ErrorKind::Schema && kind != ErrorKind::Refused)
      std::abort();
    if (link && kind != ErrorKind::Refused) std::abort();
    return 0;
  }
  if (link) std::abort();
  const auto& specs = loaded->specs;
  for (size_t i = 1; i < specs.size(); ++i)
    if (specs[i].id < specs[i - 1].id) std::abort();
  bool error = false;
  for (const Violation& v : loaded->validation.violations) error |= v.severity == Severity::Error;
  if (loaded->validation.passed == error) std::abort();
  for (const SpecRecord& record : specs) {
    RegistrySpecShard shard;
    shard.spec_version = std::string(kRegistrySpecVersion);
    shard.record = record;
    auto bytes = render_registry_spec_shard(shard);
    if (!bytes) continue;
    auto again = read_registry_spec_shard(*bytes);
    if (!again || again->record.section_digests != record.section_digests ||
        again->record.section_headings != record.section_headings)
      std::abort();
    for (const auto& [anchor, digest] : record.section_digests)
      if (again->record.section_digests.at(anchor).str() != digest.str()) std::abort();
  }
  return 0;
}
