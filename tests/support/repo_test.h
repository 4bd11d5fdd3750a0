#pragma once
// A test that runs the binary on one fresh git repository, with the spec
// text the index tests write into it.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace brackwell::testing {

using Files = std::map<std::string, std::string>;

// A spec.md with the required frontmatter, the given declaration lines and
// one section.
inline std::string index_spec(const std::string& id, const std::string& declarations,
                              const std::string& status = "approved") {
  return "---\nid: " + id + "\ntitle: T\nstatus: " + status +
         "\ncreated: 2026-01-01\nsummary: s\n" + declarations + "---\n# T\n\n## Scope\n\nText.\n";
}

class RepoTest : public ::testing::Test {
 protected:
  GitRepo repo;
  void write(const Files& files) const {
    for (const auto& [path, content] : files) repo.write(path, content);
  }
  // The binary with `--repo` set to the repository.
  CliOutput run(std::vector<std::string> args) const { return run_in_repo(repo, std::move(args)); }
};

}  // namespace brackwell::testing
