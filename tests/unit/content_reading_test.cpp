// Reading the files that selectors name (normalisation, containment, the
// omissions, size pre-checks, line cuts) and the projection cuts over them.

#include <filesystem>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/content/projection_cuts.h"
#include "core/content/read_path.h"
#include "core/spec/lines.h"
#include "core/support/error_value.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// "reason: message", or "content@start-end" for located text.
std::string describe_read(const ContentResolution& resolution) {
  // Both outcomes become one string, so a single EXPECT_EQ checks the text with its span, or the
  // reason with its message. A plain LocatedContent, which cut_lines returns, converts to the
  // variant on the way in.
  if (const auto* omission = std::get_if<SelectorOmission>(&resolution))
    return std::string(content_omission_reason_name(omission->reason)) + ": " + omission->message;
  const auto& located = std::get<LocatedContent>(resolution);
  return located.content + "@" + std::to_string(located.span.start_line) + "-" +
         std::to_string(located.span.end_line);
}

// Empty and '.' segments and outer slashes drop out, so several spellings share one normal form.
// The empty path passes here; turning it away is left to read_selected_path.
TEST(SelectorPaths, NormalisedOrRefused) {
  EXPECT_EQ(normalize_selector_path("./a//b/").value(), "a/b");
  EXPECT_EQ(normalize_selector_path("/a").value(), "a");
  EXPECT_EQ(normalize_selector_path("").value(), "");
  // A '..' is refused outright instead of being resolved against the segment before it, so even
  // 'x/../y' below, which would stay inside, fails. 'con' is a device name on Windows and the
  // backslash is a separator there, so either could mean something else on that platform.
  for (const char* path : {"../x", "a/../../x", "a/con", "a\\b"}) {
    auto refused = normalize_selector_path(path);
    // ASSERT, not EXPECT: the next line reads error(), which makes sense only on a refusal.
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().kind(), ErrorKind::Refused);
  }
  EXPECT_EQ(format_command_error(normalize_selector_path("x/../y").error()),
            "refused: 'x/../y' has a '..' segment");
}

// Lines count from 1 and both ends are included. A final newline stays when the range ends exactly
// on the last line of the text: 3-4 of four lines gives "3\n4\n", while 2-3 gives "2\n3" and 2-9
// of two lines gives "2". A text that is a single newline cuts to nothing.
TEST(CutLines, TheLineRuleOfEveryCut) {
  struct Case {
    std::string text;
    uint64_t first, last;
    std::string expected;
  };
  const Case cases[] = {
      {"", 1, 1, "@1-1"},
      {"\n", 1, 1, "@1-1"},
      {"a\nb", 1, 2, "a\nb@1-2"},
      {"a\nb\n", 1, 2, "a\nb\n@1-2"},
      {"1\n2\n3\n4\n", 2, 3, "2\n3@2-3"},
      {"1\n2\n3\n4\n", 3, 4, "3\n4\n@3-4"},
      {"1\n2\n3\n4", 3, 4, "3\n4@3-4"},
      {"1\n2\n", 2, 1, "2@2-2"},  // a reversed range takes its first line alone
      {"1\n2\n", 2, 9, "2@2-9"},  // lines past the end are absent; the span says what was asked
      {"1\n2\n", 5, 6, "@5-6"},
      {"1\n2\n", 0, 1, "1@0-1"},
  };
  // The range and the text are streamed into the failure message because all cases share this one
  // assertion.
  for (const Case& c : cases)
    EXPECT_EQ(describe_read(cut_lines("f", c.text, c.first, c.last)), c.expected)
        << c.first << "-" << c.last << " of " << c.text;
}

// Holds one temporary directory as the repository and a second one as a place for links to escape
// to. GoogleTest builds a new fixture for each test, so files written by one test are not seen by
// another.
class ReadSelectedPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // fs::canonical needs an existing path and resolves every link in it. The reader gets the root
    // in both forms, as given and resolved, since a link inside the repository can only be judged
    // by where it really ends.
    canonical = fs::canonical(dir.path());
    // The slashes around the name are deliberate input: the exclusion must still match the bare
    // segment '.state'.
    config.layout.state_dir = "/.state/";
  }
  std::string read(std::string_view path, const ReadMode& mode = WholeFile{}) const {
    return describe_read(read_selected_path(config, dir.path(), canonical, path, mode));
  }
  TempDir dir;
  TempDir outside;
  fs::path canonical;
  Config config;
};

