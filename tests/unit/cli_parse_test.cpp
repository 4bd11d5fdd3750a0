/*
 * Follows command lines through the two stages that turn them into a typed `Cli`: `parse_args`
 * checks the words against the command tree, and `match_cli_args` converts the resulting record
 * into a verb. Tables of cases cover accepted lines, refused lines and the operation name a run
 * reports. Help and version requests come back on the error path of the parser, so they are tested
 * along with the refusals. The matcher is also given records built by hand, to reach errors that
 * the parser would otherwise report first.
 */
#include <gtest/gtest.h>

#include "cli/arg_parser.h"
#include "cli/dispatch.h"
#include "cli/grammar.h"
#include "cli/help.h"
#include "cli/match_cli_args.h"

namespace brackwell {
namespace {

using Args = std::vector<std::string>;

// Runs the parser stage alone, on a tree built afresh for each call. `args` holds the words after
// the program name.
std::expected<ArgMatches, ParseMessage> parse(const Args& args) {
  Command tree = build_cli_command();
  return parse_args(tree, args);
}

// Runs both stages. A failure in either is recorded without stopping the test, and a plain `lint`
// value is returned so that the caller's loop can go on to its next case.
Cli parse_cli(const Args& args) {
  auto matches = parse(args);
  if (!matches) {
    ADD_FAILURE() << "parse failed: " << matches.error().text;
    return Cli{std::nullopt, Verb{Verb::Lint{}}};
  }
  auto cli = match_cli_args(*matches);
  if (!cli) {
    ADD_FAILURE() << "match failed: " << cli.error().message;
    return Cli{std::nullopt, Verb{Verb::Lint{}}};
  }
  // `cli` is a local that isn't used again, so its value can be moved out instead of copied.
  return std::move(*cli);
}

// Builds an expected value. Without `repo` the path stays absent, which is different from an empty
// path.
Cli cli_of(Verb verb, std::optional<std::string> repo = std::nullopt) {
  std::optional<std::filesystem::path> path;
  if (repo) path = *repo;
  return Cli{path, std::move(verb)};
}

// What a bare `couple` must parse to: the base and head revisions are filled in although the line
// names neither. Cases that set one more option start from a copy of this.
Verb couple_defaults() {
  Verb::Couple couple;
  couple.base = "origin/main";
  couple.head = "HEAD";
  return Verb{couple};
}

// Pairs the words of a line with the complete value expected, so a field that changes unasked
// fails the case too.
struct ParseCase {
  Args args;
  Cli expected;
};

TEST(CliParse, CommandLinesBecomeTypedValues) {
  Verb::Couple two_uses = std::get<Verb::Couple>(couple_defaults().value);
  // Repeating the option adds an entry each time, in the order given.
  two_uses.waiver_uses = {"a=1", "b=2"};
  Verb::Couple one_use = std::get<Verb::Couple>(couple_defaults().value);
  // A comma doesn't split the value, so `a=1,b=2` stays one entry.
  one_use.waiver_uses = {"a=1,b=2"};
  // Giving just the head leaves the base at `origin/main`.
  Verb::Delta delta_head{"origin/main", "R", false};
  // The map path is the default used when `--map-out` is absent; `compact_out` below replaces it.
  Verb::Compact compact{"plan.yaml", false, false, "docs/corpus-map.md"};
  Verb::Compact compact_out{"plan.yaml", true, true, "out/map.md"};
  ContentVerb::Select select;
  select.request = "r";
  select.repository = "x";
  // `content select` is refused without `--json`, so an accepted line has this set.
  select.json = true;
  IndexVerb::Coverage coverage{false, true, std::filesystem::path("F")};
  Verb::Attest attest;
  attest.json = true;

  // The less obvious cases: `--spec ""` and `--spec=` both give a present but empty value, not an
  // absent one. `--repo` works before, between and after the command words. A lone `-` is an
  // ordinary value, and `--` makes the following `-x` a positional. Repeated `--export` and
  // `--expect` values keep their order and duplicates. With `capabilities --json verify` the flag
  // belongs to the group, while a `--json` after `verify` belongs to the sub-verb, so the two
  // lines give different values.
  const std::vector<ParseCase> cases = {
      {{"compile"}, cli_of(Verb{Verb::Compile{}})},
      {{"compile", "--spec", "056"}, cli_of(Verb{Verb::Compile{false, false, "056", false}})},
      {{"compile", "--spec", ""}, cli_of(Verb{Verb::Compile{false, false, "", false}})},
      {{"compile", "--spec=", "--check"}, cli_of(Verb{Verb::Compile{true, false, "", false}})},
      {{"compile", "--json", "--check", "--spec", "049", "--fail-on-warn"},
       cli_of(Verb{Verb::Compile{true, true, "049", true}})},
      {{"check", "--fail-on-warn"}, cli_of(Verb{Verb::Check{false, true, false}})},
      {{"lint", "--fail-on-info"}, cli_of(Verb{Verb::Lint{false, true, false}})},
      {{"config", "show"}, cli_of(Verb{Verb::Config{ConfigVerb{ConfigVerb::Show{false}}}})},
      {{"--repo", "D", "index", "check"},
       cli_of(Verb{Verb::Index{IndexVerb{IndexVerb::Check{}}}}, "D")},
      {{"index", "--repo", "D", "check"},
       cli_of(Verb{Verb::Index{IndexVerb{IndexVerb::Check{}}}}, "D")},
      {{"index", "check", "--repo=D"},
       cli_of(Verb{Verb::Index{IndexVerb{IndexVerb::Check{}}}}, "D")},
      {{"index", "check", "--slice", "NAME", "--json"},
       cli_of(Verb{Verb::Index{IndexVerb{IndexVerb::Check{"NAME", false, true}}}})},
      {{"index"}, cli_of(Verb{Verb::Index{}})},
      {{"index", "owner", "no/such/file", "--json"},
       cli_of(Verb{Verb::Index{IndexVerb{IndexVerb::Owner{"no/such/file", true}}}})},
      {{"index", "coverage", "--paths-from", "F", "--fail-on-untraced"},
       cli_of(Verb{Verb::Index{IndexVerb{coverage}}})},
      {{"couple"}, cli_of(couple_defaults())},
      {{"couple", "--waiver-uses", "a=1", "--waiver-uses", "b=2"}, cli_of(Verb{two_uses})},
      {{"couple", "--waiver-uses", "a=1,b=2"}, cli_of(Verb{one_use})},
      {{"delta", "--head", "R"}, cli_of(Verb{delta_head})},
      {{"verify"}, cli_of(Verb{Verb::Verify{}})},
      {{"verify", "--head", "X"},
       cli_of(Verb{Verb::Verify{std::nullopt, false, std::nullopt, "X", false}})},
      {{"verify", "--", "-x"},
       cli_of(Verb{Verb::Verify{"-x", false, std::nullopt, std::nullopt, false}})},
      {{"compact", "--plan-file", "plan.yaml"}, cli_of(Verb{compact})},
      {{"compact", "--force", "--map-out", "out/map.md", "--plan", "--plan-file", "plan.yaml"},
       cli_of(Verb{compact_out})},
      {{"attest", "--json", "--repo", "D"}, cli_of(Verb{attest}, "D")},
      {{"content", "select", "--json", "--repository", "x", "--request", "r"},
       cli_of(Verb{Verb::Content{ContentVerb{select}}})},
      {{"interface", "verify", "--export", "a=1", "--export", "b=2,c", "--export", "a=1"},
       cli_of(Verb{Verb::Interface{
           InterfaceVerb{InterfaceVerb::Verify{{"a=1", "b=2,c", "a=1"}, std::nullopt, false}}}})},
      {{"capabilities", "verify", "--expect", "a=x", "--expect", "b=y", "--expect", "a=x"},
       cli_of(Verb{Verb::Capabilities{
           false, std::nullopt,
           CapabilitiesVerb{CapabilitiesVerb::Verify{{"a=x", "b=y", "a=x"}, false}}}})},
      {{"capabilities", "--json", "verify", "--expect", "a=x"},
       cli_of(Verb{Verb::Capabilities{
           true, std::nullopt, CapabilitiesVerb{CapabilitiesVerb::Verify{{"a=x"}, false}}}})},
      {{"capabilities", "verify", "--expect", "a=x", "--json"},
       cli_of(Verb{Verb::Capabilities{false, std::nullopt,
                                      CapabilitiesVerb{CapabilitiesVerb::Verify{{"a=x"}, true}}}})},
      {{"capabilities", "--operation", "compile"},
       cli_of(Verb{Verb::Capabilities{false, "compile", std::nullopt}})},
      {{"registry", "closure", "--request", "-"},
       cli_of(Verb{Verb::Registry{RegistryVerb{RegistryVerb::Closure{"-", false}}}})},
      {{"registry", "list", "--ids-only"},
       cli_of(Verb{Verb::Registry{RegistryVerb{RegistryVerb::List{std::nullopt, false, true}}}})},
      {{"registry", "moves"},
       cli_of(Verb{Verb::Registry{RegistryVerb{RegistryVerb::Moves{std::nullopt, false}}}})},
      {{"scope", "compare", "--json", "-", "-"},
       cli_of(Verb{Verb::Scope{ScopeVerb{ScopeVerb::Compare{"-", "-", true}}}})},
      {{"scope", "compare", "a", "--json", "b"},
       cli_of(Verb{Verb::Scope{ScopeVerb{ScopeVerb::Compare{"a", "b", true}}}})},
      {{"scope", "evaluate", "--scope", "-"},
       cli_of(Verb{Verb::Scope{ScopeVerb{ScopeVerb::Evaluate{"-", false}}}})},
  };
  for (const ParseCase& c : cases) {
    // The words are joined purely to identify the failing case in the output.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(parse_cli(c.args), c.expected) << line;
  }
}

TEST(CliParse, PathValuesAreBytesAndTextValuesMustBeUtf8) {
  // The bytes 0xFF and 0xFE can't occur in valid UTF-8, so this string separates raw path handling
  // from text handling.
  const std::string bad = "\xff\xfe";
  Cli cli = parse_cli({"--repo", bad, "couple", "--pr-body", bad});
  ASSERT_TRUE(cli.repo);
  // The native form is compared because it holds the stored bytes without conversion; a lossy
  // decoding on the way would show up here.
  EXPECT_EQ(cli.repo->native(), bad);
  EXPECT_EQ(std::get<Verb::Couple>(cli.verb.value).pr_body->native(), bad);

  // Covers the three ways text arrives: a single option, a positional and a repeatable option.
  for (const Args& args : {Args{"compile", "--spec", bad}, Args{"scope", "compare", bad, "b"},
                           Args{"couple", "--waiver-uses", bad}}) {
    auto parsed = parse(args);
    ASSERT_FALSE(parsed) << args[0];
    EXPECT_EQ(parsed.error().kind, ParseMessageKind::InvalidUtf8);
    // The message may describe the bad value but must not contain its bytes, since that would make
    // the message itself invalid UTF-8.
    EXPECT_EQ(parsed.error().text.find(bad), std::string::npos) << "raw bytes echoed";
  }
}

// A line that must not produce matches, with the kind of message expected. Help and version
// requests count as such lines.
struct RefusalCase {
  Args args;
  ParseMessageKind kind;
};

TEST(CliParse, ParserMessagesAndTheirKinds) {
  using K = ParseMessageKind;
  // Neighbouring rows mark the boundaries. `--repo D registry` is still a bare call of `registry`,
  // but `registry --repo x` gives the group an argument and so lacks a sub-command. Command names
  // match exactly: `Index` and the prefix `lis` are refused. `--spec --check` lacks a value
  // because the next option isn't taken as one, and `--json=` is refused even though the value is
  // empty. `--repo` counts as repeated across levels, so giving it before and after `compile`
  // fails.
  const std::vector<RefusalCase> cases = {
      {{}, K::HelpOnBareCall},
      {{"config"}, K::HelpOnBareCall},
      {{"--repo", "D", "registry"}, K::HelpOnBareCall},
      {{"--repo", "x"}, K::MissingSubcommand},
      {{"registry", "--repo", "x"}, K::MissingSubcommand},
      {{"Index"}, K::InvalidSubcommand},
      {{"registry", "List"}, K::InvalidSubcommand},
      {{"registry", "lis"}, K::InvalidSubcommand},
      {{"config", "list"}, K::InvalidSubcommand},
      {{"help", "nope"}, K::InvalidSubcommand},
      {{"--version"}, K::VersionDisplay},
      {{"-V"}, K::VersionDisplay},
      {{"--repo", "x", "--version"}, K::VersionDisplay},
      {{"--help"}, K::HelpDisplay},
      {{"-h"}, K::HelpDisplay},
      {{"help"}, K::HelpDisplay},
      {{"help", "index", "owner"}, K::HelpDisplay},
      {{"index", "help", "owner"}, K::HelpDisplay},
      {{"compact", "--help"}, K::HelpDisplay},
      {{"capabilities", "verify", "-h"}, K::HelpDisplay},
      {{"index", "--version"}, K::UnknownArgument},
      {{"index", "-V"}, K::UnknownArgument},
      {{"index", "--json"}, K::UnknownArgument},
      {{"index", "render", "--json"}, K::UnknownArgument},
      {{"config", "--json"}, K::UnknownArgument},
      {{"check", "--spec", "x"}, K::UnknownArgument},
      {{"delta", "--pr-body", "x"}, K::UnknownArgument},
      {{"verify", "049", "050"}, K::UnknownArgument},
      {{"scope", "compare", "a", "b", "c"}, K::UnknownArgument},
      {{"capabilities", "verify", "--operation", "x", "--expect", "a=b"}, K::UnknownArgument},
      {{"capabilities", "--expect", "x", "verify"}, K::UnknownArgument},
      {{"attest", "-k", "key"}, K::UnknownArgument},
      {{"--json", "compile"}, K::UnknownArgument},
      {{"lint", "--json", "--json"}, K::RepeatedArgument},
      {{"couple", "--base", "a", "--base", "b"}, K::RepeatedArgument},
      {{"attest", "--spec", "042", "--spec", "043"}, K::RepeatedArgument},
      {{"registry", "plan", "--next", "--next"}, K::RepeatedArgument},
      {{"--repo", "a", "compile", "--repo", "b"}, K::RepeatedArgument},
      {{"index", "--repo", "a", "check", "--repo=b"}, K::RepeatedArgument},
      {{"compile", "--json=1"}, K::UnexpectedValue},
      {{"compile", "--json="}, K::UnexpectedValue},
      {{"compile", "--spec"}, K::MissingValue},
      {{"compile", "--spec", "--check"}, K::MissingValue},
      {{"--repo"}, K::MissingValue},
      {{"compact"}, K::MissingRequiredArgument},
      {{"compact", "--plan"}, K::MissingRequiredArgument},
      {{"registry", "show"}, K::MissingRequiredArgument},
      {{"index", "owner"}, K::MissingRequiredArgument},
      {{"capabilities", "verify"}, K::MissingRequiredArgument},
      {{"scope", "evaluate", "--json"}, K::MissingRequiredArgument},
      {{"scope", "compare", "a"}, K::MissingRequiredArgument},
      {{"content", "select", "--request", "r", "--repository", "x"}, K::MissingRequiredArgument},
      {{"context", "packet", "--json", "--request", "r"}, K::MissingRequiredArgument},
  };
  for (const RefusalCase& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    auto parsed = parse(c.args);
    // Checked fatally, because reading `error()` from a successful result would be undefined.
    ASSERT_FALSE(parsed) << line;
    EXPECT_EQ(parsed.error().kind, c.kind) << line << "\n" << parsed.error().text;
    // The exit status follows from whether the message is a display: 0 if it is, 3 if it isn't.
    EXPECT_EQ(parsed.error().exit_status(), parsed.error().is_display() ? 0 : 3) << line;
  }
}

TEST(CliParse, HelpTextsFollowTheForm) {
  Command tree = build_cli_command();
  const Command* check = tree.find_subcommand("check");
  // The list is the chain from the root to the command being described. The last argument selects
  // the long form.
  std::string short_help = render_help({&tree, check}, false);
  std::string long_help = render_help({&tree, check}, true);
  // These two phrases belong to the long form, one from the description of the command and one
  // from a flag. Finding them there and not in the short form shows that both parts are shortened.
  const std::string second_about = "Additive over `compile --check` and `index check`";
  const std::string second_flag = "Independent of `--fail-on-unresolved`";
  EXPECT_NE(long_help.find(second_about), std::string::npos);
  EXPECT_NE(long_help.find(second_flag), std::string::npos);
  EXPECT_EQ(short_help.find(second_about), std::string::npos);
  EXPECT_EQ(short_help.find(second_flag), std::string::npos);

  // The help sub-verb shows the same text as --help on the named command.
  auto via_sub = parse({"index", "help", "owner"});
  // All three spellings are compared by text and not just by kind, so they must resolve to the
  // same command and the same form.
  auto via_flag = parse({"index", "owner", "--help"});
  auto via_root = parse({"help", "index", "owner"});
  ASSERT_FALSE(via_sub);
  ASSERT_FALSE(via_flag);
  ASSERT_FALSE(via_root);
  EXPECT_EQ(via_sub.error().text, via_flag.error().text);
  EXPECT_EQ(via_root.error().text, via_flag.error().text);
  // Equal texts could all be equally wrong; this phrase ties them to the help for `index owner`.
  EXPECT_NE(via_flag.error().text.find("asking who *would* own a file"), std::string::npos);

  auto version = parse({"--version"});
  ASSERT_FALSE(version);
  // The newline is part of the message text.
  EXPECT_EQ(version.error().text, "brackwell 0.30.0\n");
}

TEST(CliMatch, TheThreeMatcherErrors) {
  // An empty record stands for a line without any command word.
  ArgMatches none;
  auto missing = match_cli_args(none);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, MatchErrorKind::MissingSubcommand);
  EXPECT_EQ(missing.error().message, "a subcommand is required but one was not provided");

