// Names as git writes them: its C-style quoting, and path lists that hold
// such names or begin with a byte-order mark.

#include <gtest/gtest.h>

#include "core/git/change_set.h"
#include "core/git/quoted_name.h"
#include "core/index/paths_list.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

using namespace std::string_literals;

TEST(QuotedName, UndoesEveryEscapeGitWrites) {
  struct Case {
    std::string quoted;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {R"("crates/ledger/src/\303\251.rs")", "crates/ledger/src/\xC3\xA9.rs"},
      {R"("\a\b\t\n\v\f\r\"\\")", "\a\b\t\n\v\f\r\"\\"},
      {R"("\001\177\377")", "\x01\x7F\xFF"s},
      {R"("plain")", "plain"},
      {R"("")", ""},
      // Not one well-formed quoted name.
      {"plain", std::nullopt},
      {R"(")", std::nullopt},
      {R"("open)", std::nullopt},
      {R"("a"b")", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\400")", std::nullopt},
      {R"("\30")", std::nullopt},
      {R"("\38x")", std::nullopt},
      {R"("trailing\")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(unquote_c_style(c.quoted), c.name) << c.quoted;
  // The diff reader takes its headers the same way.
  EXPECT_EQ(parse_diff_header_path(R"("b/src/\303\251.rs")"), "src/\xC3\xA9.rs");
}

TEST(PathsList, ReadsLinesAsGitWritesThem) {
  struct Case {
    std::string text;
    std::vector<std::string> paths;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFsrc/a.rs\nsrc/b.rs\n", {"src/a.rs", "src/b.rs"}, std::nullopt},
      // Only the mark that opens the list is dropped.
      {"a.rs\n\xEF\xBB\xBF"
       "b.rs\n",
       {"a.rs",
        "\xEF\xBB\xBF"
        "b.rs"},
       std::nullopt},
      {"\xEF\xBB\xBF\n\"src/\\303\\251.rs\"\r\n", {"src/\xC3\xA9.rs"}, std::nullopt},
      {" \"a b/\\\"q\\\".rs\" \n", {"a b/\"q\".rs"}, std::nullopt},
      // Unquoted, a name is still made plain.
      {"\"./src//a.rs\"\n", {"src/a.rs"}, std::nullopt},
      // A quote that does not enclose the line is part of the name.
      {"\"half.rs\n", {"\"half.rs"}, std::nullopt},
      {"a.rs\n\"\\q\"\n", {}, "line 2: '\"\\q\"' is quoted but not as git quotes a name"},
      {"\"\\377.rs\"\n", {}, "line 1: '\"\\377.rs\"' is not a UTF-8 name once unquoted"},
      {"\"a\\000b\"\n", {}, "line 1: '\"a\\000b\"' is not a UTF-8 name once unquoted"},
      {"\"/etc/passwd\"\n",
       {},
       "line 1: '/etc/passwd' is an absolute path; name a path relative to the repository root"},
      {"\"src/../../x\"\n",
       {},
       "line 1: 'src/../../x' has a '..' segment; name a path relative to the repository root"},
  };
  for (const Case& c : cases) {
    const PathsList list = parse_paths_list(c.text);
    EXPECT_EQ(list.paths, c.paths) << escape_quoted(c.text);
    EXPECT_EQ(list.refusal, c.refusal) << escape_quoted(c.text);
  }
}

}  // namespace
}  // namespace brackwell