// The omissions have an order, and the cases show part of it: a path under an excluded name is
// reported as excluded even where nothing exists at that path.
TEST_F(ReadSelectedPath, OmissionsInTheirOrder) {
  // The text starts with a UTF-8 byte order mark and ends its lines with CR LF. Neither survives
  // the read, so contents and digests do not depend on how an editor saved the file.
  dir.write("a.txt", "\xEF\xBB\xBFone\r\ntwo\r\n");
  dir.write(".Git/config", "x");
  dir.write(".state/x", "x");
  dir.write("node_modules/p/x", "x");
  // The bytes FF and FE cannot occur in valid UTF-8, so this file fails decoding whatever its name
  // says.
  dir.write("bin.dat", "\xff\xfe");
  dir.write("sub/x", "x");
  outside.write("secret", "s");
  // The first argument is the target and the second the link. This target lies outside the root,
  // unlike that of 'alias' below.
  fs::create_symlink(outside.path() / "secret", dir.path() / "leak");
  fs::create_symlink(dir.path() / "a.txt", dir.path() / "alias");

  EXPECT_EQ(read("a.txt"), "one\ntwo\n@1-2");
  EXPECT_EQ(read("alias"), "one\ntwo\n@1-2");  // a link that stays inside is read
  // The repository root is no file to select. '.' and the empty path get the same omission, and
  // the message quotes the path as it was asked for.
  EXPECT_EQ(read("."), "missing-content: path '.' is excluded");
  EXPECT_EQ(read(""), "missing-content: path '' is excluded");
  // The exclusion ignores case, because on a case-insensitive file system '.Git' and '.git' are
  // the same directory.
  EXPECT_EQ(read(".Git/config"), "missing-content: path '.Git/config' is excluded");
  // Nothing was written under 'x', so the exclusion is decided from the path alone. It also
  // applies to a segment at any depth, not just the first.
  EXPECT_EQ(read("x/.STATE/y"), "missing-content: path 'x/.STATE/y' is excluded");
  EXPECT_EQ(read("node_modules/p/x"), "missing-content: path 'node_modules/p/x' is excluded");
  EXPECT_EQ(read("nope"), "missing-content: path 'nope' does not exist");
  EXPECT_EQ(read("leak"), "missing-content: path escapes the repository");
  EXPECT_EQ(read("sub"), "missing-content: path 'sub' is not a file");
  EXPECT_EQ(read("bin.dat"), "binary-content: path 'bin.dat' is not UTF-8");
}

// The byte limit is checked against the raw size, which may shrink when the text is normalised.
// For a limit of 10 the largest raw file that could still fit is 23 bytes: a 3-byte mark and ten
// CR LF pairs, 3 + 2 * 10. At 24 bytes at least 11 would remain, so the file is turned away.
TEST_F(ReadSelectedPath, SizePreChecksComeBeforeTheRead) {
  dir.write("23", std::string(23, 'x'));
  dir.write("24", std::string(24, 'x'));
  // All 23 bytes come back although the limit is 10. This check rules out hopeless files early; it
  // does not enforce the budget on the text.
  EXPECT_EQ(read("23", WholeFileWithin{10}), std::string(23, 'x') + "@1-1");
  EXPECT_EQ(read("24", WholeFileWithin{10}),
            "item-exceeds-byte-budget: path '24' cannot fit within maxBytes 10");
  // The limit saturates instead of wrapping.
  EXPECT_EQ(read("24", WholeFileWithin{UINT64_MAX}), std::string(24, 'x') + "@1-1");
  // One byte over the ceiling. The window below asks for a single line, but the size of the whole
  // file decides.
  fs::resize_file(dir.path() / "24", kStructuralReadCeiling + 1);  // sparse: nothing is written
  EXPECT_EQ(read("24", LineWindow{1, 1}),
            "item-exceeds-byte-budget: path '24' exceeds the structural read ceiling");
  dir.write("lines", "1\n2\n3\n4\n");
  EXPECT_EQ(read("lines", LineWindow{2, 3}), "2\n3@2-3");
}

