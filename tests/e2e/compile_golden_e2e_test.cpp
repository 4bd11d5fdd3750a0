// The registry that `compile` writes for two generated corpora, held to a
// digest taken from an earlier build: any change of a shard's bytes, however
// small, shows here. After a deliberate change of the shard format, print
// the new digests with BRACKWELL_PRINT_GOLDEN=1 and update the table.

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/hash.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

// Name, size and bytes of every shard file, in name order.
std::string registry_digest(const TempDir& repo) {
  const fs::path dir = repo.path() / ".derived/spec-registry/by-spec";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  Sha256 hasher;
  for (const std::string& name : names) {
    const std::string bytes = repo.read(".derived/spec-registry/by-spec/" + name);
    hasher.update(fmt::format("{}\n{}\n", name, bytes.size()));
    hasher.update(bytes);
  }
  return hasher.finish_hex();
}

// Some specs get CRLF line ends and some a byte-order mark, so that the
// normalisation under the digests is held too.
void vary_line_ends(const TempDir& repo) {
  std::vector<fs::path> specs;
  for (const auto& entry : fs::directory_iterator(repo.path() / "specs"))
    specs.push_back(entry.path() / "spec.md");
  std::sort(specs.begin(), specs.end());
  for (size_t i = 0; i < specs.size(); ++i) {
    if (i % 7 != 0 && i % 11 != 0) continue;
    const std::string relative = fs::relative(specs[i], repo.path()).generic_string();
    std::string text = repo.read(relative);
    if (i % 7 == 0) {
      std::string crlf;
      for (char c : text) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
      }
      text = std::move(crlf);
    }
    if (i % 11 == 0) text = "\xEF\xBB\xBF" + text;
    repo.write(relative, text);
  }
}

struct GoldenCase {
  const char* generator_args;
  const char* digest;
};

TEST(CompileGoldenE2E, GeneratedCorporaGiveTheRegistryOfTheEarlierBuild) {
  static constexpr GoldenCase kCases[] = {
      {"--count 999", "248015a6d44fbd61a7d9f10667a6bbbb558bfb094a191414f6364558f490ac3b"},
      {"--count 654 --rules 11-21",
       "d176b135dee8cdd4bb4f9b20b72525470b94e9b60573ff2a31ce8363d94caa6d"},
  };
  const fs::path generator = source_dir() / "bench/gen_corpus.py";
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(c.generator_args);
    TempDir repo;
    const std::string command = fmt::format("python3 '{}' --out '{}' {}", generator.string(),
                                            repo.path().string(), c.generator_args);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    vary_line_ends(repo);
    CliOutput compiled = run_in_repo(repo, {"compile"});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    const std::string digest = registry_digest(repo);
    if (std::getenv("BRACKWELL_PRINT_GOLDEN"))
      std::printf("%s: %s\n", c.generator_args, digest.c_str());
    EXPECT_EQ(digest, c.digest);
    CliOutput checked = run_in_repo(repo, {"compile", "--check"});
    EXPECT_EQ(checked.status, 0) << checked.err;
  }
}

}  // namespace
}  // namespace brackwell::testing
