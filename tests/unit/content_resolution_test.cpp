// Resolving each kind of content selector to its identity and its text or
// omission, the refusals that end a selection, and what the resolver loads.

#include <filesystem>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "core/content/content_resolver.h"
#include "core/content/selector_resolution.h"
#include "core/support/error_value.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
namespace fs = std::filesystem;

// The other fields keep their defaults, so a test sets just those its kind of selector needs.
ContentSelector bare_selector(SelectorKind kind) {
  ContentSelector selector;
  selector.kind = kind;
  return selector;
}

// The kind is a parameter because sections and owned units name a spec too; the caller then adds
// the anchor or the unit.
ContentSelector spec_selector(std::string spec, SelectorKind kind = SelectorKind::Spec) {
  ContentSelector selector = bare_selector(kind);
  selector.spec = std::move(spec);
  return selector;
}

ContentSelector obligation_selector(std::string obligation) {
  ContentSelector selector = bare_selector(SelectorKind::Obligation);
  selector.obligation = std::move(obligation);
  return selector;
}

ContentSelector id_selector(SelectorKind kind, std::string id) {
  ContentSelector selector = bare_selector(kind);
  selector.id = std::move(id);
  return selector;
}

// "identity | reason: message" or "identity | content@start-end"; an error
// as its display text.
std::string describe_resolved(const Result<SelectorResolution>& resolved) {
  // Tells three outcomes apart. An error has no identity and ends the selection, while an omission
  // and a text both follow the identity and ' | '.
  if (!resolved) return format_command_error(resolved.error());
  std::string out = resolved->identity + " | ";
  if (const auto* omission = std::get_if<SelectorOmission>(&resolved->resolution))
    return out + std::string(content_omission_reason_name(omission->reason)) + ": " +
           omission->message;
  const auto& located = std::get<LocatedContent>(resolved->resolution);
  return out + located.content + "@" + std::to_string(located.span.start_line) + "-" +
         std::to_string(located.span.end_line);
}

// Builds a small corpus and resolves selectors against it. The index and the symbol tables start
// out empty, and a test fills in what it needs before calling resolve.
class SelectorResolutionTest : public ::testing::Test, protected CorpusFixture {
 protected:
  void SetUp() override {
    minimal("010-alpha",
            "obligations:\n"
            "  - id: keep\n"
            "    kind: invariant\n"
            "    text: Keep it.\n"
            "    anchor: scope\n"
            "  - id: gone\n"
            "    kind: invariant\n"
            "    text: Gone.\n"
            "    anchor: scope\n"
            "    withdrawn: true\n",
            "# Alpha\n\n## Scope\n\nText.\n");
    minimal("011-beta");
    // Shares the ordinal 011 with the spec before it, so that '011' alone is ambiguous.
    minimal("011-gamma");
    repo.write("src/a.rs", "fn a() {}\n");
    repo.write("docs/guide.md", "guide\n");
    // Comes after the writes, since the registry is compiled from the specs on disk.
    compiled = compile();
    canonical = fs::canonical(repo.path());
  }

  // The resolver holds pointers to the fixture's registry, index and tables, so what a test
  // changes in them is seen by the next call. 100 is the byte budget.
  ContentResolver resolver() const {
    return {config, repo.path(), canonical, &compiled.document, &index, 100, &tables};
  }
  std::string resolve(const ContentSelector& selector, Projection projection = Projection::Full) {
    return describe_resolved(resolve_content_selector(resolver(), selector, projection));
  }

  CompiledCorpus compiled;
  fs::path canonical;
  CodebaseIndex index;
  SymbolTables tables;
};

