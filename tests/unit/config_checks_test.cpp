/*
 * Checks the rules applied to a Config that is already in memory: validate_config for slices,
 * layout and hashed globs, the path and allowlist tests, check_required_version for the version
 * pin, and effective_bypass_prefixes for the merged bypass list. Small helpers turn each result
 * into a string so that tables can compare whole messages, with an empty string or "pass" for
 * success. Since the full wording is compared, changing a message means changing the expectation
 * here. Where several settings are bad at once, the expected message also pins which check runs
 * first.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/config/bypass_prefixes.h"
#include "core/config/config.h"
#include "core/config/version_pin.h"

namespace brackwell {
namespace {

// An empty string means the config was accepted. The expectation on the kind does not end the
// helper, so the message is still returned and compared.
std::string check_message(const Config& config) {
  auto checked = validate_config(config);
  if (checked) return "";
  EXPECT_EQ(checked.error().kind(), ErrorKind::Config);
  return checked.error().message();
}

// Takes a plain function pointer, which lambdas without captures convert to. The edit starts from
// the defaults, so only the fields it sets can cause a refusal.
Config with_layout(void (*edit)(LayoutConfig&)) {
  Config config;
  edit(config.layout);
  return config;
}

TEST(ConfigChecks, SliceNames) {
  // A leading digit and a trailing hyphen are both allowed.
  for (std::string name : {"api", "0-core", "a-"}) {
    Config config;
    config.index.slices[name] = {"x/**"};
    EXPECT_EQ(check_message(config), "") << name;
  }
  // Covers upper case, a leading hyphen, an underscore, a dot, a non-ASCII letter as two UTF-8
  // bytes, and the empty name.
  for (std::string name : {"Api", "-api", "api_v2", "a.b", "\xC3\xBC", ""}) {
    Config config;
    config.index.slices[name] = {"x/**"};
    EXPECT_EQ(check_message(config),
              "[index.slices] name '" + name + "' must match [a-z0-9][a-z0-9-]*");
  }
  Config empty;
  empty.index.slices["docs"] = {};
  EXPECT_EQ(check_message(empty), "[index.slices] 'docs' must list at least one glob");
  // Three settings are bad at once: the name 'A', the empty list of 'b' and the absolute
  // derived_dir. The name is the one reported, so slices are checked before the layout
  // directories.
  Config order;
  order.index.slices["b"] = {};
  order.index.slices["A"] = {"x"};
  order.layout.derived_dir = "/abs";
  EXPECT_EQ(check_message(order), "[index.slices] name 'A' must match [a-z0-9][a-z0-9-]*");
}

// derived_dir is reported before specs_dir when both are bad, and its message adds that commands
// would write and prune outside the repository. The colon case is expected on every platform,
// since the test has no platform condition.
TEST(ConfigChecks, LayoutDirectories) {
  EXPECT_EQ(check_message(with_layout([](LayoutConfig& l) {
              l.derived_dir = "/tmp/out";
              l.specs_dir = "../specs";
            })),
            "layout.derived_dir '/tmp/out' must name a directory inside the repository, and it is "
            "an absolute "
            "path: compile, index and attest would write and prune outside it (specs 128, 144). "
            "Use a relative "
            "path of plain segments, such as '.derived'");
  EXPECT_EQ(check_message(with_layout([](LayoutConfig& l) { l.specs_dir = "../specs"; })),
            "layout.specs_dir '../specs' must name a directory inside the repository, and it has a "
            "'..' segment "
            "(spec 144). Use a relative path of plain segments");
  EXPECT_EQ(check_message(with_layout([](LayoutConfig& l) { l.standards_dir = "a:b"; })),
            "layout.standards_dir 'a:b' must name a directory inside the repository, and it "
            "contains a ':', a "
            "drive, drive-relative or stream form on Windows (spec 144). Use a relative path of "
            "plain segments");
  // Empty values and '.' pass for these directories. The absolute schemas_dir passes too: this
  // check does not cover that field.
  EXPECT_EQ(check_message(with_layout([](LayoutConfig& l) {
              l.derived_dir = "";
              l.specs_dir = ".";
              l.standards_dir = "";
              l.schemas_dir = "/abs";
            })),
            "");
}

TEST(ConfigChecks, HashedGlobsStayInTheRepository) {
  // A '..' segment is refused wherever it stands, at the start, in the middle or as the whole
  // pattern.
  for (std::string pattern : {"/etc/*", "../x/*", "a/../../b", ".."}) {
    Config config;
    // A good pattern comes first, so the check has to look beyond the first entry of the list.
    config.index.extra_hashed_inputs = {"standards/**/*", pattern};
    EXPECT_EQ(check_message(config),
              "index.extra_hashed_inputs pattern '" + pattern +
                  "' is not repo-relative: an absolute pattern, or one carrying a '..' segment, "
                  "would hash files outside the repository into the index and the authority "
                  "snapshot. Use a relative pattern, such as 'standards/**/*'")
        << pattern;
    // The same rule applies to slice patterns, but the message names the slice, because there the
    // glob feeds the slice hash.
    Config sliced;
    sliced.index.slices["api"] = {"crates/api/**/*", pattern};
    EXPECT_EQ(check_message(sliced),
              "[index.slices] 'api' pattern '" + pattern +
                  "' is not repo-relative: an absolute pattern, or one carrying a '..' segment, "
                  "would hash files outside the repository into the slice hash that `index check "
                  "--slice api` gates. Use a relative pattern, such as 'crates/api/**/*'")
        << pattern;
  }
  // Only a segment that is exactly '..' counts. Two dots inside a longer name, as in 'a..b' or
  // '..x', are fine, and so is a leading './'.
  Config config;
  config.index.extra_hashed_inputs = {"a..b/*", "./x", "**/..x"};
  config.index.slices["api"] = {"a..b/*", "./x", "**/..x"};
  EXPECT_EQ(check_message(config), "");
}

