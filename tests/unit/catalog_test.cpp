/*
 * Checks the capability catalog at each stage, from its raw rows to the JSON it is published as.
 * The table tests read the rows directly, and the catalog tests assemble the whole from them and
 * look at counts, order, selected members and text. Most of these tests build a catalog of their
 * own through `built_catalog` and look entries up by name, so no catalog is shared between tests.
 * The last test compares the rendered document with a golden file, which it can also rewrite.
 */
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "core/catalog/capabilities_document.h"
#include "core/catalog/catalog.h"
#include "core/catalog/compatibility.h"
#include "core/catalog/operation_builder.h"
#include "core/catalog/operation_tables.h"
#include "core/catalog/operations.h"
#include "core/catalog/serialize.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

namespace t = catalog_tables;

// A build error is recorded as a non-fatal failure and an empty catalog comes back, so the calling
// test runs on. A later `named` lookup in that empty catalog then throws.
CapabilityCatalog built_catalog() {
  auto catalog = build_capability_catalog();
  EXPECT_TRUE(catalog) << (catalog ? "" : catalog.error().message());
  return catalog ? *catalog : CapabilityCatalog{};
}

// The result refers into the vector of the catalog passed in, so that catalog must outlive it.
// Callers keep the catalog in a local for this reason; passing a temporary and keeping the
// reference would leave it dangling.
const CatalogOperation& named(const CapabilityCatalog& catalog, std::string_view name) {
  auto found = std::find_if(catalog.operations.begin(), catalog.operations.end(),
                            [&](const auto& op) { return op.name == name; });
  // Throwing ends the test at a misspelt or missing name, where dereferencing the end iterator
  // would be undefined.
  if (found == catalog.operations.end())
    throw std::runtime_error("no operation " + std::string(name));
  return *found;
}

// Keeps the order in which the outcomes are declared, so comparing with a literal list checks the
// order as well as the codes.
std::vector<int> exit_codes(const CatalogOperation& op) {
  std::vector<int> codes;
  for (const auto& outcome : op.outcomes) codes.push_back(outcome.exit_code);
  return codes;
}

// A misspelt name in any table would silently drop its row.
TEST(CatalogTables, EveryRowNamesAnOperation) {
  std::set<std::string_view> names;
  // `insert` returns false in `second` for a name already present, so filling the set also proves
  // that no operation has two identity rows.
  for (const auto& row : t::identity_rows()) EXPECT_TRUE(names.insert(row.name).second) << row.name;
  // The row types differ from table to table; the generic parameter needs no more than a `name`
  // member on each row.
  auto check = [&](auto rows, const char* table) {
    for (const auto& row : rows) EXPECT_TRUE(names.contains(row.name)) << table << ": " << row.name;
  };
  check(t::governed_by_rows(), "governedBy");
  check(t::flag_spec_rows(), "flag specs");
  check(t::budget_rows(), "budget");
  check(t::effects_rows(), "effects");
  check(t::network_rows(), "network");
  check(t::environment_rows(), "environment");
  check(t::signing_effects_rows(), "signing");
  check(t::precondition_rows(), "preconditions");
  check(t::finding_outcome_rows(), "outcomes");
  check(t::output_schema_rows(), "output schemas");
  check(t::facade_rows(), "facades");
  check(t::example_rows(), "examples");
  check(t::pin_example_rows(), "pin examples");
  // These rows are keyed by member and carry a list of operations, so `check` can't be used and
  // each listed name is looked up instead.
  for (const auto& row : t::direct_member_rows()) {
    for (auto name : row.operations)
      EXPECT_TRUE(names.contains(name)) << row.member << ": " << name;
  }
  for (auto name : t::repository_free_operations()) EXPECT_TRUE(names.contains(name)) << name;

  // Each operation has exactly one row in the tables that cover all of them.
  for (auto name : names) {
    // Counting, rather than searching, catches a doubled row as well as an absent one.
    auto count = [&](auto rows) {
      return std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
    };
    EXPECT_EQ(count(t::governed_by_rows()), 1) << name;
    EXPECT_EQ(count(t::effects_rows()), 1) << name;
    // Operations under `library.` have no command line, so a flag or outcome row for one is as
    // wrong as a missing row for a command.
    bool library = name.starts_with("library.");
    EXPECT_EQ(count(t::flag_spec_rows()), library ? 0 : 1) << name;
    EXPECT_EQ(count(t::finding_outcome_rows()), library ? 0 : 1) << name;
  }
}

