/*
 * Reads spec files from a temporary specs directory and checks which specs are returned, in what
 * order, and who owns each unit they claim. write_spec puts a file on disk, read_corpus parses the
 * directory, and claims_of prints a spec's claims as strings that carry the relation, the unit and
 * an ownership mark. Ownership depends on the whole corpus, since a later spec can take a unit
 * from an earlier one, so all specs must be written before the corpus is read.
 */
#include <gtest/gtest.h>

#include "core/index/spec_corpus.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// Directory and id are separate arguments so that they can disagree. The extra text must end in a
// newline, because the closing dashes follow it directly.
void write_spec(const TempDir& repo, const std::string& dir, const std::string& id,
                const std::string& extra = "", const std::string& status = "approved") {
  repo.write("specs/" + dir + "/spec.md", "---\nid: " + id + "\ntitle: T\nstatus: " + status +
                                              "\ncreated: 2026-01-01\nsummary: s\n" + extra +
                                              "---\n# T\n");
}

std::vector<CorpusSpec> read_corpus(const TempDir& repo) {
  auto corpus = read_spec_corpus(Config{}, repo.path());
  EXPECT_TRUE(corpus) << (corpus ? "" : format_command_error(corpus.error()));
  return corpus ? *corpus : std::vector<CorpusSpec>{};
}

// read() and ids() go through read_corpus, which makes its own default Config. Changing the config
// member affects just the test that passes it on itself.
class SpecCorpus : public ::testing::Test {
 protected:
  TempDir repo;
  Config config;

  void spec(const std::string& dir, const std::string& id, const std::string& extra = "",
            const std::string& status = "approved") {
    write_spec(repo, dir, id, extra, status);
  }
  std::vector<CorpusSpec> read() const { return read_corpus(repo); }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const CorpusSpec& s : read()) out.push_back(s.id);
    return out;
  }
};

// "source:unit-key:owner|-" per claim.
std::vector<std::string> claims_of(const CorpusSpec& spec) {
  std::vector<std::string> out;
  for (const UnitClaim& c : spec.claims)
    out.push_back(std::string(name_of(c.source_field)) + ":" + format_unit_ref(c.unit) +
                  (c.unit.planned ? " planned" : "") + (c.ownership ? ":owner" : ":-"));
  return out;
}

TEST_F(SpecCorpus, OnlyParsableSpecsInEntryNameOrder) {
  repo.write("specs/README.md", "not a spec");
  repo.write("specs/notes/other.md", "no spec.md here");
  // A plain file and a directory without spec.md are passed over without an error, so the result
  // is an empty list and not a failure.
  EXPECT_TRUE(ids().empty());

  spec("010-b", "010-b");
  spec("002-a", "002-a");
  spec(".hidden", "001-dot");
  spec("003-twin", "002-a");  // the frontmatter id counts, not the directory
  repo.write("specs/004-nosummary/spec.md",
             "---\nid: 004-nosummary\ntitle: T\nstatus: draft\ncreated: 2026-01-01\n---\n");
  repo.write("specs/005-binary/spec.md", "---\nid: \xff\n---\n");
  // Entries sort by directory name, and a dot sorts before digits, so .hidden comes first. Both
  // specs with id 002-a are kept. The spec without a summary and the one whose bytes are not UTF-8
  // are dropped while the rest are still read.
  EXPECT_EQ(ids(), (std::vector<std::string>{"001-dot", "002-a", "002-a", "010-b"}));
}

