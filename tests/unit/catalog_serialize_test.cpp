/*
 * Serializes operations, pin reports and the capabilities document, and checks member names, null
 * handling and text lines. Operations come from the real catalog by name, so these expectations
 * also depend on the catalog's content. Verb entries are made from a path and its flag names,
 * sorted, and then written either as text lines or as JSON beside the catalog. The two outputs
 * share the same entries but carry the version information differently.
 */
#include <gtest/gtest.h>

#include "core/catalog/capabilities_document.h"
#include "core/catalog/catalog.h"
#include "core/catalog/serialize.h"

namespace brackwell {
namespace {

// Names come in the object's iteration order, so comparing the list checks completeness and order
// together; the expected lists are alphabetical.
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

// An unknown name records a failure and yields a null value, which avoids reading an empty
// optional.
Json operation_json(std::string_view name) {
  auto op = find_catalog_operation(name);
  EXPECT_TRUE(op) << name;
  return op ? serialize_operation(*op) : Json();
}

TEST(CatalogSerialize, EveryMemberIsWrittenEvenWhenAbsent) {
  Json library = operation_json("library.load-config");
  EXPECT_EQ(keys(library),
            (std::vector<std::string>{"budget", "cli", "deprecation", "effects", "effectsWhen",
                                      "examples", "facade", "governedBy", "name", "operationDigest",
                                      "outcomes", "pagination", "preconditions", "request",
                                      "response", "since", "stability", "summary"}));
  // Absent single values are written as null and empty lists as [], so a reader finds the same
  // members in each operation.
  EXPECT_TRUE(library["cli"].is_null());
  EXPECT_TRUE(library["budget"].is_null());
  EXPECT_TRUE(library["since"].is_null());
  EXPECT_TRUE(library["deprecation"].is_null());
  EXPECT_EQ(library["effectsWhen"], Json::array());
  EXPECT_TRUE(library["request"]["schema"].is_null());
  // A library example has no command line; its input is the configuration text given as stdin.
  EXPECT_EQ(library["examples"][0]["argv"], Json::array());
  EXPECT_EQ(library["examples"][0]["stdin"], "[layout]\nspecs_dir = \"specs\"\n");

  Json compact = operation_json("compact");
  EXPECT_EQ(compact["facade"], Json::array());
  EXPECT_EQ(keys(compact["cli"]["flags"][0]),
            (std::vector<std::string>{"conflictsWith", "name", "positional", "repeatable",
                                      "required", "valueName"}));
  EXPECT_TRUE(compact["effects"]["network"].is_string());
}

TEST(CatalogSerialize, NestedShapes) {
  Json attest = operation_json("attest");
  // Conditional effects have no network member, while the unconditional effects of an operation
  // do, as checked for compact above.
  Json when = attest["effectsWhen"][0]["effects"];
  EXPECT_EQ(keys(when),
            (std::vector<std::string>{"authority", "environment", "executes", "reads", "writes"}));
  Json capabilities = operation_json("capabilities");
  Json example = capabilities["examples"][0];
  EXPECT_TRUE(example["fixture"].is_null());
  EXPECT_TRUE(example["stdin"].is_null());
  // Checks the stored number type, which a comparison with a plain integer would not reveal.
  EXPECT_TRUE(example["exitCode"].is_number_unsigned());
  Json couple = operation_json("couple");
  EXPECT_EQ(couple["preconditions"][2]["name"], "refs-resolvable");
  EXPECT_EQ(couple["preconditions"][2]["exitCodes"], Json::parse("[1, 4]"));
  Json select = operation_json("content.select");
  // The two raw strings are joined into one JSON text before parsing. The byte limits are 256 KiB
  // by default and 1 MiB at most.
  EXPECT_EQ(select["budget"], Json::parse(R"({"maxBytes":{"default":262144,"min":1,"max":1048576},)"
                                          R"("maxItems":{"default":64,"min":1,"max":256}})"));
}

TEST(CatalogSerialize, PinReport) {
  // The pinned text is echoed as given even when it is no digest, and the missing observation
  // becomes null rather than being left out.
  PinCheckReport report{"sha256:c",
                        {{"a", "current", "sha256:x", "sha256:x"},
                         {"no.such", "missing", "typed as given", std::nullopt}}};
  EXPECT_EQ(serialize_pin_check_report(report), Json::parse(R"({
    "catalogDigest": "sha256:c",
    "results": [
      {"name": "a", "outcome": "current", "expected": "sha256:x", "observed": "sha256:x"},
      {"name": "no.such", "outcome": "missing", "expected": "typed as given", "observed": null}
    ]})"));
}

TEST(CapabilitiesDocument, VerbEntries) {
  // help and repo are dropped from the flags, the second json is merged with the first, and the
  // rest is sorted.
  std::vector<std::string> names{"operation", "json", "help", "repo", "json"};
  VerbEntry entry = make_verb_entry("capabilities", names);
  EXPECT_EQ(entry.flags, (std::vector<std::string>{"json", "operation"}));
  ASSERT_EQ(entry.json.size(), 1u);
  EXPECT_EQ(entry.json[0].axis, "capabilities");

  std::vector<std::string> no_json{"slice"};
  // A verb gets JSON entries only if it has the json flag and its path is in the table: the first
  // call lacks the flag, the second the path.
  EXPECT_TRUE(make_verb_entry("index check", no_json).json.empty());
  std::vector<std::string> json{"json"};
  EXPECT_TRUE(make_verb_entry("not in the table", json).json.empty());
  EXPECT_EQ(make_verb_entry("delta", json).json.size(), 2u);

  // Given in reverse order, so the sort by path has to move entries. On the delta line, verdict
  // stands before delta: the outputs of one verb are not sorted alphabetically.
  std::vector<VerbEntry> verbs{make_verb_entry("index render", {}), make_verb_entry("delta", json),
                               make_verb_entry("capabilities", names)};
  sort_verb_entries(verbs);
  EXPECT_EQ(
      capabilities_text_lines(verbs),
      (std::vector<std::string>{"brackwell 0.30.0", "capabilities  (--json: capabilities 0.2.0)",
                                "delta  (--json: verdict 1.1.0, delta 0.2.0)", "index render"}));
}

TEST(CapabilitiesDocument, DocumentsCarryTheirOwnVersion) {
  auto catalog = build_capability_catalog();
  ASSERT_TRUE(catalog);
  std::vector<VerbEntry> verbs{make_verb_entry("compact", {})};
  Json document = serialize_capabilities_document(verbs, *catalog);
  EXPECT_EQ(keys(document),
            (std::vector<std::string>{"catalog", "schemaVersion", "verbs", "version"}));
  // schemaVersion is the version of the document's shape, while version is that of the tool, so
  // the two change independently.
  EXPECT_EQ(document["schemaVersion"], "0.2.0");
  EXPECT_EQ(document["version"], "0.30.0");
  EXPECT_EQ(keys(document["verbs"][0]), (std::vector<std::string>{"flags", "json", "path"}));
  EXPECT_EQ(document["catalog"]["catalogDigest"], catalog->catalog_digest);

  // The document for a single operation has a schema version of its own, 1.0.0, apart from the
  // 0.2.0 above.
  Json one = serialize_operation_document(catalog->operations.front());
  EXPECT_EQ(keys(one), (std::vector<std::string>{"operation", "schemaVersion"}));
  EXPECT_EQ(one["schemaVersion"], "1.0.0");
}

TEST(CapabilitiesDocument, PinReportLines) {
  // Only a changed pin prints both digests; the other two outcomes print just the name and the
  // word.
  PinCheckReport report{"sha256:c",
                        {{"a", "current", "e", "e"},
                         {"b", "changed", "pinned", "seen"},
                         {"c", "missing", "p", std::nullopt}}};
  EXPECT_EQ(pin_report_text_lines(report),
            (std::vector<std::string>{"a: current", "b: changed (pinned pinned, observed seen)",
                                      "c: missing"}));
}

}  // namespace
}  // namespace brackwell
