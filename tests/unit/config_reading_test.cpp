/*
 * Feeds TOML text to parse_config and checks the resulting Config or the exact diagnostic.
 * Accepted texts show how given keys combine with defaults and which table forms are equivalent;
 * refused ones show the wording, the column and the carets under the offending key or value. The
 * helpers return a Config or a message whatever happens, so one unexpected result does not stop
 * the rest of a test. Syntax errors, unknown keys and wrong types share one layout: position,
 * source line, carets, message.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/config/config.h"

namespace brackwell {
namespace {

// A failure is recorded with the parser's message, then a default Config is returned so that the
// caller's checks can still run.
Config parsed(std::string_view text) {
  auto config = parse_config(text);
  EXPECT_TRUE(config.has_value()) << (config ? "" : config.error().message());
  return config ? *config : Config{};
}

// The placeholder "(accepted)" matches no expected diagnostic, so a text that is wrongly accepted
// fails the comparison visibly.
std::string refusal(std::string_view text) {
  auto config = parse_config(text);
  if (config) return "(accepted)";
  EXPECT_EQ(config.error().kind(), ErrorKind::Config);
  return config.error().message();
}

// The last two lines of a diagnostic: the caret line and the message.
std::string tail(std::string_view text) {
  std::string message = refusal(text);
  // The message ends with a newline, and end is its index. The inner search finds the newline
  // after the caret line, the outer one the newline before it, and the result starts just past
  // that. For a text without newlines, such as "(accepted)", cut is npos and cut + 1 wraps to 0,
  // so the whole string comes back.
  size_t end = message.size() - 1;
  size_t cut = message.rfind('\n', message.rfind('\n', end - 1) - 1);
  return message.substr(cut + 1);
}

TEST(ConfigReading, EmptyAndCommentOnlyFilesGiveTheDefaults) {
  // An empty file and one with only comments are both valid and leave every default checked here
  // in place.
  for (std::string_view text : {"", "# nothing\n\n# here\n"}) {
    Config config = parsed(text);
    EXPECT_EQ(config.layout.derived_dir, ".derived");
    EXPECT_EQ(config.index.resolver_exclusions.size(), 6u);
    EXPECT_EQ(config.provenance.uri_schemes.size(), 2u);
    EXPECT_EQ(config.coupling.waiver_keyword, "Spec-Drift-Waiver:");
    EXPECT_FALSE(config.meta.required_version);
  }
}

TEST(ConfigReading, GivenKeysReplaceOnlyTheirOwnDefaultsAndListsWhole) {
  // Each section sets some keys and leaves others out. A scalar replaces only itself, but a list
  // or map replaces its default whole: the empty resolver_exclusions drops all six defaults, and
  // uri_schemes keeps just the entry given here out of a default of two.
  Config config = parsed(
      "[layout]\nspecs_dir = 'docs/specs'\n"
      "[coupling]\nrequire_ownership = true\n"
      "[index]\nresolver_exclusions = []\nextra_hashed_inputs = [\"one/**\"]\n"
      "[provenance.uri_schemes]\nknowledge = \"k://\"\n"
      "[meta]\n");
  EXPECT_EQ(config.layout.specs_dir, "docs/specs");
  EXPECT_EQ(config.layout.derived_dir, ".derived");
  EXPECT_EQ(config.layout.npm_workspaces,
            (std::vector<std::string>{"package.json", "pnpm-workspace.yaml"}));
  EXPECT_TRUE(config.coupling.require_ownership);
  EXPECT_EQ(config.coupling.waiver_keyword, "Spec-Drift-Waiver:");
  EXPECT_TRUE(config.coupling.bypass_prefixes.empty());
  EXPECT_TRUE(config.index.resolver_exclusions.empty());
  EXPECT_EQ(config.index.extra_hashed_inputs, std::vector<std::string>{"one/**"});
  EXPECT_EQ(config.provenance.uri_schemes,
            (std::map<std::string, std::string>{{"knowledge", "k://"}}));
  // A [meta] table without the key leaves the pin absent, whereas an empty string, checked next,
  // is a pin that is present but empty.
  EXPECT_FALSE(config.meta.required_version);

  EXPECT_EQ(parsed("[meta]\nrequired_version = ''\n").meta.required_version,
            std::optional<std::string>(""));
}

TEST(ConfigReading, EveryTableFormReadsAlike) {
  // Dotted keys, inline tables and arrays can all stand for a section. An array fills the fields
  // by position, so for layout 'a' is specs_dir, 'b' is derived_dir and the rest keep their
  // defaults. Reordering those positions would change what such a file means.
  EXPECT_EQ(parsed("layout.specs_dir = 'a'\n").layout.specs_dir, "a");
  EXPECT_EQ(parsed("layout = { specs_dir = 'a' }\n").layout.specs_dir, "a");
  Config by_position = parsed("layout = ['a', 'b']\n");
  EXPECT_EQ(by_position.layout.specs_dir, "a");
  EXPECT_EQ(by_position.layout.derived_dir, "b");
  EXPECT_EQ(by_position.layout.standards_dir, "standards/spec");
  // Elements beyond the last field are ignored instead of refused.
  EXPECT_EQ(parsed("meta = ['>=0.1', 'ignored']\n").meta.required_version,
            std::optional<std::string>(">=0.1"));
  // Slices are kept in name order, not file order: 'api' comes first although 'z' is written
  // first.
  Config slices = parsed("[index.slices]\nz = ['z/**']\napi = ['api/**', 'x']\n");
  EXPECT_EQ(slices.index.slices.begin()->first, "api");
}

TEST(ConfigReading, UnknownKeysListTheLevelsKeys) {
  // The carets cover the name without its brackets, so [foo] is reported at column 2 with three of
  // them.
  EXPECT_EQ(refusal("[foo]\n"),
            "TOML parse error at line 1, column 2\n"
            "  |\n"
            "1 | [foo]\n"
            "  |  ^^^\n"
            "unknown field `foo`, expected one of `manifest`, `domains`, `kind`, `layout`, "
            "`index`, `branding`, "
            "`coupling`, `provenance`, `frontmatter`, `lint`, `coverage`, `acceptance`, `meta`\n");
  struct Case {
    std::string text;
    std::string tail;
  };
  // The wording depends on how many keys the section has: one is named alone, two are joined with
  // 'or', and more follow 'one of'. Names are case-sensitive, so 'Layout' is unknown. The carets
  // span the key as written, quotes included, hence seven under the quoted 'allow'.
  const Case cases[] = {
      {"config_version = \"0.1.0\"\n",
       "  | ^^^^^^^^^^^^^^\nunknown field `config_version`, expected one of `manifest`"},
      {"[branding]\nname = 'x'\n",
       "  | ^^^^\nunknown field `name`, expected `compiler_id` or `indexer_id`\n"},
      {"[manifest]\nx = 1\n", "  | ^\nunknown field `x`, expected `metadata_namespace`\n"},
      {"[kind]\n'allow' = []\n", "  | ^^^^^^^\nunknown field `allow`, expected `allowed`\n"},
      {"[lint]\nx = 1\n",
       "unknown field `x`, expected `require_ordinal_monotonic_depends_on` or "
       "`unwitnessed_allowed`\n"},
      {"[coupling]\nx = 1\n",
       "unknown field `x`, expected one of `bypass_prefixes`, `waiver_keyword`, "
       "`auto_waive_dependency_only`, `require_ownership`\n"},
      {"Layout = {}\n", "  | ^^^^^^\nunknown field `Layout`, expected one of `manifest`"},
      // A date-time in place of a section is an unknown key of that section.
      {"meta = 1979-05-27\n",
       "  |        ^^^^^^^^^^\nunknown field `1979-05-27`, expected `required_version`\n"},
  };
  for (const Case& c : cases) {
    // Searches for a fragment, because the rows leave out the position and source line, and some
    // also cut off the end of the key list.
    EXPECT_NE(refusal(c.text).find(c.tail), std::string::npos) << c.text << "\n" << refusal(c.text);
  }
}

TEST(ConfigReading, WrongTypesPointAtTheValue) {
  struct Case {
    std::string text;
    std::string tail;
  };
  // A section given as a scalar is reported against its struct name, a field against the type it
  // needs. Inside a list the caret points at the bad element, not at the list. Quoted strings are
  // escaped again in the message, and 2.0 keeps its decimal so that it still reads as a floating
  // point value. A date-time counts as a map.
  const Case cases[] = {
      {"[layout]\nspecs_dir = 5\n",
       "  |             ^\ninvalid type: integer `5`, expected a string\n"},
      {"layout = 5\n", "  |          ^\ninvalid type: integer `5`, expected struct LayoutConfig\n"},
      {"meta = 'x'\n", "  |        ^^^\ninvalid type: string \"x\", expected struct MetaConfig\n"},
      {"lint = true\n", "invalid type: boolean `true`, expected struct LintConfig\n"},
      {"kind = 1.5\n", "invalid type: floating point `1.5`, expected struct AllowlistConfig\n"},
      {"kind = 2.0\n", "invalid type: floating point `2.0`, expected struct AllowlistConfig\n"},
      {"[layout]\nnpm_workspaces = true\n", "invalid type: boolean `true`, expected a sequence\n"},
      {"[layout]\nnpm_workspaces = ['a', 7]\n",
       "  |                        ^\ninvalid type: integer `7`, expected a string\n"},
      {"[coupling]\nrequire_ownership = 'yes'\n",
       "invalid type: string \"yes\", expected a boolean\n"},
      {"[index]\nslices = []\n", "invalid type: sequence, expected a map\n"},
      {"[index.slices]\napi = 'x'\n", "invalid type: string \"x\", expected a sequence\n"},
      {"[provenance]\nuri_schemes = { a = 1 }\n", "invalid type: integer `1`, expected a string\n"},
      {"[branding]\ncompiler_id = { a = 1 }\n", "invalid type: map, expected a string\n"},
      {"[branding]\ncompiler_id = 1979-05-27T07:32:00Z\n",
       "invalid type: map, expected a string\n"},
      {"meta = \"a\\\"b\\\\\\n\"\n",
       "invalid type: string \"a\\\"b\\\\\\n\", expected struct MetaConfig\n"},
      {"[meta]\nrequired_version = 1\n", "invalid type: integer `1`, expected a string\n"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(refusal(c.text).find(c.tail), std::string::npos) << c.text << "\n" << refusal(c.text);
  }
  // A multi-line value: carets run to the end of its first line.
  EXPECT_EQ(tail("[layout]\nspecs_dir = [\n  'a',\n]\n"),
            "  |             ^\ninvalid type: sequence, expected a string\n");
}

// Errors are found in name order, not file order. 'coupling' sorts before 'meta', so its wrong
// type is reported although the unknown key stands first in the text; within a section,
// derived_dir likewise comes before 'zzz'.
TEST(ConfigReading, TheLowestNameIsReportedFirst) {
  std::string both = "[meta]\nunknown = 1\n[coupling]\nrequire_ownership = 1\n";
  EXPECT_NE(refusal(both).find("expected a boolean"), std::string::npos);
  std::string in_section = "[layout]\nzzz = 1\nderived_dir = 5\n";
  EXPECT_NE(refusal(in_section).find("invalid type: integer `5`"), std::string::npos);
}

TEST(ConfigReading, TomlErrorsComeInTheSameFrame) {
  // The position is that of the second header, where the repetition is noticed, not of the first.
  EXPECT_EQ(refusal("[layout]\n[layout]\n"),
            "TOML parse error at line 2, column 2\n"
            "  |\n"
            "2 | [layout]\n"
            "  |  ^^^^^^\n"
            "duplicate key `layout`\n");
  // The value is missing after the four characters 'a = ', so the error is at column 5. The key
  // 'a' is unknown as well, but the syntax error is the one reported.
  EXPECT_TRUE(refusal("a = \n").starts_with("TOML parse error at line 1, column 5\n"));
}

}  // namespace
}  // namespace brackwell