  ArgMatches unknown;
  unknown.subcommand_name = "Index";
  // The nested record is supplied so that the unknown name is the sole thing wrong with this
  // input.
  unknown.subcommand = std::make_unique<ArgMatches>();
  auto invalid = match_cli_args(unknown);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, MatchErrorKind::InvalidSubcommand);
  EXPECT_EQ(invalid.error().message, "the subcommand 'Index' wasn't recognized");

  // The first field missing from the record names its id, not the long option.
  ArgMatches compile;
  compile.subcommand_name = "compile";
  compile.subcommand = std::make_unique<ArgMatches>();
  // Flags have to be present in the record even when false: an absent flag is an error and isn't
  // read as false. With `check` and `json` filled in, `fail_on_warn` is the next one missing and
  // is the one named.
  compile.subcommand->flags["check"] = false;
  compile.subcommand->flags["json"] = false;
  auto required = match_cli_args(compile);
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().kind, MatchErrorKind::MissingRequiredArgument);
  EXPECT_EQ(required.error().message,
            "the following required argument was not provided: fail_on_warn");

  // Two levels deep, the record for `show` is empty, so the error concerns its positional `id` and
  // not the group.
  ArgMatches registry;
  registry.subcommand_name = "registry";
  registry.subcommand = std::make_unique<ArgMatches>();
  registry.subcommand->subcommand_name = "show";
  registry.subcommand->subcommand = std::make_unique<ArgMatches>();
  auto show = match_cli_args(registry);
  ASSERT_FALSE(show);
  EXPECT_EQ(show.error().message, "the following required argument was not provided: id");

  // An optional sub-verb that the group does not define is left absent.
  ArgMatches index;
  index.subcommand_name = "index";
  index.subcommand = std::make_unique<ArgMatches>();
  // The capital letter makes this an unknown name. At the root that is an error, as tested above,
  // but `index` may be used without a sub-verb, so the match succeeds with the verb left empty.
  index.subcommand->subcommand_name = "Check";
  index.subcommand->subcommand = std::make_unique<ArgMatches>();
  auto build = match_cli_args(index);
  ASSERT_TRUE(build);
  EXPECT_FALSE(std::get<Verb::Index>(build->verb.value).verb);
}