TEST(CatalogTables, OutputSchemaVersionsAgreeWithCompatibility) {
  // Each row states its version next to its axis. Raising an axis without updating the rows that
  // use it fails here.
  for (const auto& row : t::output_schema_rows()) {
    EXPECT_EQ(axis_version(row.axis), row.version) << row.name << " " << row.axis;
  }
}

TEST(Catalog, FortyTwoOperationsInByteOrder) {
  CapabilityCatalog catalog = built_catalog();
  ASSERT_EQ(catalog.operations.size(), 42u);
  size_t with_cli = 0;
  for (size_t i = 0; i < catalog.operations.size(); ++i) {
    const auto& op = catalog.operations[i];
    if (op.cli) ++with_cli;
    // Having a command-line facet and bearing the `library.` prefix must exclude each other. With
    // 42 operations and 39 facets, three are library operations.
    EXPECT_EQ(op.cli.has_value(), !op.name.starts_with("library.")) << op.name;
    if (i > 0) {
      // The strict comparison rules out duplicate names as well as wrong order. The first entry
      // has no predecessor, hence the guard on `i`.
      EXPECT_LT(catalog.operations[i - 1].name, op.name);
    }
    // 71 characters fit the `sha256:` prefix, which is 7 long, followed by the 64 hex digits of a
    // SHA-256 digest.
    EXPECT_EQ(op.operation_digest.size(), 71u) << op.name;
  }
  EXPECT_EQ(with_cli, 39u);
  auto position = [&](std::string_view name) {
    // Subtracting addresses gives an index because `named` returns a reference to the element
    // itself and vector storage is contiguous. A copy would make this meaningless.
    return &named(catalog, name) - catalog.operations.data();
  };
  EXPECT_LT(position("capabilities"), position("capabilities.verify"));
  EXPECT_LT(position("capabilities.verify"), position("check"));
  // A name sorts before any longer name it begins. After `verify` the next byte decides: `-` is
  // 0x2D and `.` is 0x2E, so `verify-attestation` comes before `verify.affected`.
  EXPECT_LT(position("verify"), position("verify-attestation"));
  EXPECT_LT(position("verify-attestation"), position("verify.affected"));
  EXPECT_LT(position("index.build"), position("index.check"));
}

TEST(Catalog, HeaderAndDiscovery) {
  CapabilityCatalog catalog = built_catalog();
  EXPECT_EQ(catalog.schema_version, "1.0.0");
  EXPECT_EQ(catalog.tool, "brackwell");
  EXPECT_EQ(catalog.tool_version, "0.30.0");
  EXPECT_EQ(catalog.compatibility.size(), 13u);
  EXPECT_EQ(catalog.compatibility.at("registry"), "1.10.0");
  EXPECT_FALSE(catalog.compatibility.contains("unversioned"));
  EXPECT_EQ(catalog.discovery.interface_references.pin_sources,
            (std::vector<std::string>{"contentHash", "sectionDigests"}));
  EXPECT_EQ(catalog.discovery.capabilities.verified_by, "capabilities.verify");
  EXPECT_TRUE(catalog.catalog_digest.starts_with("sha256:"));
}

TEST(Catalog, OperationsThatNeedNoRepository) {
  CapabilityCatalog catalog = built_catalog();
  for (std::string_view name : {"capabilities", "capabilities.verify"}) {
    const auto& op = named(catalog, name);
    EXPECT_TRUE(op.effects.reads.empty()) << name;
    EXPECT_TRUE(op.preconditions.empty()) << name;
    // Code 2 is absent here, while the operations that depend on a loadable configuration list it.
    EXPECT_EQ(exit_codes(op), (std::vector<int>{0, 1, 3, 4})) << name;
    EXPECT_TRUE(std::none_of(op.examples.begin(), op.examples.end(), [](const auto& e) {
      return e.fixture.has_value();
    })) << name;
  }
  // Index 1 is the outcome for exit code 1, as the list 0, 1, 3, 4 checked above shows.
  EXPECT_TRUE(named(catalog, "capabilities.verify").outcomes[1].kinds.empty());
  EXPECT_EQ(named(catalog, "capabilities.verify").since, "0.30.0");
  for (const auto& op : catalog.operations) {
    // Library operations and the two capabilities operations are exempt; the rest must show what
    // happens when the version pin is not met.
    if (!op.cli || op.name.starts_with("capabilities")) continue;
    EXPECT_GE(op.preconditions.size(), 2u) << op.name;
    // The example id is derived from the operation name, so `lint` must carry an example called
    // `lint-pin-not-met`.
    auto pin = std::find_if(op.examples.begin(), op.examples.end(),
                            [&](const auto& e) { return e.id == op.name + "-pin-not-met"; });
    EXPECT_NE(pin, op.examples.end()) << op.name;
  }
}

