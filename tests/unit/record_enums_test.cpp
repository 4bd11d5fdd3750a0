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

struct Words {
  std::vector<std::string> spellings;  // in declared order, as the message lists them
  std::vector<std::string> names;      // the written name of each spelling's value
};

template <class E>
void expect_words(const Words& expected) {
  for (size_t i = 0; i < expected.spellings.size(); ++i) {
    auto json = read_json_text<E>("\"" + expected.spellings[i] + "\"");
    ASSERT_TRUE(json) << json.error();
    EXPECT_EQ(name_of(*json), expected.names[i]);
    auto object = read_json_text<E>("{\"" + expected.spellings[i] + "\": null}");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(*object, *json);
  }
  // Values rank in declared order.
  for (size_t i = 1; i < expected.names.size(); ++i) {
    auto before = read_json_text<E>("\"" + expected.names[i - 1] + "\"");
    auto after = read_json_text<E>("\"" + expected.names[i] + "\"");
    EXPECT_LE(*before, *after);
  }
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
    EXPECT_EQ(refused.error(), "unknown variant `" + word + "`, expected " + list +
                                   " at line 1 column " + std::to_string(text.size()));
  }
}

TEST(RecordEnumerations, WordListsInDeclaredOrder) {
  expect_words<ObligationKind>(
      {{"requirement", "invariant", "verification"}, {"requirement", "invariant", "verification"}});
  expect_words<Status>({{"draft", "approved", "superseded", "retired"},
                        {"draft", "approved", "superseded", "retired"}});
  expect_words<Risk>(
      {{"low", "medium", "high", "critical"}, {"low", "medium", "high", "critical"}});
  expect_words<Implementation>({{"pending", "in-progress", "complete", "n-a", "n/a", "deferred"},
                                {"pending", "in-progress", "complete", "n-a", "n-a", "deferred"}});
  expect_words<Severity>({{"error", "warning", "info"}, {"error", "warning", "info"}});
  expect_words<ConflictResolution>(
      {{"deliberate", "unresolved", "pending"}, {"deliberate", "unresolved", "pending"}});
  expect_words<ImpactNature>({{"refines", "extends", "supersedes", "informs"},
                              {"refines", "extends", "supersedes", "informs"}});
  const std::vector<std::string> relations{"implemented-by", "tested-by",   "enforced-by",
                                           "documented-by",  "produced-by", "consumed-by"};
  expect_words<TraceRelationKind>({relations, relations});
  const std::vector<std::string> packages{"rust-lib", "rust-bin", "rust-lib-bin", "npm-package",
                                          "npm-workspace"};
  expect_words<PackageKind>({packages, packages});
  const std::vector<std::string> claims{"establishes", "extends",      "refines",    "supersedes",
                                        "amends",      "co_authority", "constrains", "references"};
  expect_words<RelationKind>({claims, claims});
  const std::vector<std::string> sources{"spec-edge", "manifest-metadata", "comment-header",
                                         "multiple"};
  expect_words<PathSource>({sources, sources});
  expect_words<SupersedeScope>({{"full", "partial"}, {"full", "partial"}});
}

TEST(RecordEnumerations, EachMemberMatchesOnlyItsOwnWords) {
  // "pending" is a resolution and an implementation state, not a status.
  EXPECT_TRUE(read_json_text<ConflictResolution>(R"("pending")"));
  EXPECT_TRUE(read_json_text<Implementation>(R"("pending")"));
  EXPECT_FALSE(read_json_text<Status>(R"("pending")"));
  EXPECT_FALSE(read_json_text<RelationKind>(R"("co-authority")"));
  // An escaped spelling is that spelling.
  auto escaped = read_json_text<Implementation>(R"("in\u002dprogress")");
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_EQ(*escaped, Implementation::InProgress);
}

}  // namespace
}  // namespace brackwell
