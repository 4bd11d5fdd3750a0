/*
 * Runs compile_corpus on small spec trees written through CorpusFixture and checks the shards, the
 * registry document and its rendered text. Each test lays out files under the fixture's
 * repository, adjusts corpus.config if needed, compiles, then reads the result. Bad trees end in
 * one of two ways: an unreadable tree or a refused link gives an error and no corpus, while a
 * malformed spec leaves a violation in a corpus that still compiles. Several expected hashes are
 * rebuilt with digest_corpus_files, so the tests also pin which label and which bytes go into each
 * digest.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/records/shard.h"
#include "core/support/hash.h"
#include "core/support/json_write.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
namespace fs = std::filesystem;

// Frontmatter only, without the '---' fences. The id matches the directory 001-a, so specs built
// from it belong under that name.
const char* const kMinimal =
    "id: 001-a\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n";

// An existing but empty specs directory is a valid corpus that passes. A missing one is an Io
// error, as ReadFailures checks.
TEST(Compiler, EmptySpecsDirectory) {
  CorpusFixture corpus;
  fs::create_directories(corpus.repo.path() / "specs");
  CompiledCorpus compiled = corpus.compile();
  EXPECT_TRUE(compiled.shards.empty());
  EXPECT_TRUE(compiled.document.specs.empty());
  EXPECT_TRUE(compiled.passed);
  EXPECT_TRUE(compiled.document.validation.violations.empty());
  // No shard feeds the content hash here, so it equals the hash of zero bytes.
  EXPECT_EQ(compiled.document.build.content_hash, sha256_hex(""));
  EXPECT_EQ(compiled.document.build.compiler_id, "brackwell");
  EXPECT_EQ(compiled.document.build.compiler_version, "0.30.0");
  EXPECT_EQ(compiled.document.build.input_root, ".");
}

TEST(Compiler, ReadFailures) {
  CorpusFixture corpus;
  // Nothing has created specs yet. Only the start of the message is compared, so the text after
  // the path may vary.
  auto missing = compile_corpus(corpus.repo.path(), corpus.config);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(missing.error().message().starts_with(
      "cannot read specs dir " + (corpus.repo.path() / "specs").string() + ": "));

  // The byte 0xFF cannot occur in UTF-8. Such a file stops the whole compile with an Io error
  // instead of becoming a violation of that one spec.
  corpus.repo.write("specs/001-a/spec.md", std::string("---\nid: \xff\n---\n"));
  auto bad = compile_corpus(corpus.repo.path(), corpus.config);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(bad.error().message().starts_with(
      "read " + (corpus.repo.path() / "specs/001-a/spec.md").string() + ": "));
}

TEST(Compiler, LinkGuardRefusalComesFirst) {
  CorpusFixture corpus;
  testing::TempDir outside;
  corpus.minimal("001-a");
  // The link sits at the repository root, outside specs, and points at another temporary
  // directory. The only spec comes from minimal(), so the refusal is owed to the link and not to
  // the spec.
  fs::create_symlink(outside.path(), corpus.repo.path() / "ext");
  auto result = compile_corpus(corpus.repo.path(), corpus.config);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::Refused);
}

// Separates entries that are passed over silently from specs that are reported. A plain file in
// specs, a directory without spec.md and a spec.md that is itself a directory give no violation; a
// spec.md that lacks an opening or closing fence gives V-002.
TEST(Compiler, SkippedEntriesAndMalformedFrontmatter) {
  CorpusFixture corpus;
  corpus.repo.write("specs/README.md", "x");
  fs::create_directories(corpus.repo.path() / "specs/002-empty");
  fs::create_directories(corpus.repo.path() / "specs/003-dir/spec.md");
  corpus.repo.write("specs/004-bad/spec.md", "no frontmatter\n");
  corpus.repo.write("specs/005-open/spec.md", "---\nid: 005-open\n");
  corpus.spec("001-a", kMinimal, "# Intro\n");
  CompiledCorpus compiled = corpus.compile();
  // The exact list matters: an extra entry would mean that one of the three skipped entries had
  // been reported.
  EXPECT_EQ(corpus.placements(), (std::vector<std::string>{"V-002 error specs/004-bad/spec.md",
                                                           "V-002 error specs/005-open/spec.md"}));
  EXPECT_EQ(corpus.messages()[0],
            "V-002 malformed frontmatter: spec.md must begin with a YAML frontmatter block "
            "delimited by '---'");
  EXPECT_EQ(corpus.messages()[1],
            "V-002 malformed frontmatter: unterminated frontmatter block (missing closing '---')");
  // A malformed spec yields no shard, so 001-a is the only one. The V-002 entries stay out of its
  // local violations, yet they still make the whole corpus fail.
  ASSERT_EQ(compiled.shards.size(), 1u);
  EXPECT_TRUE(compiled.shards[0].local_violations.empty());
  EXPECT_FALSE(compiled.passed);
}

TEST(Compiler, MinimalRecordAndShard) {
  CorpusFixture corpus;
  // The text is assembled by hand because its exact bytes are needed again below for the expected
  // shard hash.
  const std::string text = std::string("---\n") + kMinimal + "---\n# Intro\n\nHello\n## Intro\n";
  corpus.repo.write("specs/001-a/spec.md", text);
  CompiledCorpus compiled = corpus.compile();
  ASSERT_EQ(compiled.shards.size(), 1u);
  const RegistrySpecShard& shard = compiled.shards[0];
  EXPECT_EQ(shard.spec_version, "1.10.0");
  // The path is hashed together with the text, so the same spec at another path gets another shard
  // hash.
  EXPECT_EQ(shard.shard_hash, digest_corpus_files({{"specs/001-a/spec.md", text}}));
  EXPECT_EQ(shard.record.spec_path, "specs/001-a/spec.md");
  EXPECT_EQ(shard.record.section_headings, (std::vector<std::string>{"Intro", "Intro"}));
  // The level-1 section holds its level-2 subsection; the repeated anchor
  // keeps the first section.
  ASSERT_EQ(shard.record.section_digests.size(), 1u);
  // The key is the lower-case anchor, while section_headings keeps the heading as written. The
  // digest label is the spec path followed by '#' and the anchor.
  EXPECT_EQ(shard.record.section_digests.at("intro"),
            digest_corpus_files({{"specs/001-a/spec.md#intro", "# Intro\n\nHello\n## Intro\n"}}));
  // Hashing has two levels: the corpus hash covers pairs of 'spec:' plus id and shard hash, not
  // the files themselves. A change in a file reaches it through the shard hash.
  EXPECT_EQ(compiled.document.build.content_hash,
            digest_corpus_files({{"spec:001-a", shard.shard_hash}}));
  EXPECT_TRUE(compiled.document_text.ends_with("}\n"));
}

TEST(Compiler, LineEndingsDoNotChangeTheShardHash) {
  CorpusFixture lf;
  CorpusFixture crlf;
  lf.repo.write("specs/001-a/spec.md", std::string("---\n") + kMinimal + "---\n# A\n");
  // The first three bytes are the UTF-8 byte-order mark. With it and the CRLF endings this file
  // differs in bytes from the LF one, so equal hashes require both to be normalized before
  // hashing.
  std::string windows = "\xEF\xBB\xBF---\r\n";
  for (char c : std::string(kMinimal))
    windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  windows += "---\r\n# A\r\n";
  crlf.repo.write("specs/001-a/spec.md", windows);
  CompiledCorpus a = lf.compile();
  CompiledCorpus b = crlf.compile();
  ASSERT_EQ(a.shards.size(), 1u);
  ASSERT_EQ(b.shards.size(), 1u);
  EXPECT_EQ(a.shards[0].shard_hash, b.shards[0].shard_hash);
  EXPECT_EQ(a.document.build.content_hash, b.document.build.content_hash);

  // Moves the unchanged spec to docs/specs/001-a. The steps depend on their order: the first
  // rename turns specs into docs, and docs/specs must exist before 001-a can be moved into it. The
  // result held in a was compiled earlier and still describes the old path.
  lf.config.layout.specs_dir = "docs/specs";
  fs::rename(lf.repo.path() / "specs", lf.repo.path() / "docs");
  fs::create_directories(lf.repo.path() / "docs/specs");
  fs::rename(lf.repo.path() / "docs/001-a", lf.repo.path() / "docs/specs/001-a");
  CompiledCorpus moved = lf.compile();
  ASSERT_EQ(moved.shards.size(), 1u);
  // Only the path changed, so the different hash shows that the path counts.
  EXPECT_NE(moved.shards[0].shard_hash, a.shards[0].shard_hash);
}

// One thread reads every spec through the same buffers, longest first here:
// each spec still compiles to the shard it gets in a corpus of its own.
TEST(Compiler, EachSpecCompilesAsIfAlone) {
  // Much longer than the specs that follow. If a reused buffer kept its old length or content, the
  // 'x' run or the Tail heading would turn up in a later, shorter spec.
  const std::string long_body = "# Long\n\n" + std::string(70000, 'x') + "\n\n## Tail\nend\n";
  struct Spec {
    std::string dir;
    std::string extra;
    std::string body;
  };
  // Ordinary specs alternate with ones that have an owner of the wrong type, an unclosed YAML
  // list, CRLF endings or an empty body, so state left behind by a failed parse would show up in
  // the next spec too.
  const Spec specs[] = {
      {"001-long", "authors: [a, b, c]\nowner: team-long\nextra: [p, q]\n", long_body},
      {"002-broken", "owner: [nope]\n", "# B\n"},
      {"003-short", "", "# S\n"},
      {"004-bad-yaml", "x: [1\n", ""},
      {"005-crlf", "kind: k\r\n", "# C\r\n\r\n## D\r\n"},
      {"006-tiny", "", ""},
  };
  CorpusFixture all;
  all.config.frontmatter.extra_known_keys = {"extra"};
  for (const Spec& spec : specs) all.minimal(spec.dir, spec.extra, spec.body);
  // A single worker forces all six specs through one thread. With more workers they could be
  // spread out and leftover state might go unseen.
  auto together = compile_corpus(all.repo.path(), all.config, {.workers = 1});
  ASSERT_TRUE(together);
  for (const Spec& spec : specs) {
    CorpusFixture alone;
    // Both compiles need the same config; otherwise 'extra' would be a known key in one and not in
    // the other.
    alone.config = all.config;
    alone.minimal(spec.dir, spec.extra, spec.body);
    auto single = compile_corpus(alone.repo.path(), alone.config, {.workers = 1});
    ASSERT_TRUE(single);
    std::vector<std::string> found;
    for (const Violation& v : single->document.validation.violations) found.push_back(v.message);
    // Shards are looked up by id, which works because each spec's id is its directory name.
    auto shard = std::find_if(together->shards.begin(), together->shards.end(),
                              [&](const RegistrySpecShard& s) { return s.record.id == spec.dir; });
    // A spec that yields no shard alone must not yield one in the joint corpus either.
    if (single->shards.empty()) {
      EXPECT_EQ(shard, together->shards.end()) << spec.dir;
    } else {
      ASSERT_NE(shard, together->shards.end()) << spec.dir;
      EXPECT_EQ(*shard, single->shards[0]) << spec.dir;
    }
    // Checks containment and not equality, because the joint document also holds the messages of
    // the other specs.
    for (const std::string& message : found)
      EXPECT_TRUE(std::any_of(together->document.validation.violations.begin(),
                              together->document.validation.violations.end(),
                              [&](const Violation& v) { return v.message == message; }))
          << message;
  }
}

// An ordinal is expanded only when exactly one spec carries it: '001' becomes 001-a, '002' stays
// because 002-b and 002-c both match, and '009' stays because nothing does. Full ids pass through,
// and the repeated 001-a is kept. The YAML quotes keep the ordinals strings.
TEST(Compiler, BareOrdinalReferencesBecomeFullIds) {
  CorpusFixture corpus;
  corpus.minimal("001-a");
  corpus.minimal("002-b");
  corpus.minimal("002-c");
  corpus.minimal("003-d",
                 "depends_on: ['001', '002', '009', 001-a]\nsupersedes: ['001', {spec: "
                 "'001', scope: partial}]\n");
  CompiledCorpus compiled = corpus.compile();
  ASSERT_EQ(compiled.shards.size(), 4u);
  const SpecRecord& record = compiled.shards[3].record;
  EXPECT_EQ(record.depends_on, (std::vector<std::string>{"001-a", "002", "009", "001-a"}));
  // Both forms of a supersedes entry, the plain string and the mapping with a spec key, are
  // expanded alike.
  ASSERT_EQ(record.supersedes.size(), 2u);
  EXPECT_EQ(record.supersedes[0].spec(), "001-a");
  EXPECT_EQ(record.supersedes[1].spec(), "001-a");
}

// Directory order and id order are opposed on purpose: a-dir holds 002-x and b-dir holds 001-x.
// Specs and shards both follow the id, so a-dir ends up second.
TEST(Compiler, RecordsSortedByIdStably) {
  CorpusFixture corpus;
  corpus.spec("a-dir", "id: 002-x\ntitle: T\nstatus: draft\ncreated: c\nsummary: S\n");
  corpus.spec("b-dir", "id: 001-x\ntitle: T\nstatus: draft\ncreated: c\nsummary: S\n");
  CompiledCorpus compiled = corpus.compile();
  ASSERT_EQ(compiled.document.specs.size(), 2u);
  EXPECT_EQ(compiled.document.specs[0].id, "001-x");
  EXPECT_EQ(compiled.shards[1].record.spec_path, "specs/a-dir/spec.md");
  // V-001 stays with the shard of its spec path.
  EXPECT_EQ(compiled.shards[1].local_violations.size(), 1u);
}

TEST(Compiler, TwoRunsGiveIdenticalBytes) {
  CorpusFixture corpus;
  corpus.config.frontmatter.extra_known_keys = {"free"};
  // '002' has one match here, so reference expansion takes part in the output whose bytes are
  // compared.
  corpus.minimal("001-a", "depends_on: ['002']\n", "# A\n## B\n");
  corpus.minimal("002-b", "extra_key: [x, y]\n");
  EXPECT_EQ(corpus.compile().document_text, corpus.compile().document_text);
}

// The document text is put together record by record; it must be the bytes of
// the whole document rendered as one tree.
TEST(Compiler, DocumentTextIsTheWholeTreeRendered) {
  // Three corpora cover different shapes of the document: the demo with its own loaded config, a
  // small one with violations, and one with no specs at all.
  const fs::path demo = testing::source_dir() / "examples/demo";
  auto config = load_repo_config(demo);
  ASSERT_TRUE(config.has_value());
  auto compiled = compile_corpus(demo, *config);
  ASSERT_TRUE(compiled.has_value());
  // Without records the comparison would say nothing about joining them, so an empty demo stops
  // the test here.
  ASSERT_FALSE(compiled->document.specs.empty());
  EXPECT_EQ(compiled->document_text,
            render_pretty_json(serialize_registry_document(compiled->document)).value());

  CorpusFixture corpus;
  corpus.config.frontmatter.extra_known_keys = {"free"};
  // The YAML escapes decode to an accented letter and a newline inside a nested value, so both
  // ways of rendering have to write the same JSON for them.
  corpus.minimal("001-a", "depends_on: [\"002\"]\nfree: {\"nested\": [1, \"caf\\u00e9\\n\"]}\n",
                 "# T\n\n## One\n");
  corpus.minimal("002-b", "extends: [9]\n");
  corpus.spec("003-c", "id: 003-c\n");
  CompiledCorpus small = corpus.compile();
  // Makes sure the violations part of the text is not empty when the two renderings are compared.
  ASSERT_FALSE(small.document.validation.violations.empty());
  EXPECT_EQ(small.document_text,
            render_pretty_json(serialize_registry_document(small.document)).value());

  CorpusFixture empty;
  fs::create_directories(empty.repo.path() / "specs");
  CompiledCorpus none = empty.compile();
  EXPECT_EQ(none.document_text,
            render_pretty_json(serialize_registry_document(none.document)).value());
}

}  // namespace
}  // namespace brackwell