// `nullopt` means that the run reports no operation name.
struct NameCase {
  Args args;
  std::optional<std::string_view> name;
};

TEST(OperationName, OnlyTheCommandsOwnJsonNamesTheRun) {
  // Without `--json` a run has no name. `compile --json` alone has none either: `--check` or
  // `--spec` supplies one, and `--check` wins when both are given. For `capabilities --json
  // verify` the flag sits on the group and not on `verify`, so no name results, while the same
  // flag after `verify` gives `capabilities.verify`. `registry traceability` stays unnamed even
  // with `--json`.
  const std::vector<NameCase> cases = {
      {{"capabilities"}, std::nullopt},
      {{"capabilities", "--json"}, "capabilities"},
      {{"capabilities", "--json", "verify", "--expect", "a=x"}, std::nullopt},
      {{"capabilities", "verify", "--expect", "a=x", "--json"}, "capabilities.verify"},
      {{"compile", "--json"}, std::nullopt},
      {{"compile", "--json", "--check"}, "compile.check"},
      {{"compile", "--json", "--spec", "049"}, "compile.spec"},
      {{"compile", "--json", "--check", "--spec", "049"}, "compile.check"},
      {{"compile", "--check"}, std::nullopt},
      {{"check", "--json"}, "check"},
      {{"config", "show", "--json"}, "config.show"},
      {{"content", "select", "--json", "--request", "r", "--repository", "x"}, "content.select"},
      {{"context", "packet", "--json", "--request", "r", "--repository", "x"}, "context.packet"},
      {{"registry", "list", "--json"}, "registry.list"},
      {{"registry", "show", "1", "--json"}, "registry.show"},
      {{"registry", "status-report", "--json"}, "registry.status-report"},
      {{"registry", "relationships", "1", "--json"}, "registry.relationships"},
      {{"registry", "obligation", "1#a", "--json"}, "registry.obligation"},
      {{"registry", "closure", "--request", "-", "--json"}, "registry.closure"},
      {{"registry", "impacts", "--json"}, "registry.impacts"},
      {{"registry", "traceability", "--json"}, std::nullopt},
      {{"registry", "moves", "--json"}, "registry.moves"},
      {{"registry", "plan", "--json"}, "registry.plan"},
      {{"registry", "plan"}, std::nullopt},
      {{"index"}, std::nullopt},
      {{"index", "check"}, std::nullopt},
      {{"index", "check", "--json"}, "index.check"},
      {{"index", "render"}, std::nullopt},
      {{"index", "orphans", "--json"}, "index.orphans"},
      {{"index", "diagnostics", "--json"}, "index.diagnostics"},
      {{"index", "owner", "p", "--json"}, "index.owner"},
      {{"index", "coverage", "--json"}, "index.coverage"},
      {{"interface", "verify", "--json"}, "interface.verify"},
      {{"scope", "evaluate", "--scope", "s", "--json"}, "scope.evaluate"},
      {{"scope", "compare", "a", "b", "--json"}, "scope.compare"},
      {{"lint", "--json"}, "lint"},
      {{"verify", "--json"}, "verify"},
      {{"couple", "--json"}, "couple"},
      {{"delta", "--json"}, "delta"},
      {{"compact", "--plan-file", "p"}, std::nullopt},
      {{"attest", "--json"}, "attest"},
      {{"verify-attestation", "--json"}, "verify-attestation"},
      {{"verify-attestation"}, std::nullopt},
  };
  for (const NameCase& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    // The names are taken from real parsed lines instead of verbs built by hand, so a flag stored
    // at the wrong level would fail here too.
    EXPECT_EQ(operation_name(parse_cli(c.args).verb), c.name) << line;
  }
}

}  // namespace
}  // namespace brackwell
