// The selection engine over a directory standing for an exported snapshot:
// request limits, the snapshot identity check, ordering, coalescing, paging
// under both budgets, continuations and completeness.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/content/selection.h"
#include "core/support/error_value.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;

// Runs select_content over three small files and checks the items, omissions, coalesced selectors
// and continuation of the page it returns. A test builds a ContentRequest from selectors, a
// default projection and two budgets, and passes it through the fixture's select. To resume, it
// copies the returned continuation into the same request. The budgets are picked to fit the file
// sizes written in SetUp, so those sizes can't change alone. The digest test at the end needs no
// directory and calls the digest functions directly.
ContentSelector file_selector(std::string path, bool required = true) {
  ContentSelector selector;
  selector.kind = SelectorKind::File;
  selector.path = std::move(path);
  selector.required = required;
  return selector;
}

// Both identities are 40 lowercase hexadecimal digits, so they pass the identity check. As the
// default of select, it also keeps the snapshot unchanged between the pages of a resumed request.
const SnapshotRef kSnapshot{"repo", std::string(40, 'a'), std::string(40, 'b'),
                            DirtyState::CleanExport};

class SelectionTest : public ::testing::Test, protected CorpusFixture {
 protected:
  // The sizes decide where pages break: a and b together are 900 bytes, all three are 1100. A
  // budget of 1000 therefore cuts before c, and a budget of 500 can never hold a.
  void SetUp() override {
    repo.write("a", std::string(600, 'a'));
    repo.write("b", std::string(300, 'b'));
    repo.write("c", std::string(200, 'c'));
  }
  Result<ContentSelection> select(const ContentRequest& request,
                                  const SnapshotRef& snapshot = kSnapshot) const {
    return select_content(config, repo.path(), request, snapshot);
  }
  // Keeps the order of the page, so comparing the result checks the ordering as well as the
  // membership.
  static std::vector<std::string> identities(const ContentSelection& selection) {
    std::vector<std::string> out;
    for (const ContentItem& item : selection.items) out.push_back(item.identity);
    return out;
  }
};

TEST_F(SelectionTest, LimitsComeBeforeTheSnapshotIdentity) {
  // All three text fields are bad here. A row that expects a limit error passes only if the limits
  // are tested before the snapshot.
  const SnapshotRef invalid{" ", "x", "y", DirtyState::CleanExport};
  struct Case {
    std::vector<ContentSelector> selectors;
    uint64_t max_bytes, max_items;
    std::string error;
  };
  // The rows try zero and the first value above each maximum. The last row has good limits, so the
  // snapshot is reached, and its blank repository is reported ahead of its malformed revision and
  // tree.
  const Case cases[] = {
      {{}, 10, 10, "usage error: content selectors must not be empty"},
      {{file_selector("a")}, 0, 10, "usage error: maxBytes must be from 1 through 1048576"},
      {{file_selector("a")}, 1048577, 10, "usage error: maxBytes must be from 1 through 1048576"},
      {{file_selector("a")}, 10, 0, "usage error: maxItems must be from 1 through 256"},
      {{file_selector("a")}, 10, 257, "usage error: maxItems must be from 1 through 256"},
      {{file_selector("a")}, 10, 10, "usage error: snapshot repository must not be empty"},
  };
  for (const Case& c : cases) {
    ContentRequest request{c.selectors, Projection::Full, c.max_bytes, c.max_items, {}};
    auto selection = select(request, invalid);
    ASSERT_FALSE(selection);
    EXPECT_EQ(format_command_error(selection.error()), c.error);
  }
}

TEST_F(SelectionTest, SnapshotIdentities) {
  // This one has an accepted length and fails on its case alone; the next is one digit short of
  // 40.
  const std::string upper(40, 'A');
  const std::string short_id(39, 'a');
  const std::string long_id(64, 'f');
  EXPECT_TRUE(validate_snapshot_identity({"r", long_id, long_id, DirtyState::CleanExport}));
  // Each row has one bad field, so the name in the message shows which field was refused. A tree
  // of 41 digits shows that lengths between 40 and 64 are not accepted.
  for (auto [revision, tree, named] :
       {std::tuple{upper, long_id, "revision"}, std::tuple{short_id, long_id, "revision"},
        std::tuple{long_id, std::string(41, 'a'), "tree"}}) {
    auto checked = validate_snapshot_identity({"r", revision, tree, DirtyState::CleanExport});
    ASSERT_FALSE(checked);
    EXPECT_EQ(format_command_error(checked.error()),
              std::string("usage error: snapshot ") + named +
                  " must be a full lowercase object identity");
  }
}