TEST_F(SelectorResolutionTest, SpecsSectionsAndObligations) {
  // A spec that does not exist is an omission, and its identity keeps the ordinal as written,
  // there being no full name to put in its place.
  EXPECT_EQ(resolve(spec_selector("012")), "spec:012 | missing-content: spec '012' does not exist");
  // Two candidates are an error instead of an omission: picking one would be a guess, so the
  // selection ends.
  EXPECT_EQ(resolve(spec_selector("011")),
            "refused: spec '011' is ambiguous: 2 specs share that ordinal (011-beta, 011-gamma)");
  // The ordinal '010' is completed to '010-alpha' in the identity, so the short and the full name
  // lead to the same item.
  EXPECT_EQ(resolve(spec_selector("010"), Projection::Body),
            "spec:010-alpha | # Alpha\n\n## Scope\n\nText.\n@18-22");
  EXPECT_EQ(resolve(spec_selector("010"), Projection::Signature),
            "spec:010-alpha | unsupported-projection: a spec supports only full and body "
            "projections");
  // The full spec is read under the resolver's byte budget (100 here).
  EXPECT_EQ(resolve(spec_selector("010")),
            "spec:010-alpha | item-exceeds-byte-budget: path 'specs/010-alpha/spec.md' cannot fit "
            "within maxBytes 100");

  ContentSelector section = spec_selector("099", SelectorKind::SpecSection);
  section.anchor = "scope";
  // The missing spec is reported although the projection is unsupported too, so the spec is looked
  // up first. With spec 010 below, the same projection gets its own message.
  EXPECT_EQ(resolve(section, Projection::Signature),
            "section:099#scope | missing-content: spec '099' does not exist");
  section.spec = "010";
  EXPECT_EQ(resolve(section, Projection::Body),
            "section:010-alpha#scope | ## Scope\n\nText.\n@20-22");
  EXPECT_EQ(resolve(section, Projection::Signature),
            "section:010-alpha#scope | unsupported-projection: a spec section supports full and "
            "body projections");

  // The item is cut with its indent, hence the three spaces after the bar.
  const std::string keep =
      "obligation:010-alpha#keep |   - id: keep\n    kind: invariant\n    text: Keep it.\n    "
      "anchor: scope@8-11";
  EXPECT_EQ(resolve(obligation_selector("010#keep")), keep);
  // For an obligation the full text and the declaration are the same lines.
  EXPECT_EQ(resolve(obligation_selector("010#keep"), Projection::Declaration), keep);
  // 'gone' stands in the file but is marked withdrawn, and a withdrawn obligation is treated as
  // one that does not exist.
  EXPECT_EQ(resolve(obligation_selector("010#gone")),
            "obligation:010-alpha#gone | missing-content: obligation 'gone' does not exist");
  EXPECT_EQ(resolve(obligation_selector("099#keep")),
            "obligation:099#keep | missing-content: spec '099' does not exist");
  // An empty id, a blank in the ordinal, a second '#' and no '#' at all. These are malformed
  // selectors, so they are usage errors and not omissions.
  for (const char* bad : {"010#", "0 10#keep", "010#a#b", "keep"}) {
    EXPECT_EQ(resolve(obligation_selector(bad)),
              std::string("usage error: invalid qualified obligation '") + bad + "'");
  }
}

TEST_F(SelectorResolutionTest, FilesDirectoryMembersAndTests) {
  ContentSelector file = bare_selector(SelectorKind::File);
  file.path = "./src//a.rs";
  // The identity uses the normalised path, so different spellings of one file give one identity.
  EXPECT_EQ(resolve(file), "file:src/a.rs | fn a() {}\n@1-1");
  EXPECT_EQ(resolve(file, Projection::Body),
            "file:src/a.rs | unsupported-projection: explicit files support only the full "
            "projection");
  file.path = "a/../../x";
  // A selector's own path with '..' is an error. The same kind of path found in the index is just
  // an omission, as the owned unit test shows.
  EXPECT_EQ(resolve(file), "refused: 'a/../../x' has a '..' segment");

  ContentSelector member = bare_selector(SelectorKind::DirectoryMember);
  member.directory = "docs/";
  member.member = "./guide.md";
  // Directory and member are normalised separately and joined with '#' in the identity.
  EXPECT_EQ(resolve(member), "directory-member:docs#guide.md | guide\n@1-1");
  // The target is inside the repository but outside 'docs', which is enough for a refusal.
  fs::create_symlink(repo.path() / "src/a.rs", repo.path() / "docs/a.rs");
  member.member = "a.rs";
  EXPECT_EQ(resolve(member),
            "refused: path-escape: directory member 'docs/a.rs' leaves its named directory");

  // Test selectors are recognised and get an identity, but are not resolved to text.
  EXPECT_EQ(resolve(id_selector(SelectorKind::Test, "t::x"), Projection::Body),
            "test:t::x | unsupported-selector: test selectors require a resolver that binds test "
            "attributes to nested functions");
}

