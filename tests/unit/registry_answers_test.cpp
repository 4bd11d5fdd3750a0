// The simple answers of `registry`: spec lookup by id or ordinal, listing
// and counting by status, the show lines and the relationship neighborhood.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/queries/relationships.h"
#include "core/queries/resolve_spec.h"
#include "core/queries/spec_listing.h"
#include "core/queries/spec_show.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

using testing::minimal_spec_record;

// Builds on the minimal record and replaces the id, status and title only. The path, creation date
// and summary stay those of the minimal record whatever id is given, which is why the show test
// below can expect a fixed date.
SpecRecord spec(std::string id, Status status = Status::Draft, std::string title = "T") {
  SpecRecord record = minimal_spec_record();
  record.id = std::move(id);
  record.status = status;
  record.title = std::move(title);
  return record;
}

// Turns an error into the text a user would see, so a test can check kind and message in one
// string.
std::string error_of(const CommandError& e) {
  return format_command_error(e);
}

TEST(ResolveSpec, ExactIdWinsThenOneOrdinal) {
  RegistryDocument r;
  // The ids cover three situations for an ordinal: 049 is both a whole id and the ordinal of
  // another spec, 050 belongs to one spec, and 051 is shared by two.
  r.specs = {spec("049"), spec("049-a"), spec("050-b"), spec("051-c"), spec("051-d")};
  struct Case {
    std::string reference;
    std::string outcome;
  } cases[] = {
      {"049", "049"},  // an id equal to the reference beats the ordinal of 049-a
      {"050", "050-b"},
      {"050-b", "050-b"},
      {"051", "not found: spec '051' is ambiguous: 2 specs share that ordinal (051-c, 051-d)"},
      {"052", "not found: spec '052'"},
      {"50", "not found: spec '50'"},
      {"050-B", "not found: spec '050-B'"},
  };
  // One string holds either the id found or the error text, so successes and failures go through
  // the same comparison. Ordinals are matched as text and not as numbers: "050" finds 050-b while
  // "50" finds nothing. Case counts too, as "050-B" shows.
  for (const Case& c : cases) {
    auto found = resolve_spec(r, c.reference);
    EXPECT_EQ(found ? (*found)->id : error_of(found.error()), c.outcome) << c.reference;
  }
}

TEST(SpecListing, StatusWordsAreExactAndRowsKeepRegistryOrder) {
  for (const char* word : {"draft", "approved", "superseded", "retired"})
    EXPECT_TRUE(parse_status_filter(word)) << word;
  // Near misses of a valid word: the filter neither folds case nor trims blanks, and the empty
  // word is an error rather than a request for every status.
  for (const char* word : {"Draft", " draft", "draft ", "", "active"}) {
    auto parsed = parse_status_filter(word);
    ASSERT_FALSE(parsed) << word;
    // The rejected word is quoted unchanged, so " draft" keeps its blank and the empty word shows
    // as two quotes with nothing between.
    EXPECT_EQ(error_of(parsed.error()), std::string("not found: unknown status '") + word +
                                            "' (expected draft|approved|superseded|retired)");
  }

  RegistryDocument r;
  r.specs = {spec("001-a", Status::Draft, "Alpha"), spec("002-b", Status::Superseded, "Beta"),
             spec("003-c", Status::Draft, "Gamma")};
  // A status selects the matching specs in registry order; the empty optional below selects them
  // all.
  EXPECT_EQ(list_spec_ids(r, Status::Draft), (std::vector<std::string>{"001-a", "003-c"}));
  EXPECT_EQ(list_spec_ids(r, std::nullopt).size(), 3u);
  // The status column is 13 characters wide: "draft" is followed by 8 blanks and "superseded" by
  // 3, so the titles line up.
  EXPECT_EQ(render_spec_rows(filter_specs(r, std::nullopt)),
            (std::vector<std::string>{"001-a  draft        Alpha", "002-b  superseded   Beta",
                                      "003-c  draft        Gamma"}));
  // With no match the rows hold one placeholder line meant for a reader, while the id list below
  // stays truly empty.
  EXPECT_EQ(render_spec_rows(filter_specs(r, Status::Retired)),
            (std::vector<std::string>{"(no specs)"}));
  EXPECT_TRUE(list_spec_ids(r, Status::Retired).empty());
}

TEST(SpecListing, StatusCountsWithAndWithoutZeros) {
  RegistryDocument empty;
  EXPECT_EQ(render_status_counts(count_statuses(empty), false),
            (std::vector<std::string>{"total:      0", "draft:      0", "approved:   0",
                                      "superseded: 0", "retired:    0"}));
  // Leaving out zeros applies to the single statuses only; the total is printed even when it is
  // zero.
  EXPECT_EQ(render_status_counts(count_statuses(empty), true),
            (std::vector<std::string>{"total:      0"}));

  RegistryDocument r;
  r.specs = {spec("001-a"), spec("002-b"), spec("003-c", Status::Retired)};
  const StatusCounts counts = count_statuses(r);
  // The counts stand in the order total, draft, approved, superseded, retired. The first two specs
  // take the helper's default status, which gives 2 drafts out of 3.
  EXPECT_EQ(counts, (StatusCounts{3, 2, 0, 0, 1}));
  EXPECT_EQ(render_status_counts(counts, true),
            (std::vector<std::string>{"total:      3", "draft:      2", "retired:    1"}));
  EXPECT_EQ(status_counts_json(counts, true), (Json{{"total", 3}, {"draft", 2}, {"retired", 1}}));
  EXPECT_EQ(status_counts_json(counts, false),
            (Json{{"total", 3}, {"draft", 2}, {"approved", 0}, {"superseded", 0}, {"retired", 1}}));
}

