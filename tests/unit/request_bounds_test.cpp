// Request documents held to their bounds: the scope comparison streamed
// byte for byte as the whole answer was rendered, the entry counts of scope,
// content and packet requests, the omissions of one content page, and free
// JSON values inside records that repeat a key.

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/content/packet_assembly.h"
#include "core/content/packet_request.h"
#include "core/content/selection.h"
#include "core/gates/scope_comparison.h"
#include "core/support/error_value.h"
#include "core/support/json_reader.h"
#include "core/support/read_document.h"
#include "core/support/text.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

// A request that fails to parse is recorded as a failed expectation with its formatted error, and
// an empty ScopeRequest comes back so the calling test still runs on to its other checks.
ScopeRequest scope_of(const std::string& text) {
  auto request = parse_scope_request(text);
  EXPECT_TRUE(request) << format_command_error(request.error());
  return request.value_or(ScopeRequest{});
}

// Repeats leaf depth times, so nested(3) is "d/d/d/" and depth 0 gives an empty string. Each
// result is a textual prefix of every deeper one, which is what lets the chains below produce so
// many nested pairs.
std::string nested(int depth, std::string_view leaf = "d/") {
  std::string path;
  for (int i = 0; i < depth; ++i) path += leaf;
  return path;
}

// What the comparison printed before it was streamed: every pair tested,
// the conflicts sorted whole, each line escaped as the line writer does.
std::tuple<std::string, std::string> whole_answer(const ScopeRequest& first,
                                                  const ScopeRequest& second) {
  auto a = validate_scope_request(first).value();
  auto b = validate_scope_request(second).value();
  // Indexed by the first side's role, then the second's, so the rows and columns must follow the
  // numeric order of the role enum. The table is symmetric, so swapping the requests keeps a
  // pair's kind. The two empty cells on the diagonal are pairs that never count as a conflict,
  // whatever their paths.
  static constexpr std::string_view kinds[3][3] = {
      {"both-mutable", "mutable-shared", "changed-under-read"},
      {"mutable-shared", "", "changed-under-read"},
      {"changed-under-read", "changed-under-read", ""}};
  ScopeComparison held{{first.own_spec, first.id}, {second.own_spec, second.id}, {}};
  // Each path of the first request meets each path of the second, so the work is the product of
  // the two counts. The order in which conflicts are found here also decides how ties fall in the
  // sort below.
  for (const auto& x : a)
    for (const auto& y : b) {
      std::string_view kind = kinds[static_cast<int>(x.role)][static_cast<int>(y.role)];
      if (!kind.empty() && paths_overlap(x.path, y.path))
        held.conflicts.push_back({std::string(kind), {x.path, x.role}, {y.path, y.role}});
    }
  // The key is the kind and the two paths but not the roles. Two conflicts can tie when one path
  // is listed under two roles, as mutable against read-only and read-only against mutable share a
  // kind; the stable sort then keeps them in the order the loops found them.
  std::stable_sort(held.conflicts.begin(), held.conflicts.end(), [](const auto& l, const auto& r) {
    return std::tie(l.kind, l.a.path, l.b.path) < std::tie(r.kind, r.a.path, r.b.path);
  });
  std::string text;
  // The newline is added after the escaping, so it stays a real line end whatever is done to
  // control characters inside the line.
  for (const std::string& line : render_scope_conflicts(held))
    text += escape_control_characters(line) + "\n";
  // The JSON half passes through read_document_envelope, so the streamed document is held to the
  // envelope's bytes as well as to those of the comparison.
  return {text, read_document_envelope(serialize_scope_comparison(held)).value()};
}

// Both writers hand out their output piece by piece and the sinks append the pieces in the order
// they arrive, so the joined strings are the full answers. Only the pieces of the JSON document
// are counted; those of the text are not.
std::tuple<std::string, std::string, size_t> streamed_answer(const ScopeRequest& first,
                                                             const ScopeRequest& second) {
  // One prepared input serves both writers, the text first and the document second, so neither may
  // use it up.
  auto inputs = prepare_scope_comparison(first, second).value();
  std::string text, json;
  size_t pieces = 0;
  write_scope_conflicts_text(inputs, [&](std::string_view piece) { text += piece; });
  EXPECT_TRUE(write_scope_comparison_document(inputs, [&](std::string_view piece) {
    json += piece;
    ++pieces;
  }));
  return {text, json, pieces};
}

