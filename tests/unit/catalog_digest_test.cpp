/*
 * Computes digests for single operations and for the catalog that holds them, and checks what each
 * one covers. A record's own digest member is excluded, so a stamped record can be recomputed and
 * compared. Changing one operation or one header member shows how far the change spreads. The last
 * test has a Python script repeat the calculation from the rendered JSON, independently of the C++
 * code.
 */
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "core/catalog/catalog.h"
#include "core/catalog/catalog_digest.h"
#include "core/catalog/operations.h"
#include "core/catalog/serialize.h"
#include "core/support/process.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

// Keyed by operation name, so two catalogs can be compared whatever the order of their operations.
std::map<std::string, std::string> digests_of(const CapabilityCatalog& catalog) {
  std::map<std::string, std::string> digests;
  for (const auto& op : catalog.operations) digests[op.name] = op.operation_digest;
  return digests;
}

TEST(CatalogDigest, FormIsSha256PrefixAndLowercaseHex) {
  auto catalog = build_capability_catalog();
  ASSERT_TRUE(catalog);
  auto well_formed = [](const std::string& d) {
    // The length is 7 characters of prefix plus 64 hex digits, which is 71.
    return d.size() == 71 && d.starts_with("sha256:") &&
           std::all_of(d.begin() + 7, d.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  };
  EXPECT_TRUE(well_formed(catalog->catalog_digest)) << catalog->catalog_digest;
  for (const auto& op : catalog->operations) {
    EXPECT_TRUE(well_formed(op.operation_digest)) << op.name;
  }
}

TEST(CatalogDigest, OwnMemberDoesNotCount) {
  auto op = build_catalog_operations().front();
  auto before = compute_operation_digest(op);
  op.operation_digest = "anything";
  EXPECT_EQ(compute_operation_digest(op).value(), before.value());
  auto catalog = build_capability_catalog();
  ASSERT_TRUE(catalog);
  auto stamped = catalog->catalog_digest;
  // The stamped value is cleared before recomputing; the result matches only if the member does
  // not feed its own digest.
  catalog->catalog_digest = "";
  EXPECT_EQ(compute_catalog_digest(*catalog).value(), stamped);
}

// A change to one operation moves its digest and the catalog's, nothing else;
// a change to the header moves only the catalog's.
TEST(CatalogDigest, ChangesStayWithTheRecordThatChanged) {
  auto base = build_capability_catalog();
  ASSERT_TRUE(base);

  auto operations = build_catalog_operations();
  auto lint = std::find_if(operations.begin(), operations.end(),
                           [](const auto& op) { return op.name == "lint"; });
  // Needs an operation named lint with at least one example, because both are used without a
  // check. The edit is made before assembly, which computes the digests anew.
  lint->examples.front().exit_code = 1;
  auto changed = assemble_capability_catalog(operations);
  ASSERT_TRUE(changed);
  auto before = digests_of(*base);
  auto after = digests_of(*changed);
  for (const auto& [name, digest] : before) {
    // Compares two truth values: the digests must be equal for each name except lint, where they
    // must differ.
    EXPECT_EQ(after[name] == digest, name != "lint") << name;
  }
  EXPECT_NE(changed->catalog_digest, base->catalog_digest);

  CapabilityCatalog header = *base;
  header.tool_version = "9.9.9";
  EXPECT_NE(compute_catalog_digest(header).value(), base->catalog_digest);
  // Starts again from the base, so that the second difference comes from the compatibility entry
  // alone and not from the changed tool version.
  header = *base;
  header.compatibility["verdict"] = "2.0.0";
  EXPECT_NE(compute_catalog_digest(header).value(), base->catalog_digest);
  EXPECT_EQ(digests_of(header), before);
}

// A consumer's recomputation: python's own JSON writer over the published
// document, own digest member removed, one trailing line feed.
TEST(CatalogDigest, PythonRecomputesThePublishedDigests) {
  auto probe = run_process({{"python3", "--version"}});
  // Covers both a python3 that cannot be started and one that exits with an error.
  if (!probe || probe->exit_status != 0) GTEST_SKIP() << "python3 is not on this machine";
  auto catalog = build_capability_catalog();
  ASSERT_TRUE(catalog);
  auto text = render_pretty_json(serialize_capability_catalog(*catalog));
  ASSERT_TRUE(text);
  testing::TempDir dir;
  dir.write("catalog.json", *text);
  auto script = testing::source_dir() / "tests/tools/recompute_catalog_digests.py";
  auto run = run_process({{"python3", script.string(), (dir.path() / "catalog.json").string()}});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_status, 0) << run->out << run->err;
  // The count is fixed text, so adding or removing a catalog operation means changing the 42 here.
  // It also shows that the script really reached the operations, which exit status 0 alone would
  // not.
  EXPECT_NE(run->out.find("checked 42 operation digests"), std::string::npos) << run->out;
}

}  // namespace
}  // namespace brackwell
