// `registry obligation` and the planned-unit keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/queries/obligation_lookup.h"
#include "core/queries/unit_keys.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

using testing::minimal_spec_record;

// Sixty-four characters, the length of a SHA-256 in hex. The registry and the expected output both
// use this constant, so a digest that is printed or copied wrongly shows up as a difference.
const std::string kDigest(64, 'd');

// Two obligations share the id req-1, so a lookup that answers "First." shows that the earlier one
// in the list wins. The third is withdrawn, and its anchor "nowhere" has no entry in
// section_digests, which gives the rendering test an obligation without a digest.
RegistryDocument registry() {
  SpecRecord a = minimal_spec_record();
  a.id = "001-alpha";
  a.spec_path = "specs/001-alpha/spec.md";
  a.section_digests = {{"rules", kDigest}};
  a.obligations = {
      {"req-1", ObligationKind::Requirement, "First.", "rules", {"x", "y"}, false},
      {"req-1", ObligationKind::Invariant, "Second of the id.", "rules", {}, false},
      {"old", ObligationKind::Verification, "Gone.", "nowhere", {}, true},
  };
  RegistryDocument r;
  r.specs = {a};
  return r;
}

// Folds success and failure into one string, the obligation's text or the formatted error, so one
// comparison covers both.
std::string outcome(const RegistryDocument& r, const std::string& reference) {
  auto answer = query_obligation(r, reference);
  return answer ? answer->obligation->text : format_command_error(answer.error());
}

TEST(ObligationLookup, OnlyAQualifiedReferenceIsLookedUp) {
  const RegistryDocument r = registry();
  for (const char* reference :
       {"req-1", "#req-1", "001#", "001#req-1#x", "001 #req-1", "001# req-1", "001#req\u00a01"}) {
    auto answer = query_obligation(r, reference);
    ASSERT_FALSE(answer) << reference;
    EXPECT_EQ(answer.error().kind(), ErrorKind::Usage) << reference;
    EXPECT_EQ(answer.error().message(),
              std::string("'") + reference +
                  "' is not a qualified obligation reference: a qualified form "
                  "<spec-id>#<obligation-id> is required, and an unqualified id is never "
                  "resolved against a spec");
  }
  // The number alone and the full id reach the same spec. Obligation ids are compared with case,
  // so REQ-1 is not req-1. That error names the resolved spec 001-alpha, while an unknown spec is
  // reported as it was typed.
  EXPECT_EQ(outcome(r, "001#req-1"), "First.");
  EXPECT_EQ(outcome(r, "001-alpha#req-1"), "First.");
  EXPECT_EQ(outcome(r, "001#REQ-1"), "not found: spec '001-alpha' declares no obligation 'REQ-1'");
  EXPECT_EQ(outcome(r, "002#req-1"), "not found: spec '002'");
}

TEST(ObligationLookup, LinesAndDocumentOfFoundObligations) {
  const RegistryDocument r = registry();
  auto first = query_obligation(r, "001#req-1");
  ASSERT_TRUE(first);
  EXPECT_EQ(render_obligation_lines(*first, std::string(64, 'h')),
            (std::vector<std::string>{
                "001-alpha#req-1", "kind:    requirement", "text:    First.",
                "anchor:  specs/001-alpha/spec.md#rules", "sectionDigest: " + kDigest,
                "contentHash:   " + std::string(64, 'h'), "input:   x", "input:   y"}));
  // Without a content hash the object has no contentHash key, and a live obligation has no
  // withdrawn key; comparing the whole object proves both.
  EXPECT_EQ(obligation_answer_json(*first, std::nullopt),
            (Json{{"spec", "001-alpha"},
                  {"specPath", "specs/001-alpha/spec.md"},
                  {"sectionDigest", kDigest},
                  {"obligation",
                   {{"id", "req-1"},
                    {"kind", "requirement"},
                    {"text", "First."},
                    {"anchor", "rules"},
                    {"inputs", {"x", "y"}}}}}));

  auto old = query_obligation(r, "001#old");
  ASSERT_TRUE(old);
  // With no digest for its anchor and no hash given, both lines are left out instead of being
  // printed empty. Withdrawal is marked on the first line.
  EXPECT_EQ(
      render_obligation_lines(*old, std::nullopt),
      (std::vector<std::string>{"001-alpha#old  (withdrawn)", "kind:    verification",
                                "text:    Gone.", "anchor:  specs/001-alpha/spec.md#nowhere"}));
  Json json = obligation_answer_json(*old, std::string(64, 'h'));
  EXPECT_TRUE(json["sectionDigest"].is_null());
  EXPECT_EQ(json["contentHash"], std::string(64, 'h'));
  EXPECT_EQ(json["obligation"]["withdrawn"], true);
  EXPECT_FALSE(json["obligation"].contains("inputs"));
}

TEST(UnitKeys, PlannedClaimsInClaimOrderWithRepeats) {
  SpecRecord record = minimal_spec_record();
  // A record without planned claims gives no entry at all, not an entry with an empty key list.
  EXPECT_FALSE(spec_unit_keys(record));
  record.references.push_back({UnitRef::of_file("docs/a.md", true), std::nullopt, std::nullopt});
  record.establishes = {UnitRef::of_file("src/done.rs")};
  EXPECT_FALSE(spec_unit_keys(record)) << "references and unplanned units are no planned claims";

  record.constrains.push_back({UnitRef::of_crate("core", true)});
  record.co_authority.push_back({UnitRef::of_section("README.md", "use#it", true), {}});
  // The plain 002-b item names no unit and adds no key; the scoped one adds its module.
  record.supersedes = {SupersedeItem{std::string("002-b")},
                       SupersedeItem{SupersedeScoped{"003-c", SupersedeScope::Partial,
                                                     UnitRef::of_module("a::b", true)}}};
  record.refines.push_back({"aspect", UnitRef::of_symbol("x::Y", true)});
  record.extends.push_back({"002-b", UnitRef::of_directory("src/", true)});
  record.establishes.push_back(UnitRef::of_file("src/new:rs", true));
  record.co_authority.push_back({UnitRef::of_file("src/new:rs", true), {}});

  auto entry = spec_unit_keys(record);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->id, "001-a");
  // Keys follow the kind of claim, not the order of the pushes above: establishes, extends,
  // refines, supersedes, co_authority, constrains. src/new:rs is claimed twice and is listed
  // twice. A colon or # inside a name is not escaped, as in section:README.md#use#it.
  EXPECT_EQ(entry->keys, (std::vector<std::string>{
                             "file:src/new:rs", "directory:src/", "symbol:x::Y", "module:a::b",
                             "section:README.md#use#it", "file:src/new:rs", "crate:core"}));
}

}  // namespace
}  // namespace brackwell