TEST(ScopeCompareStream, TheStreamHasTheBytesOfTheWholeAnswer) {
  // The lambda runs at once to build the list: i = 1 adds "d/" without a comma, i = 2 adds a comma
  // and "d/d/", and so on to 40 levels. Doubled braces are fmt's way to write a single one.
  const std::string chain_a = fmt::format(R"({{"ownSpec": "1", "mutable": [{}]}})", [] {
    std::string list;
    for (int i = 1; i <= 40; ++i) list += (i > 1 ? ", \"" : "\"") + nested(i) + "\"";
    return list;
  }());
  // Entry i is nested(i) with an x at its end, so "d/d/x" starts with the first two entries of
  // chain_a, "d/" and "d/d/". Over 40 entries that makes 1 + 2 + ... + 40 = 820 pairs in which one
  // path is a prefix of the other. The shared path "e" has no such partner there.
  const std::string chain_b = fmt::format(R"({{"id": "w", "ownSpec": "2", "readOnly": [{}],
      "shared": [{{"path": "e", "with": ["x"]}}]}})",
                                          [] {
                                            std::string list;
                                            for (int i = 1; i <= 40; ++i)
                                              list += (i > 1 ? ", \"" : "\"") + nested(i) + "x\"";
                                            return list;
                                          }());
  const std::pair<std::string, std::string> cases[] = {
      {R"({"ownSpec": "1", "mutable": ["srcx"]})", R"({"ownSpec": "1", "mutable": ["src"]})"},
      {R"({"id": "one", "ownSpec": "nowhere", "mutable": ["src/", "x", "m"],
          "shared": [{"path": "y", "with": ["?"]}, {"path": "s", "with": ["?"]}],
          "readOnly": ["r", "srcx"]})",
       R"({"ownSpec": "002", "mutable": ["src/a", "r/deep"],
          "shared": [{"path": "x", "with": ["?"]}, {"path": "s", "with": ["?"]}],
          "readOnly": ["src/lib.rs", "y/", "m/z"]})"},
      {R"({"ownSpec": "a\"b\\", "id": "\u00e9\u001b", "mutable": ["src\u001b/", "q\t"]})",
       R"({"ownSpec": "2", "mutable": ["src\u001b/a\r"], "readOnly": ["q\t/z"]})"},
      {chain_a, chain_b},
      {chain_b, chain_a},
      {chain_a, chain_a},
  };
  for (const auto& [first_text, second_text] : cases) {
    const ScopeRequest first = scope_of(first_text), second = scope_of(second_text);
    auto [text, json] = whole_answer(first, second);
    auto [streamed_text, streamed_json, pieces] = streamed_answer(first, second);
    EXPECT_EQ(streamed_text, text) << first_text << "\n" << second_text;
    EXPECT_EQ(streamed_json, json) << first_text << "\n" << second_text;
    // The text has one line per conflict and one more besides, so a comparison without conflicts
    // still prints a line. A path that broke its line in two would upset this count.
    EXPECT_EQ(compare_scopes(first, second).value().conflicts.size() + 1,
              static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    // 40 nested paths on each side make more than one piece.
    if (first_text == chain_a && second_text == chain_a) {
      // Here each of the 40 x 40 = 1600 pairs has one path that is a prefix of the other. The
      // smaller cases make no claim, since a short document may well arrive in a single piece.
      EXPECT_GT(pieces, 1u);
    }
  }
}

TEST(ScopeCompareStream, ATextThatIsNotUtf8FailsBeforeAnyOutput) {
  // The inputs are put together by hand, past parsing and preparation, so that the byte 0xff,
  // which occurs in no valid UTF-8, reaches the writer as the second side's spec.
  ScopeComparisonInputs inputs{{"1", std::nullopt}, {"\xff", std::nullopt}, {}, {}};
  std::string out;
  auto written = write_scope_comparison_document(inputs, [&](std::string_view p) { out += p; });
  ASSERT_FALSE(written);
  // A sink cannot take back what it was given, so the failure has to come before the first piece;
  // otherwise the reader would hold the start of a document that never ends.
  EXPECT_EQ(out, "");
}

