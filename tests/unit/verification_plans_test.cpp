// The declared acceptance of a spec: its verification section, the fenced
// blocks in it, and the redirects by which one spec takes over another's.

#include <gtest/gtest.h>

#include "core/gates/verification_blocks.h"
#include "core/gates/verification_plans.h"
#include "core/support/json_write.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// A heading counts with exactly two hashes, at least one space, an optional run of digits with a
// dot, and then the bare word in this exact case. So `## 12.  Verification` passes, while `## 1.2.
// Verification` fails on its second number and `## . Verification` on its missing one. Trailing
// spaces are allowed, trailing words are not.
TEST(VerificationHeading, Forms) {
  struct Case {
    const char* line;
    bool heading;
  };
  const Case cases[] = {
      {"## Verification", true},
      {"##   Verification  ", true},
      {"## 7. Verification", true},
      {"## 12.  Verification", true},
      {"## verification", false},
      {"## 1.2. Verification", false},
      {"## . Verification", false},
      {"## A. Verification", false},
      {"## Verification and tests", false},
      {"### Verification", false},
      {"##Verification", false},
      {"# Verification", false},
      {"## ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_verification_heading(c.line), c.heading) << c.line;
}

// Puts the body behind frontmatter, a title and an intro, so the collector has to find the heading
// before it reads a fence. The body brings its own line feeds, which lets a case end without one.
std::string section(const std::string& body) {
  return "---\nid: x\n---\n# T\n\nintro\n\n## Verification\n\n" + body;
}

// Each case pins both halves of a plan: the commands to run, and the tags of blocks that were
// passed over.
TEST(VerifyBlocks, CommandsAndSkippedBlocks) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> commands;
    // One entry per distinct tag with its count, in byte order rather than text order:
    // `Verify:CLI` comes before `verify:cli extra` although it appears second. A block without a
    // tag adds no entry.
    std::vector<SkippedBlock> skipped;
  };
  // Any line starting with three backticks toggles a block, whatever follows them. In "any fence
  // closes", the bash line closes the first block, `two` falls outside, and the next fence opens a
  // new one, giving `one` and `three` and no skipped bash. With four backticks the first three are
  // the fence, so the fourth becomes part of the tag and the block is skipped.
  const std::vector<Case> cases = {
      {"no section", "# T\n\n## Scope\n\n```verify:cli\nmake\n```\n", {}, {}},
      {"bash only", section("```bash\nls\n```\n```  bash  \nls\n```\n"), {}, {{"bash", 2}}},
      {"untagged block", section("```\nnot a command\n```\n"), {}, {}},
      {"trimmed, blank and comment lines",
       section("```verify:cli\n   cargo test   \n\n  # note\n#x\necho ok\n```\n"),
       {"cargo test", "echo ok"},
       {}},
      {"any fence closes",
       section("```verify:cli\none\n```bash\ntwo\n```verify:cli\nthree\n```\n"),
       {"one", "three"},
       {}},
      {"tag with words or other case",
       section("```verify:cli extra\na\n```\n```Verify:CLI\nb\n```\n"),
       {},
       {{"Verify:CLI", 1}, {"verify:cli extra", 1}}},
      {"four backticks", section("````verify:cli\na\n````\n"), {}, {{"`verify:cli", 1}}},
      {"level-two heading inside a block ends the section",
       section("```verify:cli\na\n## Next\nb\n```\n"),
       {"a"},
       {}},
      {"other levels do not", section("# One\n### Three\n```verify:cli\na\n```\n"), {"a"}, {}},
      {"open block at the end", section("```verify:cli\na\nb"), {"a", "b"}, {}},
      {"second section ignored",
       section("```verify:cli\na\n```\n## Next\n## Verification\n```verify:cli\nb\n```\n"),
       {"a"},
       {}},
      {"repeated heading inside the section",
       section("```verify:cli\na\n```\n## 2. Verification\n```verify:cli\nb\n```\n"),
       {"a", "b"},
       {}},
      {"tildes are no fence", section("~~~verify:cli\na\n~~~\n"), {}, {}},
      // The word elsewhere before the heading, and the heading's edges.
      {"the word before the heading",
       "Verification first.\n### Verification\n##Verification\n## Verifications\n"
       "```verify:cli\nno\n```\n## Verification\n```verify:cli\nyes\n```\n",
       {"yes"},
       {}},
      {"the heading first", "## Verification\n```verify:cli\na\n```\n", {"a"}, {}},
      {"the heading last, no line feed", "# T\n## Verification", {}, {}},
      {"a carriage return without a line feed",
       "# T\n## Verification\r", {}, {}},
      {"a carriage return and line feed", "## Verification\r\n```verify:cli\na\n```", {"a"}, {}},
      {"the word inside a block before it",
       "```\n## Verification\n```\n```verify:cli\na\n```\n## Next\n", {}, {}},
  };
  // The case name is streamed into the checks because they don't stop the loop, so several rows
  // can fail in one run.
  for (const Case& c : cases) {
    VerificationPlan plan = collect_verify_blocks("049-x", c.text);
    EXPECT_EQ(plan.spec_id, "049-x");
    EXPECT_EQ(plan.commands, c.commands) << c.name;
    EXPECT_EQ(plan.skipped, c.skipped) << c.name;
    // Reading one text can't tell whether another spec takes it over, so the redirect stays unset
    // here. It is filled in where all specs are known, as in collect_spec_plan.
    EXPECT_FALSE(plan.acceptance_from);
  }
}

