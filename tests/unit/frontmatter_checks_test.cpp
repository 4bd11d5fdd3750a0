/*
 * Runs check_spec_frontmatter over small frontmatter texts and compares the violations, flattened
 * to one line each, with literal lists. Checked holds the config and the known ids: run parses a
 * text, adds the spec's own id, calls the check and renders the result, while run_spec wraps the
 * required keys around a varying status and tail. Comparing whole lists makes the order of the
 * violations, and the absence of further ones, part of the expectation. Allow-lists and declared
 * keys start out empty, so a test that needs them must fill config before it calls run.
 */
#include <gtest/gtest.h>

#include "core/compile/frontmatter_checks.h"
#include "core/spec/frontmatter_parse.h"

namespace brackwell {
namespace {

using Lines = std::vector<std::string>;

struct Checked {
  Config config;
  KnownIds known = {"001-base"};

  // "CODE severity message" for a spec whose frontmatter is the given lines.
  Lines run(const std::string& directory, const std::string& frontmatter) const {
    auto parsed =
        parse_frontmatter("---\n" + frontmatter + "---\n", config.frontmatter.extra_known_keys);
    // A text that does not parse returns an empty list, which a case expecting no violations would
    // accept; the recorded failure is what makes such a test fail.
    if (!parsed) {
      ADD_FAILURE() << format_command_error(format_frontmatter_error(parsed.error()));
      return {};
    }
    // Copied so that the id added for one run cannot resolve a reference in the next.
    KnownIds ids = known;
    ids.insert(parsed->id);
    std::vector<Violation> out;
    check_spec_frontmatter(config, directory, "specs/x/spec.md", *parsed, ids, out);
    Lines lines;
    for (const Violation& v : out) {
      EXPECT_EQ(v.path, "specs/x/spec.md");
      lines.push_back(v.code + " " + std::string(severity_name(v.severity)) + " " + v.message);
    }
    return lines;
  }
  Lines run_spec(const std::string& extra, const std::string& status = "draft") const {
    return run("002-spec", "id: 002-spec\ntitle: T\nstatus: " + status +
                               "\ncreated: 2024-01-01\nsummary: S\n" + extra);
  }
};

std::string required(const std::string& id) {
  return "id: " + id + "\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n";
}

TEST(FrontmatterChecks, IdShapeAndDirectory) {
  Checked checked;
  EXPECT_EQ(checked.run("049-compile-one-spec", required("049-compile-one-spec")), Lines{});
  // The ids break the pattern in turn by an upper-case letter, an empty tail, a doubled hyphen, a
  // trailing hyphen, two digits and four digits. Directory and id are equal, which keeps V-001 out
  // of the list.
  for (const char* bad : {"049-Compile", "049-", "049-a--b", "049-ab-", "49-ab", "0491-ab"}) {
    EXPECT_EQ(checked.run(bad, required(bad)),
              Lines{std::string("V-012 error id '") + bad +
                    "' does not match ^[0-9]{3}-[a-z0-9]+(-[a-z0-9]+)*$"})
        << bad;
  }
  EXPECT_EQ(checked.run("049-old-name", required("049-new-name")),
            Lines{"V-001 error directory '049-old-name' does not equal id '049-new-name'"});
  EXPECT_EQ(checked.run("050-x", required("50-X")),
            (Lines{"V-012 error id '50-X' does not match ^[0-9]{3}-[a-z0-9]+(-[a-z0-9]+)*$",
                   "V-001 error directory '050-x' does not equal id '50-X'"}));
}

struct Case {
  const char* name;
  const char* frontmatter;  // appended to the five required keys
  Lines expected;
};

TEST(FrontmatterChecks, RulesInOrder) {
  // A missing id listed twice gives two V-010 warnings, so references are not deduplicated. In the
  // null case eight keys count and `ok: null` does not, which stays at the cap of 8; a ninth key
  // with a value goes over it.
  const Case cases[] = {
      {"allowed domain and kind", "domain: core\nkind: feature\n", {}},
      {"domain and kind outside the lists",
       "domain: billing\nkind: bug\n",
       {"V-005 error domain 'billing' is not in domains.allowed",
        "V-006 error kind 'bug' is not in kind.allowed"}},
      {"retirement rationale on a draft", "retirement_rationale: done\n", {}},
      {"depends_on resolving and not",
       "depends_on: [001-base, 999-missing, 999-missing]\n",
       {"V-010 warning depends_on '999-missing' does not resolve to an existing spec",
        "V-010 warning depends_on '999-missing' does not resolve to an existing spec"}},
      {"constrains items",
       "constrains:\n  - target_specs: [001-base]\n  - note: x\n  - flavor: y\n",
       {"V-011 error constrains item declares neither a unit nor target_specs",
        "V-011 error constrains item declares neither a unit nor target_specs"}},
      {"eight undeclared extra keys and a null one",
       "a1: 1\na2: 1\na3: 1\na4: 1\na5: 1\na6: 1\na7: 1\na8: 1\nok: null\n",
       {}},
      {"nine undeclared extra keys",
       "a1: 1\na2: 1\na3: 1\na4: 1\na5: 1\na6: 1\na7: 1\na8: 1\na9: x\n",
       {"V-007 error 9 undeclared extra-frontmatter keys exceed the cap of 8 (declare them in "
        "frontmatter.extra_known_keys or model them)"}},
      {"declared keys are not counted",
       "a1: 1\na2: 1\na3: 1\na4: 1\na5: 1\na6: 1\na7: 1\na8: 1\nd1: 1\nd2: [x]\n",
       {}},
  };
  Checked checked;
  checked.config.domains.allowed = {"core"};
  checked.config.kind.allowed = {"feature"};
  // With d1 and d2 declared, the last case has ten extra keys of which eight count.
  checked.config.frontmatter.extra_known_keys = {"d1", "d2"};
  for (const Case& c : cases) EXPECT_EQ(checked.run_spec(c.frontmatter), c.expected) << c.name;

  // An empty allow-list means no restriction: the values refused above pass here.
  Checked open;
  EXPECT_EQ(open.run_spec("domain: billing\nkind: bug\n"), Lines{}) << "empty allow-lists";
}

TEST(FrontmatterChecks, StatusRules) {
  Checked checked;
  EXPECT_EQ(checked.run_spec("", "superseded"),
            Lines{"V-008 error status is 'superseded' but superseded_by is missing"});
  // A superseded_by that is present but unresolved has its own V-008 message. The same key on a
  // draft, further down, is not looked up at all.
  EXPECT_EQ(checked.run_spec("superseded_by: 777-gone\n", "superseded"),
            Lines{"V-008 error superseded_by '777-gone' does not resolve to an existing spec"});
  EXPECT_EQ(checked.run_spec("superseded_by: 001-base\n", "superseded"), Lines{});
  EXPECT_EQ(checked.run_spec("superseded_by: 777-gone\n"), Lines{}) << "not superseded";
  EXPECT_EQ(checked.run_spec("", "retired"),
            Lines{"V-009 error status is 'retired' but retirement_rationale is missing"});
  EXPECT_EQ(checked.run_spec("retirement_rationale: merged\n", "retired"), Lines{});
}

}  // namespace
}  // namespace brackwell