TEST(RequestBounds, EntryCountsAreRefusedNamingTheBound) {
  // Builds a document with exactly the asked number of entries in each list. The names are
  // numbered (m0, s0, r0 and so on), so no entry repeats another and the count cannot depend on
  // how duplicates are treated.
  auto scope_with = [](size_t mutable_count, size_t shared_count, size_t read_only_count) {
    std::string text = R"({"ownSpec": "1", "mutable": [)";
    for (size_t i = 0; i < mutable_count; ++i) text += fmt::format("{}\"m{}\"", i ? "," : "", i);
    text += R"(], "shared": [)";
    for (size_t i = 0; i < shared_count; ++i)
      text += fmt::format(R"({}{{"path": "s{}", "with": ["2"]}})", i ? "," : "", i);
    text += R"(], "readOnly": [)";
    for (size_t i = 0; i < read_only_count; ++i) text += fmt::format("{}\"r{}\"", i ? "," : "", i);
    return text + "]}";
  };
  EXPECT_TRUE(parse_scope_request(scope_with(kMaxScopePaths, 0, 0)));
  // The bound holds for the sum of the three lists: 2000 + 96 + 2000 = 4096 is just accepted,
  // while 97 shared entries below make 4097 and are refused.
  EXPECT_TRUE(parse_scope_request(scope_with(2000, 96, 2000)));
  using Counts = std::tuple<size_t, size_t, size_t>;
  // Each triple adds up to one above the bound, by the mutable list alone, by all three together
  // and by the read-only list alone, and the message has to be the same for each.
  for (auto [m, s, r] : {Counts{kMaxScopePaths + 1, 0, 0}, Counts{2000, 97, 2000},
                         Counts{0, 0, kMaxScopePaths + 1}}) {
    auto refused = parse_scope_request(scope_with(m, s, r));
    ASSERT_FALSE(refused);
    EXPECT_EQ(format_command_error(refused.error()),
              "usage error: a scope document may hold at most 4096 paths; this one holds 4097");
  }
}

// Runs select_content against the fixture's small repository. SetUp gives it five files of ten
// bytes each, and select passes the same repository name, made-up ids and state on every call, so
// successive pages differ only in the request.
class BoundedSelectionTest : public ::testing::Test, protected testing::CorpusFixture {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c", "d", "e"}) repo.write(name, std::string(10, name[0]));
  }
  static ContentSelector file(std::string path) {
    ContentSelector selector;
    selector.kind = SelectorKind::File;
    selector.path = std::move(path);
    return selector;
  }
  Result<ContentSelection> select(const ContentRequest& request) const {
    return select_content(
        config, repo.path(), request,
        {"repo", std::string(40, 'a'), std::string(40, 'b'), DirtyState::CleanExport});
  }
};

TEST_F(BoundedSelectionTest, SelectorsAreCountedBeforeAnyIsResolved) {
  ContentRequest request;
  // Exactly at the bound, and the same file 4096 times over: repeated selectors count one by one
  // and are no error in themselves.
  request.selectors.assign(kMaxContentSelectors, file("a"));
  EXPECT_TRUE(select(request));
  // The extra selector names a file that was never written. The error speaks of the count and not
  // of that file, which shows that counting comes first.
  request.selectors.push_back(file("missing"));
  auto refused = select(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_command_error(refused.error()),
            "usage error: a content request may hold at most 4096 selectors; this one holds 4097");
}