TEST(VerifyBlocks, CarriageReturnsChangeNothing) {
  std::string text = section("```verify:cli\n  make check  \n```\n```sh\nx\n```\n");
  std::string crlf;
  // Builds a twin of the text in which each line feed has a carriage return before it.
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // Whole plans are compared, so a carriage return left on the skipped `sh` tag would fail here
  // just as one left on a command would.
  EXPECT_EQ(collect_verify_blocks("a", crlf), collect_verify_blocks("a", text));
  // Pins the actual command as well, since two empty plans would also be equal.
  EXPECT_EQ(collect_verify_blocks("a", crlf).commands, std::vector<std::string>{"make check"});
}

// Keys are written in alphabetical order, and an unset redirect leaves its key out instead of
// writing null.
TEST(VerifyBlocks, PlanJson) {
  VerificationPlan plan{"049-x", {"make"}, {{"bash", 2}}, std::nullopt};
  // The full string is compared, which also proves that `acceptanceFrom` is absent.
  EXPECT_EQ(*render_compact_json(verification_plan_to_json(plan)),
            R"({"commands":["make"],"skipped":[{"count":2,"tag":"bash"}],"specId":"049-x"})");
  plan.acceptance_from = "050-y";
  EXPECT_EQ(verification_plan_to_json(plan)["acceptanceFrom"], "050-y");
}

// The section runs from its heading up to the next level-two heading or the end of the text. What
// remains is rewritten line by line, so carriage returns go and the last line gains a line feed,
// but an empty text stays empty.
TEST(StripVerification, RemovesTheFirstSectionOnly) {
  EXPECT_EQ(strip_verification_section("a\r\nb"), "a\nb\n");
  EXPECT_EQ(strip_verification_section(""), "");
  EXPECT_EQ(strip_verification_section("intro\n## Verification\nx\n## Next\ny"),
            "intro\n## Next\ny\n");
  // The cut stops at `## A`, and a later section with the same heading is kept in full.
  EXPECT_EQ(strip_verification_section("## Verification\nx\n## A\n## Verification\nz\n"),
            "## A\n## Verification\nz\n");
  // A level-three heading doesn't end the section, so `### Sub` and its text are removed with it.
  EXPECT_EQ(strip_verification_section("a\n## Verification\n### Sub\nx\n"), "a\n");
}