TEST(ConfigChecks, StateDirectory) {
  struct Case {
    std::string state_dir;
    std::string derived_dir;
    std::string message;
  };
  // These three endings start at the quote that closes the configured value, so each row supplies
  // the text up to that quote.
  const std::string kRoot =
      "' is the repository root: a state root is ungoverned, so declaring the whole repository one "
      "would silence every gate";
  const std::string kRelative =
      "' is not a repo-relative directory: an absolute path, or one carrying a '..' segment, would "
      "match no path the gates test and would silently declare nothing";
  const std::string kOverlap =
      "': a state root is ungoverned, so it may not equal, contain, or sit inside a governed root";
  // Paths are normalized for the comparison, but the message quotes them as configured: './/' is
  // the root and 'specs/' equals 'specs'. Overlap counts in both directions, so 'state' is refused
  // when it contains 'state/.derived'. Whole segments are compared, which is why 'specs-state' is
  // not inside 'specs'. A state directory under standards/spec is accepted, as is an empty one,
  // which declares nothing.
  const Case cases[] = {
      {".", ".derived", "layout.state_dir '." + kRoot},
      {"./", ".derived", "layout.state_dir './" + kRoot},
      {".//", ".derived", "layout.state_dir './/" + kRoot},
      {"./.", ".derived", "layout.state_dir './." + kRoot},
      {"/var/state", ".derived", "layout.state_dir '/var/state" + kRelative},
      {"a/../b", ".derived", "layout.state_dir 'a/../b" + kRelative},
      {"c:/state", ".derived", "layout.state_dir 'c:/state" + kRelative},
      {"specs", ".derived", "layout.state_dir 'specs' overlaps layout.specs_dir 'specs" + kOverlap},
      {"specs/", ".derived",
       "layout.state_dir 'specs/' overlaps layout.specs_dir 'specs" + kOverlap},
      {"specs/state", ".derived",
       "layout.state_dir 'specs/state' overlaps layout.specs_dir 'specs" + kOverlap},
      {"state", "state/.derived",
       "layout.state_dir 'state' overlaps layout.derived_dir 'state/.derived" + kOverlap},
      {"specs-state", ".derived", ""},
      {"standards/spec/state", ".derived", ""},
      {"", ".derived", ""},
  };
  for (const Case& c : cases) {
    Config config;
    config.layout.state_dir = c.state_dir;
    // Only the 'state' row needs another derived_dir; the others keep the default so that it
    // cannot overlap.
    config.layout.derived_dir = c.derived_dir;
    EXPECT_EQ(check_message(config), c.message) << c.state_dir;
  }
}

