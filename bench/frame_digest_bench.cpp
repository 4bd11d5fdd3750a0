// The frame digest over every regular file below a directory (each read,
// made an entry under its relative path, then the whole frame hashed),
// beside an in-process floor: the same files read and fed to one SHA-256.
// Medians of repeated runs; frame_digest_bench.sh adds `sha256sum`.
//
// Usage: frame_digest_bench ROOT [RUNS]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_support.h"
#include "core/support/frame_digest.h"
#include "core/support/hash.h"

namespace {

using namespace brackwell;
namespace fs = std::filesystem;

std::vector<fs::path> regular_files(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && !entry.is_symlink()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: frame_digest_bench ROOT [RUNS]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::vector<fs::path> files = regular_files(root);
  uint64_t bytes = 0;
  std::string digest;

  const double frame_ms = bench::median_ms(runs, [&] {
    FrameMap frame;
    for (const fs::path& file : files) {
      auto content = read_file_for_digest(file, "the bench");
      if (!content) std::abort();
      insert_frame_entry(frame, file.lexically_relative(root).generic_string(),
                         std::move(*content));
    }
    digest = compute_frame_digest(frame);
  });
  const double floor_ms = bench::median_ms(runs, [&] {
    Sha256 hasher;
    bytes = 0;
    for (const fs::path& file : files) {
      auto content = read_file_for_digest(file, "the bench");
      if (!content) std::abort();
      bytes += content->size();
      hasher.update(*content);
    }
    (void)hasher.finish_hex();
  });
  fmt::print("files {} bytes {} digest {}\n", files.size(), bytes, digest);
  fmt::print("ms frame {:.1f}\nms read-and-sha256 {:.1f}\nratio frame/floor {:.2f}\n", frame_ms,
             floor_ms, frame_ms / floor_ms);
  return 0;
}