TEST(Catalog, MembersThatSetOperationsApart) {
  CapabilityCatalog catalog = built_catalog();
  EXPECT_EQ(exit_codes(named(catalog, "config.show")), (std::vector<int>{0, 2, 3, 4}));
  // A stale or unresolved committed index at the merge base fails delta.
  EXPECT_EQ(exit_codes(named(catalog, "delta")), (std::vector<int>{0, 1, 2, 3, 4}));
  for (const auto& op : catalog.operations) {
    // Both sides are booleans, so this works in two directions: `verify` must declare some network
    // use and every other operation must declare none.
    EXPECT_EQ(op.effects.network == "none", op.name != "verify") << op.name;
  }
  EXPECT_EQ(named(catalog, "verify").effects.executes,
            std::vector<std::string>{"declared-commands"});
  EXPECT_EQ(named(catalog, "couple").effects.environment,
            std::vector<std::string>{"BRACKWELL_PR_BODY"});
  const auto& plan = named(catalog, "compact.plan");
  // Planning reads what the real run reads but has no writes and executes nothing.
  EXPECT_EQ(plan.effects.reads, named(catalog, "compact").effects.reads);
  EXPECT_TRUE(plan.effects.writes.empty() && plan.effects.executes.empty());
  EXPECT_EQ(plan.preconditions.size(), 2u);
  EXPECT_EQ(plan.request.kind, "document");
  // Flattens each precondition to its name and exit codes, so `refs-resolvable` with codes 1 and 4
  // becomes `refs-resolvable:1,4`. This makes the difference between `couple` and `delta` visible:
  // the same four preconditions, but unresolvable refs can also end `couple` with 1.
  auto preconditions = [&](std::string_view name) {
    std::vector<std::string> listed;
    for (const auto& p : named(catalog, name).preconditions) {
      listed.push_back(p.name + ":" + fmt::format("{}", fmt::join(p.exit_codes, ",")));
    }
    return listed;
  };
  EXPECT_EQ(preconditions("couple"),
            (std::vector<std::string>{"config-loadable:2", "git-repository:4",
                                      "refs-resolvable:1,4", "version-pin-met:2"}));
  EXPECT_EQ(preconditions("delta"),
            (std::vector<std::string>{"config-loadable:2", "git-repository:4", "refs-resolvable:4",
                                      "version-pin-met:2"}));

  const auto& select = named(catalog, "content.select");
  ASSERT_TRUE(select.budget);
  // 262144 bytes is 256 KiB.
  EXPECT_EQ(select.budget->max_bytes.default_value, 262144u);
  EXPECT_EQ(select.pagination, "continuation");
  EXPECT_EQ(named(catalog, "context.packet").budget->max_items.max, 512u);
  EXPECT_FALSE(named(catalog, "compile").budget);

  const auto& attest = named(catalog, "attest");
  std::vector<std::string> whens;
  // A response schema without a condition is listed as `null`, so the unconditional answer and the
  // flag-dependent ones can be compared in one list.
  for (const auto& s : attest.response) whens.push_back(s.when.value_or("null"));
  EXPECT_EQ(whens, (std::vector<std::string>{"null", "--snapshot", "--spec"}));
  ASSERT_EQ(attest.effects_when.size(), 1u);
  EXPECT_EQ(attest.effects_when[0].flag, "--sign");

  // The total keeps the URL checks from passing emptily: if every response lost its schema, the
  // loop would test nothing, but the count would be 0 rather than 6.
  size_t urls = 0;
  for (const auto& op : catalog.operations) {
    for (const auto& s : op.response) {
      if (!s.schema) continue;
      ++urls;
      EXPECT_TRUE(s.schema->starts_with(kSchemaUrlBase)) << *s.schema;
      EXPECT_TRUE(s.schema->ends_with(".schema.json")) << *s.schema;
    }
    for (const auto& f : op.facade) {
      // A selector is required for `query_json` and forbidden for other facade functions.
      EXPECT_EQ(f.selector.has_value(), f.function == "query_json") << op.name;
    }
  }
  EXPECT_EQ(urls, 6u);

  size_t examples = 0;
  for (const auto& op : catalog.operations) {
    EXPECT_FALSE(op.examples.empty()) << op.name;
    examples += op.examples.size();
  }
  EXPECT_EQ(examples, 91u);
  // The pin rule tested above applies to `compact` too, so its single example has to be
  // `compact-pin-not-met`.
  EXPECT_EQ(named(catalog, "compact").examples.size(), 1u);
}

