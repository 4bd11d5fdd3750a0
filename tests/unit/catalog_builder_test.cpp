/*
 * Builds catalog operations step by step and checks the values each step leaves. An operation
 * starts from defaults, goes by move through the set and push functions, each of which returns it,
 * and ends in finish_catalog_operation, which puts its lists in order. Pushed entries keep their
 * insertion order until that last step, so the tests that skip it can index by position. Flag
 * specs and exit code words are checked apart from this chain.
 */
#include <gtest/gtest.h>

#include "core/catalog/operation_builder.h"

namespace brackwell {
namespace {

TEST(CatalogBuilder, FlagSpecGrammar) {
  struct Case {
    std::string_view spec;
    std::string_view name;
    bool positional;
    std::optional<std::string> value_name;
    bool required;
    bool repeatable;
  };
  // The marks ! and * are taken off the end first, in either order and even when repeated. The
  // first = then splits name from value, so NAME=DIGEST keeps its own equals sign. A leading <
  // makes the flag positional, and brackets are trimmed from the name, which is why "name>" loses
  // its bracket but stays an option. "--spec=" has an empty value name, unlike "--json", which has
  // none.
  const Case cases[] = {
      {"--json", "--json", false, std::nullopt, false, false},
      {"--key=PATH", "--key", false, "PATH", false, false},
      {"--expect=NAME=DIGEST!*", "--expect", false, "NAME=DIGEST", true, true},
      {"--waiver-uses=ID=N*", "--waiver-uses", false, "ID=N", false, true},
      {"<path>=PATH!", "path", true, "PATH", true, false},
      {"<id>*", "id", true, std::nullopt, false, true},
      {"*!", "", false, std::nullopt, true, true},
      {"!*!*", "", false, std::nullopt, true, true},
      {"name>", "name", false, std::nullopt, false, false},
      {"<<x>>", "x", true, std::nullopt, false, false},
      {"--spec=", "--spec", false, "", false, false},
      {"--x= A ", "--x", false, " A ", false, false},
  };
  for (const Case& c : cases) {
    CatalogFlag flag = parse_flag_spec(c.spec);
    EXPECT_EQ(flag.name, c.name) << c.spec;
    EXPECT_EQ(flag.positional, c.positional) << c.spec;
    EXPECT_EQ(flag.value_name, c.value_name) << c.spec;
    EXPECT_EQ(flag.required, c.required) << c.spec;
    EXPECT_EQ(flag.repeatable, c.repeatable) << c.spec;
    EXPECT_TRUE(flag.conflicts_with.empty()) << c.spec;
  }
}

TEST(CatalogBuilder, CommandLineAddsRepoSortsFlagsAndSplitsWords) {
  // The flags are given out of order and without --repo, which the builder adds itself. The verb
  // text holds an ideographic space and a tab, so splitting has to know Unicode white space and
  // drop empty words.
  std::vector<std::string_view> specs{"--spec=ID", "<path>=PATH", "--json"};
  CatalogOperation op = build_operation_cli(new_catalog_operation("x", "s", {}),
                                            "  registry\u3000status-report\t", "text", specs);
  ASSERT_TRUE(op.cli);
  EXPECT_EQ(op.cli->argv, (std::vector<std::string>{"registry", "status-report"}));
  std::vector<std::string> names;
  for (const auto& flag : op.cli->flags) names.push_back(flag.name);
  // Options sort before positionals: "-" is below every letter.
  EXPECT_EQ(names, (std::vector<std::string>{"--json", "--repo", "--spec", "path"}));
  EXPECT_EQ(op.cli->flags[1].value_name, "DIR");
  EXPECT_EQ(op.cli->output, "text");

  // Even an empty flag list yields the added --repo.
  CatalogOperation bare =
      build_operation_cli(new_catalog_operation("y", "s", {}), "index", "files", {});
  ASSERT_EQ(bare.cli->flags.size(), 1u);
  EXPECT_EQ(bare.cli->flags[0].name, "--repo");
}

TEST(CatalogBuilder, StartingValues) {
  // The repeated slug must appear once in governed_by, and the list must come out sorted.
  std::vector<std::string_view> slugs{"162-capability-catalog", "021-ledger-seal",
                                      "162-capability-catalog"};
  CatalogOperation op = new_catalog_operation("compile", "s", slugs);
  EXPECT_EQ(op.governed_by,
            (std::vector<std::string>{"021-ledger-seal", "162-capability-catalog"}));
  EXPECT_FALSE(op.cli);
  EXPECT_EQ(op.request.kind, "argv");
  EXPECT_EQ(op.effects.reads, (std::vector<std::string>{"config", "corpus", "derived-ledger"}));
  EXPECT_EQ(op.effects.network, "none");
  ASSERT_EQ(op.preconditions.size(), 2u);
  EXPECT_EQ(op.preconditions[0].name, "config-loadable");
  EXPECT_EQ(op.preconditions[1].name, "version-pin-met");
  // The four starting outcomes are for exit codes 0, 2, 3 and 4, so index 1 is the refusal and
  // index 3 the failure. Code 1 is absent until an operation adds it.
  ASSERT_EQ(op.outcomes.size(), 4u);
  EXPECT_EQ(op.outcomes[1].kinds, (std::vector<std::string>{"config", "refused"}));
  EXPECT_EQ(op.outcomes[3].kinds, (std::vector<std::string>{"internal", "io", "schema"}));
  EXPECT_EQ(op.operation_digest, "");

  // A library operation has no command line to misuse, so the usage outcome with code 3 is left
  // out, and it starts with no reads and no preconditions.
  CatalogOperation lib = new_library_operation("library.x", "s", "001-compile-registry");
  EXPECT_TRUE(lib.effects.reads.empty());
  EXPECT_TRUE(lib.preconditions.empty());
  std::vector<int> codes;
  for (const auto& outcome : lib.outcomes) codes.push_back(outcome.exit_code);
  EXPECT_EQ(codes, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(lib.outcomes[1].kinds, std::vector<std::string>{"config"});
}

TEST(CatalogBuilder, OutcomeWordsAndKinds) {
  OperationOutcome finding = outcome_name(1, words({"validation", "not-found", "validation"}));
  EXPECT_EQ(finding.outcome, "finding");
  EXPECT_EQ(finding.kinds, (std::vector<std::string>{"not-found", "validation"}));
  // Codes 0 to 3 have words of their own, and the samples from 4 up to the largest uint8_t share
  // "failed".
  const std::pair<uint8_t, std::string_view> table[] = {
      {0, "ok"},     {1, "finding"}, {2, "refused"}, {3, "usage"},
      {4, "failed"}, {7, "failed"},  {255, "failed"}};
  for (const auto& [code, word] : table) EXPECT_EQ(outcome_name(code, {}).outcome, word);
}

TEST(CatalogBuilder, SetReplacesAndPushAppends) {
  CatalogOperation op = new_catalog_operation("x", "s", {});
  // The second call drops clock rather than merging it, and the doubled stdin is kept once.
  op = set_effect_reads(std::move(op), words({"clock", "config"}));
  op = set_effect_reads(std::move(op), words({"stdin", "config", "stdin"}));
  EXPECT_EQ(op.effects.reads, (std::vector<std::string>{"config", "stdin"}));
  // Two equal facade entries both stay, since pushing does not look for duplicates.
  op = push_facade(std::move(op), "query_json", "show", false);
  op = push_facade(std::move(op), "query_json", "show", false);
  EXPECT_EQ(op.facade.size(), 2u);
  op = push_signing_effects(std::move(op), "--sign", "signing");
  EXPECT_EQ(op.effects_when[0].effects.reads, std::vector<std::string>{"key-material"});
  EXPECT_EQ(op.effects_when[0].effects.authority, std::vector<std::string>{"signing"});
}

TEST(CatalogBuilder, OutputSchemaVersionFromCompatibility) {
  CatalogOperation op = new_catalog_operation("x", "s", {});
  // The version is looked up by axis name. An axis without a version gives an empty string and no
  // error, so a mistyped axis has to be noticed in the output.
  op = push_output_schema(std::move(op), std::nullopt, "verdict", "verdict-envelope", {});
  op = push_output_schema(std::move(op), std::nullopt, "unversioned", "map", {});
  op = push_output_schema(std::move(op), std::nullopt, "no-such-axis", "d", {});
  EXPECT_EQ(op.response[0].version, "1.1.0");
  EXPECT_EQ(op.response[1].version, "");
  EXPECT_EQ(op.response[2].version, "");
}

TEST(CatalogBuilder, FinishSortsListsByTheirKeys) {
  CatalogOperation op = new_catalog_operation("x", "s", {});
  // Code 1 is appended after 4, so the ordered codes checked below depend on the finishing step.
  op.outcomes.push_back(outcome_name(1, {}));
  op = push_output_schema(std::move(op), "--spec", "spec-attestation", "b", {});
  op = push_output_schema(std::move(op), std::nullopt, "verdict", "v", {});
  op = push_output_schema(std::move(op), "--snapshot", "snapshot", "a", {});
  op = push_output_schema(std::move(op), std::nullopt, "delta", "d", {});
  op = push_facade(std::move(op), "query_json", "show", false);
  op = push_facade(std::move(op), "query_json", std::nullopt, false);
  op = push_facade(std::move(op), "attest_json", std::nullopt, true);
  std::vector<std::string_view> argv{"compile"};
  op = push_example(std::move(op), "z", std::nullopt, argv, 0, {});
  op = push_pin_not_met_example(std::move(op), argv);
  // clean-tree is pushed after the two default preconditions and must move to the front by name.
  op = push_precondition(std::move(op), "clean-tree", std::vector<uint8_t>{2});
  op = finish_catalog_operation(std::move(op));

  std::vector<std::string> order;
  for (const auto& s : op.response) order.push_back(s.when.value_or("-") + " " + s.axis);
  // Entries without a condition come first and are ordered by axis, here delta before verdict. The
  // others follow by their condition, so --snapshot precedes --spec. The dash only stands for an
  // absent condition in the printed text.
  EXPECT_EQ(order, (std::vector<std::string>{"- delta", "- verdict", "--snapshot snapshot",
                                             "--spec spec-attestation"}));
  EXPECT_EQ(op.facade[0].function, "attest_json");
  // Within the same function, the entry without a selector sorts before the one with "show".
  EXPECT_FALSE(op.facade[1].selector);
  EXPECT_EQ(op.facade[2].selector, "show");
  std::vector<int> codes;
  for (const auto& outcome : op.outcomes) codes.push_back(outcome.exit_code);
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(op.preconditions[0].name, "clean-tree");
  ASSERT_EQ(op.examples.size(), 2u);
  // The id carries the operation's name x and not the argv word compile, and it sorts ahead of the
  // example pushed first.
  EXPECT_EQ(op.examples[0].id, "x-pin-not-met");
  EXPECT_EQ(op.examples[0].fixture, "pinned");
  EXPECT_EQ(op.examples[0].exit_code, 2);
  EXPECT_FALSE(op.examples[0].stdin_text);
}

}  // namespace
}  // namespace brackwell