TEST_F(BoundedSelectionTest, APageReportsAtMostMaxItemsItemsAboveTheBudget) {
  // Every item above maxBytes 2, "c" read and found too large, the others
  // refused unread for their size: two omissions a page, then the rest,
  // each item once; below maxItems of them the page is as before.
  repo.write("c", "ccc");
  ContentRequest request;
  // The names go in from e to a, yet the pages below list them from a to e, so the page order does
  // not follow the order of the request.
  for (const char* name : {"e", "d", "c", "b", "a"}) request.selectors.push_back(file(name));
  request.max_bytes = 2;
  request.max_items = 2;
  std::vector<std::string> messages;
  std::vector<std::vector<std::string>> pages;
  // Three pages are expected; the limit of five keeps a continuation that never ends from hanging
  // the test and leaves the surplus pages to show up in the comparison.
  for (int page = 0; page < 5; ++page) {
    auto selection = select(request);
    ASSERT_TRUE(selection) << format_command_error(selection.error());
    EXPECT_TRUE(selection->items.empty());
    EXPECT_EQ(selection->completeness, Completeness::Incomplete);
    std::vector<std::string> omitted;
    for (const ContentOmission& omission : selection->omissions) {
      EXPECT_EQ(omission.reason, ContentOmissionReason::ItemExceedsByteBudget);
      omitted.push_back(omission.identity);
      messages.push_back(omission.message);
    }
    pages.push_back(omitted);
    // A page without a continuation is the last. Otherwise the token goes into the same request,
    // whose selectors and limits stay unchanged between pages.
    if (!selection->continuation) break;
    request.continuation = selection->continuation;
  }
  EXPECT_EQ(pages, (std::vector<std::vector<std::string>>{
                       {"file:a", "file:b"}, {"file:c", "file:d"}, {"file:e"}}));
  // The messages run on across pages, so index 1 is "b" on the first page and index 2 is "c" on
  // the second. Their different wording tells an item refused by its size alone from one that was
  // read.
  EXPECT_EQ(messages[1], "path 'b' cannot fit within maxBytes 2");
  EXPECT_EQ(messages[2], "selected item is 3 bytes, above maxBytes 2");

  // Dropping the token starts again from the first item. Five omissions then fill a page of five
  // exactly, and no continuation may follow, since it could only lead to an empty page.
  request.continuation.reset();
  request.max_items = 5;
  auto one_page = select(request);
  ASSERT_TRUE(one_page);
  EXPECT_EQ(one_page->omissions.size(), 5u);
  EXPECT_FALSE(one_page->continuation);
}

TEST(RequestBounds, PacketMembersAreCountedWithTheBudget) {
  PacketRequest request;
  request.closure.root = "001";
  request.consumer_schema_version = "1.0.0";
  ContentSelector selector;
  selector.kind = SelectorKind::File;
  selector.path = "a";
  // One member above the bound, all copies of the same one, so nothing but their number sets the
  // request apart.
  request.members.assign(kMaxPacketMembers + 1, PacketMemberRequest{selector, {}});
  Config config;
  // The directory does not exist, yet the error is about the count, so the count is settled before
  // the path matters.
  auto refused = assemble_context_packet(
      config, "/nonexistent", request,
      {"repo", std::string(40, 'a'), std::string(40, 'b'), DirtyState::CleanExport}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      format_command_error(refused.error()),
      "usage error: a context-packet request may hold at most 4096 members; this one holds 4097");
}

TEST(RequestBounds, AJsonValueInsideARecordRepeatsNoKey) {
  // The prefix stops where the document's value begins; each case supplies that value and the
  // final "}}" closes the closure and the record.
  const std::string closure_prefix =
      R"({"consumerSchemaVersion": "1.0.0", "closure": {"digest": "sha256:x", "document": )";
  // The repeated key stands at the top, in an object within an array, and two objects down, where
  // both values are equal: the same value twice is still a duplicate.
  for (const char* document : {R"({"contentHash": "000", "contentHash": "abc"})",
                               R"({"members": [{"kind": "spec", "spec": "a", "spec": "b"}]})",
                               R"([1, {"x": {"y": 1, "y": 1}}])"}) {
    auto request = read_packet_request(closure_prefix + document + "}}");
    ASSERT_FALSE(request) << document;
    EXPECT_TRUE(request.error().starts_with("duplicate field `")) << request.error();
    EXPECT_NE(request.error().find(" at line 1 column "), std::string::npos) << request.error();
  }
  // Keys are compared within one object only: "a" and "b" appear at both levels here and are
  // accepted. The last two braces again close the closure and the record.
  auto distinct = read_packet_request(closure_prefix + R"({"a": {"b": 1}, "b": {"a": 1}}}})");
  ASSERT_TRUE(distinct) << distinct.error();
  EXPECT_EQ(distinct->closure.document->dump(), R"({"a":{"b":1},"b":{"a":1}})");

  // A tree for its own sake keeps the later of two keys, as manifests
  // written by other tools need.
  nlohmann::json tree;
  ASSERT_TRUE(parse_json_document(R"({"a": 1, "a": 2})", tree));
  EXPECT_EQ(tree.dump(), R"({"a":2})");
}

}  // namespace
}  // namespace brackwell