// A member must stay in the directory it is named under, which is stricter than staying in the
// repository.
TEST_F(ReadSelectedPath, DirectoryMembersStayInTheirDirectory) {
  dir.write("docs/a.md", "a");
  dir.write("other/b.md", "b");
  // The link ends in 'other', still inside the repository. A plain file selector would read it, as
  // 'alias' was read above; as a member of 'docs' it is refused.
  fs::create_symlink(dir.path() / "other/b.md", dir.path() / "docs/b.md");
  EXPECT_TRUE(resolve_directory_member(dir.path(), "docs", "docs/a.md"));
  // A missing member still resolves. This step settles where the path leads, not whether a file is
  // there.
  EXPECT_TRUE(resolve_directory_member(dir.path(), "docs", "docs/missing.md"));
  auto escaped = resolve_directory_member(dir.path(), "docs", "docs/b.md");
  ASSERT_FALSE(escaped);
  EXPECT_EQ(format_command_error(escaped.error()),
            "refused: path-escape: directory member 'docs/b.md' leaves its named directory");
}

// Numbers the lines of a text as if it were a file read whole, so later cuts report file lines.
// max keeps the range from running backwards should the count be 0, and its explicit type is
// needed because the literal 1 is an int.
LocatedContent whole_file(std::string path, std::string text) {
  return cut_lines(path, text, 1, std::max<uint64_t>(1, count_lines(text)));
}

TEST(ProjectionCuts, SpecBodyAndSections) {
  EXPECT_EQ(describe_read(cut_spec_body(whole_file("s.md", "---\nid: x\n---\n# T\nbody\n"))),
            "# T\nbody\n@4-5");
  // A spec without a body gives empty text placed just after the closing fence, not an omission.
  EXPECT_EQ(describe_read(cut_spec_body(whole_file("s.md", "---\nid: x\n---\n"))), "@4-4");
  // Blanks after the closing '---' stop it from being a fence, so the frontmatter counts as never
  // closed, just like the lone fence in the next case.
  EXPECT_EQ(describe_read(cut_spec_body(whole_file("s.md", "---\nid: x\n---  \nbody\n"))),
            "missing-content: spec frontmatter is malformed");
  EXPECT_EQ(describe_read(cut_spec_body(whole_file("s.md", "---\n"))),
            "missing-content: spec frontmatter is malformed");
  const LocatedContent spec =
      whole_file("specs/a/spec.md", "---\nid: x\n---\n# T\n\n## Scope\n\nText.\n");
  // The anchor 'scope' finds the heading 'Scope', and the cut starts at the heading itself.
  EXPECT_EQ(describe_read(select_spec_section(spec, "scope")), "## Scope\n\nText.\n@6-8");
  EXPECT_EQ(describe_read(select_spec_section(spec, "nope")),
            "missing-content: section 'nope' does not exist");
}

// An obligation is cut as the raw lines of its list item, found by its id whether that is in
// double quotes, single quotes or none. The block ends before the next item or the closing fence.
TEST(ProjectionCuts, ObligationDeclarationBlocks) {
  const LocatedContent spec = whole_file("s.md",
                                         "---\n"
                                         "id: x\n"
                                         "obligations:\n"
                                         "  - id: \"one\"\n"
                                         "    kind: invariant\n"
                                         "\n"
                                         "    text: >\n"
                                         "      folded\n"
                                         "\n"
                                         "  - id: 'two'\n"
                                         "    kind: requirement\n"
                                         "  - id: three\n"
                                         "---\n");
  EXPECT_EQ(describe_read(find_obligation_declaration(spec, "one")),
            "  - id: \"one\"\n    kind: invariant\n\n    text: >\n      folded@4-8");
  EXPECT_EQ(describe_read(find_obligation_declaration(spec, "two")),
            "  - id: 'two'\n    kind: requirement@10-11");
  EXPECT_EQ(describe_read(find_obligation_declaration(spec, "three")), "  - id: three@12-12");
  EXPECT_EQ(describe_read(find_obligation_declaration(spec, "four")),
            "missing-content: obligation declaration was not found");
  EXPECT_EQ(
      describe_read(find_obligation_declaration(whole_file("s.md", "---\nid: x\n---\n"), "one")),
      "missing-content: spec has no obligations");
  // This text has no obligations either, but the unclosed frontmatter is reported first.
  EXPECT_EQ(describe_read(find_obligation_declaration(whole_file("s.md", "---\nid: x\n"), "one")),
            "missing-content: spec frontmatter is malformed");
}