// An owned unit is read from the locations the index records for it. Each step below changes that
// record and resolves the same selector again.
TEST_F(SelectorResolutionTest, OwnedUnitsFromTheIndex) {
  UnitRef unit = UnitRef::of_file("src/a.rs");
  ContentSelector owned = spec_selector("010", SelectorKind::OwnedUnit);
  owned.unit = unit;
  // The unit is written into the identity as indented JSON with its final newline, so the bar in
  // the output starts a new line.
  const std::string identity =
      "owned-unit:010-alpha#{\n  \"kind\": \"file\",\n  \"path\": \"src/a.rs\"\n}\n";
  EXPECT_EQ(resolve(owned), identity + " | missing-content: owned unit does not resolve");

  TraceMapping mapping;
  mapping.spec_id = "010-alpha";
  // The third value is the ownership flag, false at first. The unit is recorded and has a
  // location, yet without ownership it does not resolve.
  mapping.resolved_units.push_back({unit, RelationKind::Establishes, false, {{"src/a.rs", {}}}});
  index.traceability.mappings.push_back(mapping);
  EXPECT_EQ(resolve(owned), identity + " | missing-content: owned unit does not resolve");

  index.traceability.mappings[0].resolved_units[0].ownership = true;
  // The location has no line span, so the file is read whole.
  EXPECT_EQ(resolve(owned), identity + " | fn a() {}\n@1-1");
  EXPECT_EQ(resolve(owned, Projection::Body),
            identity + " | unsupported-projection: owned units support only the full projection");

  // A reference into the index, so each assignment below replaces what the resolver will find.
  auto& locations = index.traceability.mappings[0].resolved_units[0].locations;
  // The trailing slash marks a directory, which has no text of its own to return.
  locations = {{"src/", std::nullopt}};
  EXPECT_EQ(resolve(owned), identity +
                                " | unsupported-selector: directory owned units require a "
                                "directory-member selector");
  locations = {{"../x", std::nullopt}};
  EXPECT_EQ(resolve(owned), identity + " | missing-content: '../x' has a '..' segment");
  // The two locations are identical and still count as two; they are not merged first.
  locations = {{"src/a.rs", LineSpan{1, 1}}, {"src/a.rs", LineSpan{1, 1}}};
  EXPECT_EQ(resolve(owned), identity +
                                " | unsupported-selector: owned unit resolves to more than one "
                                "textual location");
}

// Symbols and modules are looked up in the tables by name, and the text is then cut from the file
// each entry points to.
TEST_F(SelectorResolutionTest, SymbolsAndModules) {
  SymbolCollector collector;
  collector.add_symbol(LocationTier::Primary, "a::f", "src/a.rs", LineSpan{1, 1});
  collector.add_symbol(LocationTier::Primary, "a::twice", "src/a.rs", LineSpan{1, 1});
  // 'src/b.rs' was never written. The ambiguity is found in the tables alone, before a file is
  // opened.
  collector.add_symbol(LocationTier::Primary, "a::twice", "src/b.rs", LineSpan{1, 1});
  collector.add_module(LocationTier::Primary, "a", "src/a.rs", std::nullopt);
  // finish() is called on a moved collector, which must not be used afterwards.
  tables = std::move(collector).finish();
  EXPECT_EQ(resolve(id_selector(SelectorKind::Symbol, "a::f")), "symbol:a::f | fn a() {}\n@1-1");
  EXPECT_EQ(resolve(id_selector(SelectorKind::Symbol, "a::f"), Projection::Declaration),
            "symbol:a::f | unsupported-projection: structural declarations are not separately "
            "defined");
  // An unknown symbol is an omission, but one with two places is a refusal, the same split as for
  // spec ordinals.
  EXPECT_EQ(resolve(id_selector(SelectorKind::Symbol, "a::g")),
            "symbol:a::g | missing-content: symbol 'a::g' does not resolve");
  EXPECT_EQ(resolve(id_selector(SelectorKind::Symbol, "a::twice")),
            "refused: symbol selector 'a::twice' is ambiguous");
  // The module was added without a span, which stands for the whole file.
  EXPECT_EQ(resolve(id_selector(SelectorKind::Module, "a")), "module:a | fn a() {}\n@1-1");
  EXPECT_EQ(resolve(id_selector(SelectorKind::Module, "a"), Projection::Body),
            "module:a | unsupported-projection: a file module supports only the full projection");
}