TEST_F(SelectionTest, PagesUnderTheByteBudgetAndResumes) {
  // 600 + 300 = 900 fits in 1000, but adding c would make 1100, so the first page stops after b.
  ContentRequest request{
      {file_selector("a"), file_selector("b"), file_selector("c")}, Projection::Full, 1000, 64, {}};
  auto first = select(request);
  ASSERT_TRUE(first) << format_command_error(first.error());
  EXPECT_EQ(identities(*first), (std::vector<std::string>{"file:a", "file:b"}));
  EXPECT_EQ(first->completeness, Completeness::Partial);
  ASSERT_TRUE(first->continuation);
  EXPECT_EQ(first->continuation->next_identity, "file:c");
  // Ordinals count from zero over the whole ordered selection: a is 0, b is 1, and c comes next at
  // 2.
  EXPECT_EQ(first->continuation->next_ordinal, 2u);
  EXPECT_EQ(first->items[0].snapshot, kSnapshot);

  // Everything else in the request must stay as it was, because the continuation is bound to it.
  request.continuation = first->continuation;
  auto second = select(request);
  ASSERT_TRUE(second) << format_command_error(second.error());
  EXPECT_EQ(identities(*second), (std::vector<std::string>{"file:c"}));
  EXPECT_EQ(second->completeness, Completeness::Complete);
  EXPECT_FALSE(second->continuation);

  // Bound to the request, the snapshot and the ordered content.
  const std::string stale =
      "refused: stale-continuation: request, snapshot, or ordered content changed";
  ContentRequest changed = request;
  // A budget of 999 would break the pages at the same place, so the refusal comes from the changed
  // request and not from a different result.
  changed.max_bytes = 999;
  EXPECT_EQ(format_command_error(select(changed).error()), stale);
  SnapshotRef moved = kSnapshot;
  // The new revision is still well formed, so it passes the identity check and is refused as
  // stale.
  moved.revision = std::string(40, 'c');
  EXPECT_EQ(format_command_error(select(request, moved).error()), stale);
  changed = request;
  // The identity still says file:c, which stands at ordinal 2. Ordinal 3 is past the last item and
  // ordinal 1 belongs to b, so neither agrees with it.
  changed.continuation->next_ordinal = 3;
  EXPECT_EQ(format_command_error(select(changed).error()), stale);
  changed.continuation->next_ordinal = 1;
  EXPECT_EQ(format_command_error(select(changed).error()), stale);
}

TEST_F(SelectionTest, PagesUnderTheItemBudget) {
  // The byte budget is at its maximum, so only the limit of one item ends a page.
  ContentRequest request{{file_selector("c"), file_selector("b"), file_selector("a")},
                         Projection::Full,
                         1048576,
                         1,
                         {}};
  std::vector<Completeness> pages;
  std::vector<std::string> seen;
  // Three pages are expected. The bound of four keeps a continuation that never ends from hanging
  // the test, and the extra page would fail the comparisons below.
  for (int page = 0; page < 4; ++page) {
    auto selection = select(request);
    ASSERT_TRUE(selection) << format_command_error(selection.error());
    pages.push_back(selection->completeness);
    for (const std::string& id : identities(*selection)) seen.push_back(id);
    if (!selection->continuation) break;
    request.continuation = selection->continuation;
  }
  // Identity order, not request order.
  EXPECT_EQ(seen, (std::vector<std::string>{"file:a", "file:b", "file:c"}));
  EXPECT_EQ(pages, (std::vector<Completeness>{Completeness::Partial, Completeness::Partial,
                                              Completeness::Complete}));
}

TEST_F(SelectionTest, OversizedItemsAndOmissionsOnEveryPage) {
  ContentSelector test;
  test.kind = SelectorKind::Test;
  test.id = "t";
  ContentRequest request{
      {file_selector("a"), test, file_selector("c")}, Projection::Full, 500, 64, {}};
  auto selection = select(request);
  ASSERT_TRUE(selection) << format_command_error(selection.error());
  // Paging goes on past an item that can't fit in any page: a is left out at 600 bytes against
  // 500, and c is still returned.
  EXPECT_EQ(identities(*selection), (std::vector<std::string>{"file:c"}));
  // Partial would promise more on a later page; here the omitted selectors will not arrive on one.
  EXPECT_EQ(selection->completeness, Completeness::Incomplete);
  ASSERT_EQ(selection->omissions.size(), 2u);
  EXPECT_EQ(selection->omissions[0].identity, "file:a");
  EXPECT_EQ(selection->omissions[0].reason, ContentOmissionReason::ItemExceedsByteBudget);
  EXPECT_EQ(selection->omissions[0].message, "selected item is 600 bytes, above maxBytes 500");
  EXPECT_EQ(selection->omissions[1].identity, "test:t");
  EXPECT_EQ(selection->omissions[1].reason, ContentOmissionReason::UnsupportedSelector);

  request.selectors = {file_selector("a")};
  selection = select(request);
  ASSERT_TRUE(selection);
  EXPECT_TRUE(selection->items.empty());
  // With only the oversized item selected the page is empty, and there is no continuation, since
  // resuming at that item would never get past it.
  EXPECT_FALSE(selection->continuation);
  EXPECT_EQ(selection->completeness, Completeness::Incomplete);
}