// Builds a spec with a single command, so the commands in a plan show which spec they came from.
std::string spec_text(const std::string& id, const std::string& status,
                      const std::string& amends_verification, const std::string& command) {
  std::string text =
      "---\nid: " + id + "\ntitle: T\nstatus: " + status + "\ncreated: 2024-01-01\nsummary: S\n";
  // An empty argument leaves both keys out, which makes a spec that redirects nothing. Otherwise
  // the same id is written to both lists.
  if (!amends_verification.empty()) {
    text += "amends: [" + amends_verification + "]\namends_verification: [" + amends_verification +
            "]\n";
  }
  return text + "---\n## Verification\n```verify:cli\n" + command + "\n```\n";
}

TEST(AcceptanceRedirects, WhoseBlockEachSpecUses) {
  struct Case {
    std::string name;
    SpecTexts texts;
    // Maps a spec to the one whose block stands for it, with nullopt meaning its own. A row may
    // list just the specs it is about.
    std::map<std::string, std::optional<std::string>> sources;
  };
  // A draft or approved spec can take over; a retired, superseded or unparsable one can't. When
  // 020-b and 030-c both claim 010-a, 020-b wins by name although the row lists it last. Chains
  // are followed to the end, so 010-a lands on 030-c by way of 020-b. Specs that point at each
  // other both fall back to their own blocks.
  const std::vector<Case> cases = {
      {"draft takes over",
       {{"010-a", spec_text("010-a", "approved", "", "a")},
        {"020-b", spec_text("020-b", "draft", "010-a", "b")}},
       {{"010-a", "020-b"}, {"020-b", std::nullopt}}},
      {"retired does not",
       {{"010-a", spec_text("010-a", "approved", "", "a")},
        {"020-b", spec_text("020-b", "retired", "010-a", "b")}},
       {{"010-a", std::nullopt}}},
      {"superseded does not",
       {{"010-a", spec_text("010-a", "approved", "", "a")},
        {"020-b", spec_text("020-b", "superseded", "010-a", "b")}},
       {{"010-a", std::nullopt}}},
      {"unparsable frontmatter does not",
       {{"010-a", spec_text("010-a", "approved", "", "a")}, {"020-b", "---\nstatus: [\n---\n"}},
       {{"010-a", std::nullopt}}},
      {"first name wins",
       {{"010-a", spec_text("010-a", "approved", "", "a")},
        {"030-c", spec_text("030-c", "approved", "010-a", "c")},
        {"020-b", spec_text("020-b", "approved", "010-a", "b")}},
       {{"010-a", "020-b"}}},
      {"mutual redirects are a cycle",
       {{"010-a", spec_text("010-a", "approved", "020-b", "a")},
        {"020-b", spec_text("020-b", "approved", "010-a", "b")}},
       {{"010-a", std::nullopt}, {"020-b", std::nullopt}}},
      {"chain",
       {{"010-a", spec_text("010-a", "approved", "", "a")},
        {"020-b", spec_text("020-b", "approved", "010-a", "b")},
        {"030-c", spec_text("030-c", "approved", "020-b", "c")}},
       {{"010-a", "030-c"}, {"020-b", "030-c"}, {"030-c", std::nullopt}}},
      {"bare ordinal redirects nothing",
       {{"010-a", spec_text("010-a", "approved", "", "a")},
        {"020-b", spec_text("020-b", "approved", "010", "b")}},
       {{"010-a", std::nullopt}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, VerificationPlan> plans = collect_spec_plan(c.texts);
    // Every spec gets a plan, even one that is retired or whose frontmatter can't be parsed.
    EXPECT_EQ(plans.size(), c.texts.size()) << c.name;
    for (const auto& [id, source] : c.sources) {
      const VerificationPlan& plan = plans.at(id);
      // The plan keeps the id of the spec that was asked about, also when its commands belong to
      // another.
      EXPECT_EQ(plan.spec_id, id) << c.name;
      EXPECT_EQ(plan.acceptance_from, source) << c.name << " " << id;
      // The commands come from the block that stands for the spec.
      std::string from = source.value_or(id);
      EXPECT_EQ(plan.commands, collect_verify_blocks(from, c.texts.at(from)).commands) << c.name;
    }
  }
}

TEST(AcceptanceRedirects, ResolutionOverAMap) {
  // The key is the spec being taken over and the value is the one that takes over. From a the walk
  // goes through b to c, which has no entry and so is the answer. The pair x and y, and s on its
  // own, are cycles; the walk must notice them to finish, and it returns nothing.
  AcceptanceRedirects redirects = {{"a", "b"}, {"b", "c"}, {"x", "y"}, {"y", "x"}, {"s", "s"}};
  EXPECT_EQ(resolve_acceptance_source(redirects, "a"), "c");
  EXPECT_EQ(resolve_acceptance_source(redirects, "c"), std::nullopt);
  EXPECT_EQ(resolve_acceptance_source(redirects, "x"), std::nullopt);
  EXPECT_EQ(resolve_acceptance_source(redirects, "s"), std::nullopt);
}

TEST(LoadSpecVerifications, ResolvesTheReferenceAndFollowsRedirects) {
  TempDir repo;
  repo.write("specs/049-slug/spec.md", spec_text("049-slug", "approved", "", "own"));
  repo.write("specs/050-new/spec.md", spec_text("050-new", "draft", "049-slug", "replacement"));
  repo.write("specs/051-a/spec.md", spec_text("051-a", "draft", "", "a"));
  // Two specs share the ordinal 051 so that the bare number can't pick one.
  repo.write("specs/051-b/spec.md", spec_text("051-b", "draft", "", "b"));
  // The byte 0xff can't occur in UTF-8, so this file exists but can't be read as text.
  repo.write("specs/052-bin/spec.md", "\xff\xfe not text");
  Config config;

  // A bare ordinal and a full id must lead to the same plan.
  for (const char* reference : {"049", "049-slug"}) {
    auto plan = load_spec_verifications(config, repo.path(), reference);
    ASSERT_TRUE(plan) << format_command_error(plan.error());
    EXPECT_EQ(plan->spec_id, "049-slug");
    // The command `own` is replaced, not joined, by the one from 050-new.
    EXPECT_EQ(plan->commands, std::vector<std::string>{"replacement"});
    EXPECT_EQ(plan->acceptance_from, "050-new");
  }

  auto ambiguous = load_spec_verifications(config, repo.path(), "051");
  ASSERT_FALSE(ambiguous);
  // The message lists the candidates, so the caller can repeat the request with a full id.
  EXPECT_EQ(format_command_error(ambiguous.error()),
            "not found: spec '051' is ambiguous: 2 specs share that ordinal (051-a, 051-b)");
  auto missing = load_spec_verifications(config, repo.path(), "099");
  ASSERT_FALSE(missing);
  EXPECT_EQ(format_command_error(missing.error()), "not found: spec '099'");

  // An unreadable spec only fails the run that needs its block.
  auto unreadable = load_spec_verifications(config, repo.path(), "052");
  ASSERT_FALSE(unreadable);
  // The file was found, so this is an Io error and not the "not found" given for 099.
  EXPECT_EQ(unreadable.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(format_command_error(unreadable.error()).starts_with("io error: read "));

  // Changes the shared config, so this check has to stay after those that need the specs written
  // above.
  config.layout.specs_dir = "elsewhere";
  auto no_dir = load_spec_verifications(config, repo.path(), "049");
  ASSERT_FALSE(no_dir);
  EXPECT_TRUE(format_command_error(no_dir.error()).starts_with("io error: cannot read specs dir "));
}

}  // namespace
}  // namespace brackwell