TEST(SpecShow, LinesTrimTextsAndNameTheContentHash) {
  SpecRecord record = spec("001-a");
  record.summary = "  The summary.\n";
  // Without an intent and a hash there are six lines, and the blanks and newline around the
  // summary are gone.
  EXPECT_EQ(render_show_lines(record, std::nullopt),
            (std::vector<std::string>{"id:      001-a", "title:   T", "status:  draft",
                                      "created: 2026-01-02", "path:    specs/001-a/spec.md",
                                      "summary: The summary."}));
  record.intent = Intent{" Goal. ", {"\tnot this ", "nor that"}};
  std::vector<std::string> lines = render_show_lines(record, std::string(64, 'e'));
  // Six basic lines, one for the goal, two for what is not intended and one for the hash make 10.
  // The count is asserted because the lines below index up to 9.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[6], "intent:  Goal.");
  EXPECT_EQ(lines[7], "  not:   not this");
  EXPECT_EQ(lines[8], "  not:   nor that");
  EXPECT_EQ(lines[9], "contentHash: " + std::string(64, 'e') +
                          "  (sha256 over path + NUL + normalized spec.md bytes; not the bare "
                          "file digest)");
}

TEST(SpecShow, AnIdThatIsNoPlainFileNameReadsNoFile) {
  // The ids of a tampered registry cannot lead the shard read elsewhere.
  Config config;
  for (const char* id : {"../../outside", "a/b", ".hidden", "CON", "x\\y", ""}) {
    auto hash = read_spec_shard(config, "/nonexistent-root", id);
    // The answer has two levels: the call itself succeeds, and the optional inside it is empty. A
    // bad id therefore counts as having no shard and is not an error.
    ASSERT_TRUE(hash) << id;
    EXPECT_FALSE(*hash) << id;
  }
}

TEST(Relationships, IncomingListsMatchIdsExactlyAndOnce) {
  RegistryDocument r;
  SpecRecord a = spec("001-a");
  // The spec depends on itself, so it must also turn up in its own incoming list.
  a.depends_on = {"001-a", "002-b"};
  // An item is either a bare id or an id with a scope; both forms contribute just the id to the
  // outgoing list.
  a.supersedes = {SupersedeItem{std::string("002-b")},
                  SupersedeItem{SupersedeScoped{"003-c", SupersedeScope::Partial}}};
  a.amends = {"003-c"};
  SpecRecord b = spec("002-b");
  // The repeated 001-a must give a single incoming entry for 002-b.
  b.depends_on = {"001", "001-a", "001-a"};  // the ordinal names nothing here
  b.amends = {"001-a"};
  SpecRecord c = spec("003-c");
  // Both forms name the same spec, which must still list 003-c once as its successor.
  c.supersedes = {SupersedeItem{SupersedeScoped{"001-a", SupersedeScope::Full}},
                  SupersedeItem{std::string("001-a")}};
  r.specs = {a, b, c, spec("004-d")};

  // The reference asked for may be an ordinal, unlike the ids inside the relationship lists, which
  // must match in full.
  auto n = query_relationships(r, "001");
  ASSERT_TRUE(n);
  // After the id come the outgoing depends_on, supersedes and amends, then the incoming
  // superseded_by, amended_by and depended_on_by.
  EXPECT_EQ(*n, (RelationshipNeighborhood{"001-a",
                                          {"001-a", "002-b"},
                                          {"002-b", "003-c"},
                                          {"003-c"},
                                          {"003-c"},
                                          {"002-b"},
                                          {"001-a", "002-b"}}));
  EXPECT_EQ(render_relationships(*n),
            (std::vector<std::string>{
                "001-a", "  depends_on: 001-a, 002-b", "  supersedes: 002-b, 003-c",
                "  amends: 003-c", "  superseded_by (incoming): 003-c",
                "  amended_by (incoming): 002-b", "  depended_on_by (incoming): 001-a, 002-b"}));

  // A spec without relationships renders as its id alone, since empty lists get no line. The JSON
  // form keeps all seven members, with empty arrays.
  auto alone = query_relationships(r, "004-d");
  ASSERT_TRUE(alone);
  EXPECT_EQ(render_relationships(*alone), (std::vector<std::string>{"004-d"}));
  Json json = relationships_json(*alone);
  EXPECT_EQ(json.size(), 7u);
  EXPECT_EQ(json["dependedOnBy"], Json::array());
  // An unknown spec is a failure, distinct from a known one that has no relationships.
  EXPECT_FALSE(query_relationships(r, "009"));
}

}  // namespace
}  // namespace brackwell
