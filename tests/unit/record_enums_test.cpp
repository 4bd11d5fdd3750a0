// The word lists of the record enumerations: every spelling reads, the
// written name is the first spelling, and a wrong word is refused with the
// whole list in declared order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/enums.h"
#include "core/support/record_reader.h"

namespace brackwell {
namespace {

// The two lists run in parallel: names[i] is what the value read from spellings[i] is written back
// as, so names needs at least as many entries as spellings. The first spelling must start with a
// lowercase ASCII letter, because the check for wrong case shifts that letter by arithmetic.
struct Words {
  std::vector<std::string> spellings;  // in declared order, as the message lists them
  std::vector<std::string> names;      // the written name of each spelling's value
};

// E cannot be deduced from the argument, so callers name it. The ASSERT macros return from the
// enclosing function, which is why this helper returns void, and a failed read ends the helper
// before the result is dereferenced.
template <class E>
void expect_words(const Words& expected) {
  for (size_t i = 0; i < expected.spellings.size(); ++i) {
    auto json = read_json_text<E>("\"" + expected.spellings[i] + "\"");
    ASSERT_TRUE(json) << json.error();
    EXPECT_EQ(name_of(*json), expected.names[i]);
    // The object form, a single key holding null, must give the same value as the bare string.
    auto object = read_json_text<E>("{\"" + expected.spellings[i] + "\": null}");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(*object, *json);
  }
  // Values rank in declared order.
  for (size_t i = 1; i < expected.names.size(); ++i) {
    auto before = read_json_text<E>("\"" + expected.names[i - 1] + "\"");
    auto after = read_json_text<E>("\"" + expected.names[i] + "\"");
    // Less-or-equal rather than less, since two neighbouring spellings may share one value and
    // then have the same written name.
    EXPECT_LE(*before, *after);
  }
  // Rebuilds the tail of the refusal message from the spellings. Three or more words read "one of
  // `error`, `warning`, `info`", while exactly two are joined by "or" without the "one of".
  std::string list = "one of ";
  for (size_t i = 0; i < expected.spellings.size(); ++i)
    list += (i ? ", `" : "`") + expected.spellings[i] + "`";
  if (expected.spellings.size() == 2)
    list = "`" + expected.spellings[0] + "` or `" + expected.spellings[1] + "`";
  // Case and blanks are not forgiven.
  std::string upper = expected.spellings[0];
  upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
  for (const std::string& word : {upper, " " + expected.spellings[0], std::string("bogus")}) {
    std::string text = "\"" + word + "\"";
    auto refused = read_json_text<E>(text);
    ASSERT_FALSE(refused) << word;
    // The column is the length of the quoted word, so the refusal is placed at the closing quote:
    // "bogus" with its quotes is 7 characters, giving column 7.
    EXPECT_EQ(refused.error(), "unknown variant `" + word + "`, expected " + list +
                                   " at line 1 column " + std::to_string(text.size()));
  }
}

TEST(RecordEnumerations, WordListsInDeclaredOrder) {
  expect_words<Severity>({{"error", "warning", "info"}, {"error", "warning", "info"}});
  const std::vector<std::string> packages{"rust-lib", "rust-bin", "rust-lib-bin", "npm-package",
                                          "npm-workspace"};
  expect_words<PackageKind>({packages, packages});
  const std::vector<std::string> claims{"establishes", "extends",      "refines",    "supersedes",
                                        "amends",      "co_authority", "constrains", "references"};
  expect_words<RelationKind>({claims, claims});
  const std::vector<std::string> sources{"spec-edge", "manifest-metadata", "comment-header",
                                         "multiple"};
  expect_words<PathSource>({sources, sources});
}

TEST(RecordEnumerations, EachMemberMatchesOnlyItsOwnWords) {
  // "extends" is a relation through which a unit is claimed, not a source.
  EXPECT_TRUE(read_json_text<RelationKind>(R"("extends")"));
  EXPECT_FALSE(read_json_text<PathSource>(R"("extends")"));
  // The declared word is `co_authority`; a hyphen does not stand in for the underscore.
  EXPECT_FALSE(read_json_text<RelationKind>(R"("co-authority")"));
  // An escaped spelling is that spelling.
  auto escaped = read_json_text<PackageKind>(R"("rust\u002dlib")");
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_EQ(*escaped, PackageKind::RustLib);
}

TEST(RecordEnumerations, JsonFormsOfAMember) {
  struct Case {
    std::string text;
    std::string outcome;  // the name read, or the error
  };
  // Columns point at the last character taken or at the one that broke the syntax. In {"multiple":
  // true} the value fills columns 14 to 17, so the type error says 17. In {"multiple" null} the n
  // found in place of the colon is at 13.
  const Case cases[] = {
      {R"({"multiple": null})", "multiple"},
      {R"( { "spec-edge" : null } )", "spec-edge"},
      {R"({"multiple": true})", "invalid type: boolean `true`, expected unit at line 1 column 17"},
      {R"({"multiple": null, "x": null})", "expected value at line 1 column 17"},
      {R"({})", "expected value at line 1 column 2"},
      {R"({"bogus": null})",
       "unknown variant `bogus`, expected one of `spec-edge`, `manifest-metadata`, "
       "`comment-header`, `multiple` at line 1 column 8"},
      {R"({1: null})", "key must be a string at line 1 column 2"},
      {R"({"multiple" null})", "expected `:` at line 1 column 13"},
      {R"({"multiple")", "EOF while parsing an object at line 1 column 11"},
      {R"({"multiple": nul})", "expected ident at line 1 column 17"},
      {R"({"multiple": null)", "EOF while parsing an object at line 1 column 17"},
      {"null", "expected value at line 1 column 1"},
      {"3", "expected value at line 1 column 1"},
      {R"(["multiple"])", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    auto read = read_json_text<PathSource>(c.text);
    // The name is turned into a std::string so that both branches of the conditional have one type
    // and a single column of the table can hold either result.
    EXPECT_EQ(read ? std::string(name_of(*read)) : read.error(), c.outcome) << c.text;
  }
}

}  // namespace
}  // namespace brackwell
