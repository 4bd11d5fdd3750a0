#pragma once
// A small spec corpus in a temporary repository, compiled in memory.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compile/compiler.h"
#include "core/compile/shard_files.h"
#include "core/config/config.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {

class CorpusFixture {
 public:
  // specs/<dir>/spec.md with the frontmatter lines between the delimiters.
  void spec(const std::string& dir, const std::string& frontmatter, const std::string& body = "") {
    repo.write("specs/" + dir + "/spec.md", "---\n" + frontmatter + "---\n" + body);
  }
  // A spec with the five required keys and `extra` appended.
  void minimal(const std::string& id, const std::string& extra = "", const std::string& body = "") {
    spec(id, "id: " + id + "\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n" + extra,
         body);
  }

  CompiledCorpus compile() const {
    auto result = compile_corpus(repo.path(), config);
    EXPECT_TRUE(result.has_value()) << (result ? "" : format_command_error(result.error()));
    return result ? std::move(*result) : CompiledCorpus{};
  }

  // Compiles and writes the shards where a committed registry lies.
  CompiledCorpus commit_registry() const {
    CompiledCorpus compiled = compile();
    auto files = render_shard_files(compiled.shards);
    EXPECT_TRUE(files.has_value());
    if (files)
      for (const DerivedFile& file : *files)
        repo.write(".derived/spec-registry/by-spec/" + file.name, file.bytes);
    return compiled;
  }

  // "CODE message" for every violation, in production order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const Violation& v : compile().document.validation.violations)
      out.push_back(v.code + " " + v.message);
    return out;
  }
  // "CODE severity path" for every violation.
  std::vector<std::string> placements() const {
    std::vector<std::string> out;
    for (const Violation& v : compile().document.validation.violations)
      out.push_back(v.code + " " + std::string(severity_name(v.severity)) + " " +
                    v.path.value_or("-"));
    return out;
  }

  TempDir repo;
  Config config;
};

}  // namespace brackwell::testing