// The spans in the test below rely on the numbers at the right. Inserting a line here moves each
// span after it.
constexpr const char* kRustSource =
    "/// First line.\n"   // 1
    "/// Second line.\n"  // 2
    "#[derive(\n"         // 3
    "    Debug,\n"        // 4
    ")]\n"                // 5
    "#[inline]\n"         // 6
    "pub fn run(\n"       // 7
    "    a: u8,\n"        // 8
    ") -> u8\n"           // 9
    "{\n"                 // 10
    "    a\n"             // 11
    "}\n"                 // 12
    "\n"                  // 13
    "/**\n"               // 14
    " * Block.\n"         // 15
    " */\n"               // 16
    "fn other() {\n"      // 17
    "}\n"                 // 18
    "/// Detached.\n"     // 19
    "\n"                  // 20
    "fn lone() {}\n"      // 21
    "/** one line */\n"   // 22
    "fn short() {}\n";    // 23

TEST(ProjectionCuts, SymbolProjections) {
  const LocatedContent file = whole_file("src/lib.rs", kRustSource);
  auto cut = [&](LineSpan span, Projection projection) {
    return describe_read(cut_symbol_projection(file, span, projection));
  };
  EXPECT_EQ(cut({7, 12}, Projection::Full), "pub fn run(\n    a: u8,\n) -> u8\n{\n    a\n}@7-12");
  EXPECT_EQ(cut({7, 12}, Projection::Signature), "pub fn run(\n    a: u8,\n) -> u8@7-9");
  EXPECT_EQ(cut({7, 12}, Projection::Body), "{\n    a\n}@10-12");
  EXPECT_EQ(cut({7, 12}, Projection::Documentation), "/// First line.\n/// Second line.@1-2");
  EXPECT_EQ(cut({7, 12}, Projection::Declaration),
            "unsupported-projection: structural declarations are not separately defined");
  EXPECT_EQ(cut({17, 18}, Projection::Documentation), "/**\n * Block.\n */@14-16");
  EXPECT_EQ(cut({17, 18}, Projection::Signature),
            "unsupported-projection: the grammar does not expose a line-bounded signature");
  EXPECT_EQ(cut({21, 21}, Projection::Documentation),
            "missing-content: no attached documentation comments");
  EXPECT_EQ(cut({23, 23}, Projection::Documentation), "/** one line */@22-22");
  EXPECT_EQ(cut({1, 1}, Projection::Documentation),
            "missing-content: no attached documentation comments");
  // A symbol span that does not hold the body the grammar finds: no cut
  // reaches outside the symbol, and nothing underflows.
  EXPECT_EQ(cut({7, 8}, Projection::Body),
            "unsupported-projection: the grammar does not expose a line-bounded body");
  EXPECT_EQ(cut({7, 8}, Projection::Signature),
            "unsupported-projection: the grammar does not expose a line-bounded signature");
  // The same text under a name with no known grammar: the signature needs one, while documentation
  // is found from the lines alone.
  const LocatedContent text = whole_file("notes.txt", kRustSource);
  EXPECT_EQ(describe_read(cut_symbol_projection(text, {7, 12}, Projection::Signature)),
            "unsupported-projection: the grammar does not expose a line-bounded signature");
  EXPECT_EQ(describe_read(cut_symbol_projection(text, {7, 12}, Projection::Documentation)),
            "/// First line.\n/// Second line.@1-2");
  // A decorator above an exported class lies outside its span, like an attribute.
  const LocatedContent ts = whole_file(
      "src/row.ts",
      "/**\n * A row.\n */\n@Component({\n  selector: \"row\",\n})\nexport class Row {}\n");
  EXPECT_EQ(describe_read(cut_symbol_projection(ts, {7, 7}, Projection::Documentation)),
            "/**\n * A row.\n */@1-3");
}

}  // namespace
}  // namespace brackwell