TEST(Catalog, OperationTextLine) {
  CapabilityCatalog catalog = built_catalog();
  // Effects with nothing to report are left out of the line, while `network` is printed even when
  // it is `none`. That is why `capabilities`, which reads nothing, shrinks to its name, stability
  // and network.
  EXPECT_EQ(operation_text_line(named(catalog, "compile")),
            "compile  stable  reads=clock,config,corpus writes=derived-ledger "
            "authority=ledger-rewrite network=none");
  EXPECT_EQ(operation_text_line(named(catalog, "capabilities")),
            "capabilities  experimental  network=none");
  EXPECT_EQ(operation_text_line(named(catalog, "verify")),
            "verify  stable  reads=config,corpus writes=delegated executes=declared-commands "
            "env=BRACKWELL_VERIFY_STACK authority=code-execution network=delegated");
}

TEST(Catalog, FindOperationByExactName) {
  CapabilityCatalog catalog = built_catalog();
  auto verify = find_catalog_operation("capabilities.verify");
  ASSERT_TRUE(verify);
  EXPECT_EQ(verify->operation_digest, named(catalog, "capabilities.verify").operation_digest);
  // Wrong case, a leading space, an unknown name and an empty name are all refused: the lookup
  // neither folds case nor trims.
  for (std::string_view name : {"Capabilities", " capabilities", "no.such-operation", ""}) {
    auto missing = find_catalog_operation(name);
    ASSERT_FALSE(missing) << name;
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(missing.error().message(),
              fmt::format("no operation named `{}` in this binary's catalog", name));
  }
}

TEST(Catalog, RefusesAnUndeclaredAxisAndADanglingDiscoveryPointer) {
  auto operations = build_catalog_operations();
  auto with_axis = operations;
  // Two operations are given undeclared axes, `lint` and then the front one, `attest`. The error
  // must name `attest`, which shows that the report follows catalog order and not the order of
  // these edits.
  auto& lint = *std::find_if(with_axis.begin(), with_axis.end(),
                             [](const auto& op) { return op.name == "lint"; });
  lint = push_output_schema(std::move(lint), std::nullopt, "bogus", "x", {});
  auto& attest = with_axis.front();
  attest = push_output_schema(std::move(attest), std::nullopt, "other", "x", {});
  auto refused = assemble_capability_catalog(with_axis);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Internal);
  EXPECT_EQ(refused.error().message(),
            "operation `attest` answers on axis `other`, which compatibility() does not declare");

  // Starts again from the unmodified operations, since the axis error would otherwise be reported
  // in place of the dangling pointer.
  auto without = operations;
  // Two discovery targets are removed at once, and the message names `registry.show` as the first
  // one found missing.
  std::erase_if(without, [](const auto& op) {
    return op.name == "registry.show" || op.name == "interface.verify";
  });
  auto dangling = assemble_capability_catalog(without);
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error().kind(), ErrorKind::Internal);
  EXPECT_EQ(dangling.error().message(),
            "discovery names `registry.show`, which is not an operation in the catalog");
}

// The whole catalog as published; any change to it must be deliberate.
// BRACKWELL_UPDATE_GOLDEN=1 rewrites the file after such a change.
TEST(Catalog, MatchesTheGoldenDocument) {
  auto text = render_pretty_json(serialize_capability_catalog(built_catalog()));
  ASSERT_TRUE(text);
  // A second, independent build must render to the same bytes; otherwise the golden comparison
  // could change from run to run.
  auto second = render_pretty_json(serialize_capability_catalog(built_catalog()));
  EXPECT_EQ(*text, *second);
  auto golden = testing::source_dir() / "tests/data/capability_catalog.json";
  // Only the presence of the variable is tested, so setting it to `0` also rewrites the file.
  if (std::getenv("BRACKWELL_UPDATE_GOLDEN")) {
    // The temporary stream is closed at the end of this statement, so the new bytes are on file
    // before they are read back below. Binary mode on both sides keeps line endings unchanged.
    std::ofstream(golden, std::ios::binary | std::ios::trunc) << *text;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  std::ostringstream expected;
  expected << in.rdbuf();
  // Comparing inside `EXPECT_TRUE` keeps a failure down to the file name instead of printing both
  // documents in full.
  EXPECT_TRUE(expected.str() == *text) << "the catalog differs from " << golden;
}

}  // namespace
}  // namespace brackwell