TEST_F(SelectionTest, CoalescingKeepsTheLowestPosition) {
  // Positions count from zero: b is named at 0 and 1, the second time as ./b, which has the same
  // identity, and missing at 2 and 4.
  ContentRequest request{
      {file_selector("b", false), file_selector("./b"), file_selector("missing", false),
       file_selector("c"), file_selector("missing", true)},
      Projection::Full,
      1048576,
      64,
      {}};
  auto selection = select(request);
  ASSERT_TRUE(selection) << format_command_error(selection.error());
  EXPECT_EQ(identities(*selection), (std::vector<std::string>{"file:b", "file:c"}));
  // The item carries the selector from the lowest position, with its path and its optional flag as
  // given there.
  EXPECT_EQ(selection->items[0].selector, file_selector("b", false));
  ASSERT_EQ(selection->coalesced_selectors.size(), 2u);
  EXPECT_EQ(selection->coalesced_selectors[0],
            (CoalescedSelector{"file:b", Projection::Full, {0, 1}}));
  EXPECT_EQ(selection->coalesced_selectors[1],
            (CoalescedSelector{"file:missing", Projection::Full, {2, 4}}));
  ASSERT_EQ(selection->omissions.size(), 1u);
  // Position 2 is optional and position 4 is required. The merged omission counts as required, so
  // one required selector is enough.
  EXPECT_TRUE(selection->omissions[0].required);
  EXPECT_EQ(selection->omissions[0].message, "path 'missing' does not exist");
}

TEST_F(SelectionTest, ProjectionsOrderItemsOfOneIdentity) {
  minimal("001-a", "", "# A\n\nText.\n");
  commit_registry();
  ContentSelector body;
  body.kind = SelectorKind::Spec;
  body.spec = "001";
  body.projection = Projection::Body;
  ContentSelector full = body;
  // Without a projection of its own, this selector takes the request's default, which is Full.
  full.projection.reset();
  ContentRequest request{{body, full}, Projection::Full, 1048576, 64, {}};
  auto selection = select(request);
  ASSERT_TRUE(selection) << format_command_error(selection.error());
  ASSERT_EQ(selection->items.size(), 2u);
  // Both items have the same identity, so the projection settles the order, and Full precedes Body
  // although the request lists them the other way round.
  EXPECT_EQ(selection->items[0].requested_projection, Projection::Full);
  EXPECT_EQ(selection->items[1].requested_projection, Projection::Body);
  EXPECT_EQ(selection->items[1].content, "# A\n\nText.\n");
  // Selectors are merged only when identity and projection both match.
  EXPECT_TRUE(selection->coalesced_selectors.empty());
}

TEST(SelectionDigests, TheRequestDigestIgnoresItsContinuation) {
  ContentRequest request{{file_selector("a")}, Projection::Full, 10, 10, {}};
  const std::string plain = digest_content_request(request).value();
  request.continuation = ContentContinuation{"sha256:x", "sha256:y", "file:a", 0};
  EXPECT_EQ(digest_content_request(request).value(), plain);
  // The continuation is still set, so the digest differs from plain through max_items alone.
  request.max_items = 11;
  EXPECT_NE(digest_content_request(request).value(), plain);
  // The prefix takes 7 characters and the SHA-256 value 64 hexadecimal digits, 71 in all.
  EXPECT_EQ(plain.size(), 71u);
  EXPECT_TRUE(plain.starts_with("sha256:"));
  SnapshotRef other = kSnapshot;
  // Nothing but the dirty state differs, which shows that it is part of the snapshot digest.
  other.dirty_state = DirtyState::CleanWorkingTree;
  EXPECT_NE(digest_snapshot_ref(kSnapshot).value(), digest_snapshot_ref(other).value());
}

}  // namespace
}  // namespace brackwell