TEST_F(SpecCorpus, AMissingSpecsDirectoryIsTheOnlyFailure) {
  auto corpus = read_spec_corpus(config, repo.path());
  ASSERT_FALSE(corpus);
  EXPECT_EQ(corpus.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(
      format_command_error(corpus.error())
          .starts_with("io error: cannot read specs dir " + (repo.path() / "specs").string()))
      << format_command_error(corpus.error());
}

TEST_F(SpecCorpus, ClaimsInRelationOrderWithTheirOwnership) {
  // The relations are written in the reverse of most of the expected order, which shows that
  // claims follow a fixed order of relations and not that of the file. A supersession claims its
  // unit just when its scope is partial, so full.rs is absent. The constrains entry with nothing
  // but target specs adds no claim, and the paths list adds one claim per path.
  spec("001-a", "001-a",
       "references:\n  - unit: r.rs\nsupersedes:\n  - 009-gone\n  - spec: 008-x\n    scope: full\n"
       "    unit: full.rs\n  - spec: 007-y\n    scope: partial\n    unit: p.rs\n"
       "constrains:\n  - unit: c.rs\n  - target_specs: [002-b]\nco_authority:\n  - unit: co.rs\n"
       "    with_specs: [002-b]\nrefines:\n  - aspect: x\n    unit: {kind: crate, id: core}\n"
       "extends:\n  - spec: 002-b\n    unit: {kind: directory, path: src}\n  - spec: 002-b\n"
       "    paths: [e1.rs, e2.rs]\nestablishes:\n  - a.rs\n  - {kind: symbol, id: a::B, planned: "
       "true}\n");
  const auto corpus = read();
  ASSERT_EQ(corpus.size(), 1u);
  EXPECT_EQ(claims_of(corpus[0]), (std::vector<std::string>{
                                      "establishes:file:a.rs:owner",
                                      "establishes:symbol:a::B planned:owner",
                                      "extends:directory:src:owner",
                                      "extends:file:e1.rs:owner",
                                      "extends:file:e2.rs:owner",
                                      "refines:crate:core:owner",
                                      "co_authority:file:co.rs:owner",
                                      "constrains:file:c.rs:owner",
                                      "references:file:r.rs:-",
                                      "supersedes:file:p.rs:owner",
                                  }));
}

TEST_F(SpecCorpus, PartialSupersessionMovesOwnership) {
  // The target is given by ordinal, so it must match a single spec before anything is taken. Where
  // the twin is written as well, 010 fits two specs and the old owner keeps src/a.rs.
  const std::string takes =
      "supersedes:\n  - spec: '010'\n    scope: partial\n    unit: src/a.rs\n";
  struct Case {
    std::string name;
    std::string new_status;
    std::string old_claims;
    bool twin_ordinal;
    // The claims of 010-old after the read. A claim that lost its unit stays in the list with its
    // mark changed from owner to a dash, as src/a.rs does in the first case while src/b.rs is
    // untouched.
    std::vector<std::string> old_after;
  };
  const Case cases[] = {
      {"an approved spec takes the unit",
       "approved",
       "establishes: [src/a.rs, src/b.rs]\n",
       false,
       {"establishes:file:src/a.rs:-", "establishes:file:src/b.rs:owner"}},
      {"a draft takes it too",
       "draft",
       "extends:\n  - spec: x\n    unit: src/a.rs\n",
       false,
       {"extends:file:src/a.rs:-"}},
      {"a superseded spec takes nothing",
       "superseded",
       "establishes: [src/a.rs]\n",
       false,
       {"establishes:file:src/a.rs:owner"}},
      {"an ambiguous ordinal takes nothing",
       "approved",
       "establishes: [src/a.rs]\n",
       true,
       {"establishes:file:src/a.rs:owner"}},
      {"a planned unit is another unit",
       "approved",
       "establishes:\n  - {kind: file, path: src/a.rs, planned: true}\n",
       false,
       {"establishes:file:src/a.rs planned:owner"}},
      {"references stay without ownership",
       "approved",
       "references:\n  - unit: src/a.rs\n",
       false,
       {"references:file:src/a.rs:-"}},
  };
  for (const Case& c : cases) {
    // Each case needs its own directory, since a 010-twin left by one case would make the ordinal
    // ambiguous in the next.
    TempDir fresh;
    write_spec(fresh, "010-old", "010-old", c.old_claims);
    if (c.twin_ordinal) write_spec(fresh, "010-twin", "010-twin");
    write_spec(fresh, "020-new", "020-new", takes, c.new_status);
    const auto corpus = read_corpus(fresh);
    ASSERT_FALSE(corpus.empty()) << c.name;
    // Specs come back in directory order, so 010-old is at the front and 020-new at the back even
    // with the twin between them. The new spec owns its unit in all cases, including those where
    // the old spec keeps its own.
    EXPECT_EQ(claims_of(corpus.front()), c.old_after) << c.name;
    EXPECT_EQ(claims_of(corpus.back()),
              (std::vector<std::string>{"supersedes:file:src/a.rs:owner"}))
        << c.name;
  }
}

TEST_F(SpecCorpus, LifecycleAndReferencesAsWritten) {
  // None of the named specs exists here, and the references still come back unchanged. A retired
  // spec is read like others.
  spec("001-a", "001-a", "implementation: complete\ndepends_on: ['002']\namends: [002-b, '9']\n",
       "retired");
  const auto corpus = read();
  ASSERT_EQ(corpus.size(), 1u);
  EXPECT_EQ(corpus[0].status, Status::Retired);
  EXPECT_EQ(corpus[0].implementation, Implementation::Complete);
  EXPECT_EQ(corpus[0].depends_on, std::vector<std::string>{"002"});
  EXPECT_EQ(corpus[0].amends, (std::vector<std::string>{"002-b", "9"}));
}

}  // namespace
}  // namespace brackwell