// A resolver without the data a selector needs was put together wrongly by its caller. That must
// not look like missing content, so it is an internal error naming what is lacking.
TEST_F(SelectorResolutionTest, KnowledgeNotHeldIsAnInternalError) {
  ContentResolver bare{config, repo.path(), canonical, nullptr, nullptr, 100, nullptr};
  ContentSelector owned = spec_selector("010", SelectorKind::OwnedUnit);
  EXPECT_EQ(
      describe_resolved(resolve_content_selector(bare, spec_selector("010"), Projection::Full)),
      "internal error: the content resolver holds no registry for a spec selector");
  EXPECT_EQ(describe_resolved(resolve_content_selector(bare, id_selector(SelectorKind::Module, "a"),
                                                       Projection::Full)),
            "internal error: the content resolver holds no symbol tables for a module selector");
  // With the registry in place, the index is the next thing an owned unit lacks.
  bare.registry = &compiled.document;
  EXPECT_EQ(describe_resolved(resolve_content_selector(bare, owned, Projection::Full)),
            "internal error: the content resolver holds no codebase index for a owned-unit "
            "selector");
}

// Loading follows the selectors: files need neither registry nor index, specs need the registry,
// and symbols need the index as well.
TEST_F(SelectorResolutionTest, TheResolverLoadsOnlyWhatSelectorsNeed) {
  ContentSelector file = bare_selector(SelectorKind::File);
  file.path = "src/a.rs";
  // No committed registry and no index: files alone still resolve.
  auto files = build_content_resolver(config, repo.path(), {file}, Projection::Full, 100);
  ASSERT_TRUE(files) << format_command_error(files.error());
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].identity, "file:src/a.rs");

  ContentSelector spec = spec_selector("010");
  // One spec selector is enough to require the registry, so the call fails as a whole although the
  // file beside it would resolve.
  auto stale = build_content_resolver(config, repo.path(), {file, spec}, Projection::Body, 100);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind(), ErrorKind::Stale);

  commit_registry();
  auto fresh = build_content_resolver(config, repo.path(), {spec}, Projection::Body, 100);
  ASSERT_TRUE(fresh) << format_command_error(fresh.error());
  // The selector names no projection of its own, so it gets the default passed to the call.
  EXPECT_EQ((*fresh)[0].projection, Projection::Body);
  EXPECT_TRUE(std::holds_alternative<LocatedContent>((*fresh)[0].resolution));

  // The index is asked for only now, and there is none.
  auto symbol = build_content_resolver(
      config, repo.path(), {id_selector(SelectorKind::Symbol, "a")}, Projection::Full, 100);
  ASSERT_FALSE(symbol);
  // The message must name what is absent, so the user knows which file to produce.
  EXPECT_NE(format_command_error(symbol.error()).find("codebase-index"), std::string::npos)
      << format_command_error(symbol.error());

  // In the working tree, without a projection, the full one.
  spec.projection.reset();
  // The result has two layers: an error, or an optional omission. An empty optional means that the
  // selector leads to text.
  auto omitted = resolve_selector_in_worktree(config, repo.path(), &compiled.document, nullptr,
                                              spec_selector("099"));
  ASSERT_TRUE(omitted);
  ASSERT_TRUE(omitted->has_value());
  EXPECT_EQ((*omitted)->message, "spec '099' does not exist");
  auto selected =
      resolve_selector_in_worktree(config, repo.path(), &compiled.document, nullptr, spec);
  ASSERT_TRUE(selected);
  // The full spec passes here, though it was too large under the budget of 100 above; this call
  // takes no budget.
  EXPECT_FALSE(selected->has_value());
}

}  // namespace
}  // namespace brackwell