TEST(ConfigChecks, PathTests) {
  struct Case {
    std::string dir;
    std::string path;
    bool within;
  };
  // An empty directory contains nothing and an empty path is in nothing. Otherwise './', doubled
  // and trailing slashes are dropped and whole segments are compared: '.derived2/x' is not in
  // '.derived', while a directory is within itself, as 'a//' in 'a' shows.
  const Case cases[] = {
      {"", "x", false},
      {".derived", "", false},
      {".derived", ".derived2/x", false},
      {".derived/", "./.derived/spec-registry", true},
      {"a", "a//", true},
      {"./.", ".", true},
      {".derived", ".derived//x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_within_dir(c.dir, c.path), c.within) << c.dir << " " << c.path;
  // The default state_dir is empty, so no path is in it, not even the empty one.
  LayoutConfig layout;
  EXPECT_FALSE(layout.is_in_state_dir(""));
  EXPECT_FALSE(layout.is_in_state_dir("anything"));
  EXPECT_TRUE(layout.is_in_derived_dir(".derived/x"));

  // An empty allowlist permits everything. Once it has an entry the match is exact: case counts
  // and spaces are not trimmed.
  AllowlistConfig all;
  EXPECT_TRUE(all.allowlist_permits(""));
  AllowlistConfig core{{"core"}};
  EXPECT_TRUE(core.allowlist_permits("core"));
  EXPECT_FALSE(core.allowlist_permits("Core"));
  EXPECT_FALSE(core.allowlist_permits("core "));
}

// An absent pin means the key is missing, which differs from an empty string. An outcome of just
// "refused" is shorthand for the usual mismatch message, of which only the start is checked.
struct PinCase {
  std::optional<std::string> pin;
  std::string running;
  std::string outcome;  // "pass", or the kind and the message
};

// Prefixes the message with its kind so that a single string shows whether the pin is unreadable
// (config) or readable but not met (refused).
std::string pin_outcome(const PinCase& c) {
  Config config;
  config.meta.required_version = c.pin;
  auto checked = check_required_version(config, c.running);
  if (checked) return "pass";
  return std::string(checked.error().kind() == ErrorKind::Config ? "config: " : "refused: ") +
         checked.error().message();
}

// Comma-separated parts must all hold, so '>=0.31,*' is refused on 0.30.0 although '*' alone
// passes; empty parts are ignored. A missing component counts as zero in a comparison: '>1'
// accepts 1.0.1 but not 1.0.0, and '<=0.30' refuses 0.30.1. A caret keeps the major number and,
// when that is 0, the minor one too: '^1.2' accepts 1.9.0, while '^0.30' refuses 0.31.0.
TEST(VersionPin, Table) {
  const std::string kConfig = "config: [meta] required_version '";
  // Builds the full message for an unreadable pin. Components are read from left to right, so
  // '1.a.3.4' fails on 'a', while '1.2.3.a' fails on having a fourth component before that one is
  // read as a number. 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit
  // integer can hold, and is reported as not a number.
  auto reason = [&](std::string pin, std::string why) {
    return kConfig + pin + "' is not a semver requirement: " + why;
  };
  // An absent pin passes even when the running version is "garbage", so that version is not parsed
  // without need. White space around a part is trimmed, including the non-ASCII spaces, but not
  // inside a number: '1 .2' is an error. In '1.x.3' the last component still counts, so 1.7.4 is
  // refused. The final row has both a bad pin and a bad running version, and the pin is reported.
  const PinCase cases[] = {
      {std::nullopt, "garbage", "pass"},
      {"", "0.30.0", "pass"},
      {" , ,", "0.30.0", "pass"},
      {"*", "0.30.0", "pass"},
      {"0.30.0", "0.30.0", "pass"},
      {"=0.30", "0.30.0", "pass"},
      {"^0.30", "0.30.0", "pass"},
      {"0.30", "0.30.0", "pass"},
      {"^0", "0.30.0", "pass"},
      {"0.x", "0.30.0", "pass"},
      {"=0.x", "0.30.0", "pass"},
      {">=0.29,, <0.31, ", "0.30.0", "pass"},
      {">= 0.30.0-beta.1", "0.30.0", "pass"},
      {"0.30.0+build.7", "0.30.0", "pass"},
      {">0.29.9", "0.30.0", "pass"},
      {"\u3000>=0.30\u00a0", "0.30.0", "pass"},
      {"=0.30.1", "0.30.0",
       "refused: this repository requires brackwell =0.30.1 (brackwell.toml [meta] "
       "required_version); running "
       "0.30.0. Install the required version, or change the pin deliberately"},
      {"^0.29", "0.30.0", "refused"},
      {"^0.30", "0.31.0", "refused"},
      {"^0.30.5", "0.30.0", "refused"},
      {"<0.30.0", "0.30.0", "refused"},
      {">=0.30, <0.30", "0.30.0", "refused"},
      {">=0.31,*", "0.30.0", "refused"},
      {"=1", "0.30.0", "refused"},
      {"^0.0.3", "0.0.9", "pass"},
      {"^0.0.3", "0.1.0", "refused"},
      {">1", "1.0.1", "pass"},
      {">1", "1.0.0", "refused"},
      {"<=0.30", "0.30.1", "refused"},
      {"^1.2", "1.9.0", "pass"},
      {"^1.2", "2.0.0", "refused"},
      {"^1.2", "1.1.9", "refused"},
      {"1.x.3", "1.7.3", "pass"},
      {"=1.x.3", "1.7.4", "refused"},
      {"x", "0.30.0", reason("x", "'x' has no major")},
      {"*.*", "0.30.0", reason("*.*", "'*.*' has no major")},
      {"^*", "0.30.0", reason("^*", "'*' has no major")},
      {"~0.30", "0.30.0", reason("~0.30", "'~0.30' is not a version: '~0' is not a number")},
      {"==0.30", "0.30.0", reason("==0.30", "'=0.30' is not a version: '=0' is not a number")},
      {"=", "0.30.0", reason("=", "'' is not a version: '' is not a number")},
      {">=", "0.30.0", reason(">=", "'' is not a version: '' is not a number")},
      {"-1", "0.30.0", reason("-1", "'-1' is not a version: '' is not a number")},
      {"0.30.", "0.30.0", reason("0.30.", "'0.30.' is not a version: '' is not a number")},
      {"0.30.a", "0.30.0", reason("0.30.a", "'0.30.a' is not a version: 'a' is not a number")},
      {"1 .2", "0.30.0", reason("1 .2", "'1 .2' is not a version: '1 ' is not a number")},
      {"0.30.0.1", "0.30.0", reason("0.30.0.1", "'0.30.0.1' has more than three components")},
      {"1.2.3.a", "0.30.0", reason("1.2.3.a", "'1.2.3.a' has more than three components")},
      {"1.a.3.4", "0.30.0", reason("1.a.3.4", "'1.a.3.4' is not a version: 'a' is not a number")},
      {"x.a", "0.30.0", reason("x.a", "'x.a' has no major")},
      {"18446744073709551616", "0.30.0",
       reason("18446744073709551616",
              "'18446744073709551616' is not a version: '18446744073709551616' is not a number")},
      {">=0.30", "0.30",
       "refused: cannot compare the running version '0.30' against [meta] required_version "
       "'>=0.30'"},
      {">=0.30", "1.2.3-rc.1",
       "refused: cannot compare the running version '1.2.3-rc.1' against [meta] required_version "
       "'>=0.30'"},
      {"x", "0.30", reason("x", "'x' has no major")},
  };
  for (const PinCase& c : cases) {
    std::string got = pin_outcome(c);
    // The pin is dereferenced here, so a "refused" row must have one. The space after it in the
    // expected text makes sure the message quotes the pin whole.
    if (c.outcome == "refused") {
      EXPECT_TRUE(got.starts_with("refused: this repository requires brackwell " + *c.pin + " "))
          << *c.pin << " " << got;
    } else {
      EXPECT_EQ(got, c.outcome) << c.pin.value_or("(absent)") << " with " << c.running;
    }
  }
}

// The list starts with the built-in prefixes, then the derived directory if it is not already
// there, then configured entries that are new. An entry found more than once keeps its first place
// and collects its sources.
TEST(BypassList, FloorDerivedDirectoryAndConfiguredEntries) {
  auto prefixes = [](std::string derived, std::vector<std::string> configured) {
    Config config;
    config.layout.derived_dir = derived;
    config.coupling.bypass_prefixes = configured;
    return effective_bypass_prefixes(config);
  };
  using S = BypassSource;
  // '.derived' adds nothing to the 13 built-in entries, because that prefix is already among them.
  auto defaults = prefixes(".derived", {});
  ASSERT_EQ(defaults.size(), 13u);
  EXPECT_EQ(defaults[0], (BypassPrefix{".github/", {S::BuiltIn}}));
  EXPECT_EQ(defaults[12].prefix, "**/pnpm-lock.yaml");
  // Any number of trailing slashes becomes one, so all three spellings add the same entry at index
  // 13.
  for (std::string derived : {"out", "out/", "out///"}) {
    auto list = prefixes(derived, {});
    ASSERT_EQ(list.size(), 14u);
    EXPECT_EQ(list[13], (BypassPrefix{"out/", {S::BuiltIn}}));
  }
  EXPECT_EQ(prefixes(".", {}).back().prefix, "./");
  // An empty derived_dir adds no prefix, and '.derived//' is reduced to the built-in one, so both
  // leave 13 entries.
  EXPECT_EQ(prefixes("", {}).size(), 13u);
  EXPECT_EQ(prefixes(".derived//", {}).size(), 13u);

  // 13 built-in entries plus 'out/' plus 'docs' make 15. The configured 'docs/' and 'out/' merge
  // into existing entries and add ConfigFile to their sources. 'docs' without a slash is a
  // different prefix, and its repetition collapses.
  auto merged = prefixes("out", {"docs/", "docs", "docs", "out/"});
  ASSERT_EQ(merged.size(), 15u);
  EXPECT_EQ(merged[1], (BypassPrefix{"docs/", {S::BuiltIn, S::ConfigFile}}));
  EXPECT_EQ(merged[13], (BypassPrefix{"out/", {S::BuiltIn, S::ConfigFile}}));
  EXPECT_EQ(merged[14], (BypassPrefix{"docs", {S::ConfigFile}}));
}

}  // namespace
}  // namespace brackwell
