// The man pages and completions against what the installed programs' --help
// says, the installed programs run with the build tree out of sight, and the
// installed pages and completions found the ways the README gives.

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/process.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

// Pages and completions are read from the build tree here, so they must have been generated before
// these tests run; the Install tests look at copies under a prefix.
const fs::path kDocsDir = fs::path(BRACKWELL_BUILD_DIR) / "share";

// Sets, because the comparisons ignore order and repetition. A short and a long form of one option
// are two separate entries.
struct HelpEntries {
  std::set<std::string> commands;
  std::set<std::string> options;
};

// The sub-verbs and options a --help text lists, read from its sections.
HelpEntries help_entries(const std::string& help) {
  HelpEntries entries;
  std::istringstream in(help);
  std::string line;
  std::string section;
  // Both patterns are anchored to an indent of exactly two spaces, so description text wrapped
  // onto deeper-indented lines is not taken for an entry.
  static const std::regex option_line(R"(^  (-[A-Za-z], )?(--[a-z0-9-]+))");
  static const std::regex command_line(R"(^  ([a-z][a-z0-9-]*)(\s|$))");
  while (std::getline(in, line)) {
    // A heading starts in the first column and ends in a colon. A line such as `Usage: brackwell
    // index` does not end in one and leaves the section as it was, and a blank line does not close
    // a section.
    if (!line.empty() && line.back() == ':' && line.front() != ' ') {
      section = line;
      continue;
    }
    std::smatch match;
    if (section == "Options:" && std::regex_search(line, match, option_line)) {
      // The first group includes its separator, as in "-h, ", so the first two characters are the
      // option itself.
      if (match[1].matched) entries.options.insert(match[1].str().substr(0, 2));
      entries.options.insert(match[2]);
    } else if (section == "Commands:" && std::regex_search(line, match, command_line)) {
      entries.commands.insert(match[1]);
    }
  }
  return entries;
}

std::string read_text(const fs::path& file) {
  // A file that cannot be opened gives an empty string, not an error. Callers notice by asserting
  // that the text is not empty or that a pattern is found in it.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Program {
  std::string binary;
  std::string name;
};

const std::vector<Program>& programs() {
  static const std::vector<Program> list = {{BRACKWELL_BIN, "brackwell"},
                                            {BRACKWELL_REPORT_BIN, "brackwell-report"}};
  return list;
}

// Runs the program with the command path followed by --help. If the program cannot be started, the
// expectation records it and the empty text lists no commands, so walk_help goes no deeper there.
std::string help_of(const Program& program, const std::vector<std::string>& path) {
  ProcessSpec spec;
  spec.argv = {program.binary};
  spec.argv.insert(spec.argv.end(), path.begin(), path.end());
  spec.argv.push_back("--help");
  auto result = run_process(spec);
  EXPECT_TRUE(result && result->exit_status == 0) << program.name;
  return result ? result->out : std::string();
}

// Every command path the program answers --help for, found by following
// the Commands sections from the root (the parser's own `help` aside).
std::map<std::vector<std::string>, HelpEntries> walk_help(const Program& program) {
  std::map<std::vector<std::string>, HelpEntries> paths;
  // The inner braces are one empty path, the program itself, and not an empty list; without it the
  // loop would not run.
  std::vector<std::vector<std::string>> pending = {{}};
  while (!pending.empty()) {
    // Copied before pop_back destroys the element. Taking from the back makes the walk
    // depth-first, which does not show in the result because the map orders the paths.
    std::vector<std::string> path = pending.back();
    pending.pop_back();
    HelpEntries entries = help_entries(help_of(program, path));
    for (const std::string& command : entries.commands) {
      // `help` is not followed, but it stays in the entries of its parent. The man page test has
      // to remove it before comparing, while the completion test expects it to be offered.
      if (command == "help") continue;
      std::vector<std::string> child = path;
      child.push_back(command);
      pending.push_back(child);
    }
    // Moved only after the loop over its commands has finished. The walk ends because a command
    // without a Commands section adds no children.
    paths[path] = std::move(entries);
  }
  return paths;
}

// For {"index", "coverage"} a '-' gives the page name brackwell-index-coverage and a ' ' gives the
// words brackwell index coverage.
std::string joined(const std::string& name, const std::vector<std::string>& path, char separator) {
  std::string out = name;
  for (const std::string& word : path) out += separator + word;
  return out;
}

TEST(ManPages, OnePerCommandPathListingWhatHelpLists) {
  std::set<std::string> expected_pages;
  for (const Program& program : programs()) {
    const auto paths = walk_help(program);
    // The root and at least two sub-commands. If help_entries stopped recognising the sections,
    // only the root would be left and the checks below would prove little.
    ASSERT_GE(paths.size(), 3u);
    for (const auto& [path, entries] : paths) {
      const std::string page = joined(program.name, path, '-');
      expected_pages.insert(page + ".1");
      SCOPED_TRACE(page);
      const std::string text = read_text(kDocsDir / "man1" / (page + ".1"));
      ASSERT_FALSE(text.empty());
      // The entries of the page: `.TP` then the bold name, hyphens escaped.
      std::set<std::string> options;
      std::set<std::string> commands;
      // Matches from `.TP` and the bold mark up to the first backslash that is not part of an
      // escaped hyphen, which is where the font changes back.
      static const std::regex entry(R"(\.TP\n\\fB([^\\]|\\-)+)");
      for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
        // The seven characters cut off are `.TP`, the newline and `\fB`. What remains, such as
        // `\-\-json`, becomes `--json` once the hyphens are unescaped.
        std::string name = std::regex_replace(it->str().substr(7), std::regex(R"(\\-)"), "-");
        std::smatch match;
        // "-h, --help" fills groups 1 and 2, a long option alone fills group 3, so whether group 1
        // matched tells the two forms apart.
        static const std::regex option_name(R"(^(-[A-Za-z]), (--[a-z0-9-]+)|^(--[a-z0-9-]+))");
        if (std::regex_search(name, match, option_name)) {
          if (match[1].matched) {
            options.insert(match[1]);
            options.insert(match[2]);
          } else {
            options.insert(match[3]);
          }
        } else if (name.front() >= 'a' && name.front() <= 'z') {
          // Only names that start with a lower-case letter get here, so an argument written in
          // capitals or in brackets is ignored. The name ends at the first space, or is taken
          // whole if there is none.
          commands.insert(name.substr(0, name.find(' ')));
        }
      }
      EXPECT_EQ(options, entries.options);
      std::set<std::string> help_commands = entries.commands;
      help_commands.erase("help");
      EXPECT_EQ(commands, help_commands);
    }
  }
  std::set<std::string> pages;
  // Comparing the directory with the expected names works both ways: a page left over from a
  // command that no longer exists fails as well as a missing one.
  for (const auto& file : fs::directory_iterator(kDocsDir / "man1")) {
    pages.insert(file.path().filename().string());
  }
  EXPECT_EQ(pages, expected_pages);
}

TEST(ShellCompletions, OfferWhatHelpListsAtEachCommandPath) {
  for (const Program& program : programs()) {
    const auto paths = walk_help(program);
    const std::string bash = read_text(kDocsDir / "bash" / program.name);
    const std::string zsh = read_text(kDocsDir / "zsh" / ("_" + program.name));
    for (const auto& [path, entries] : paths) {
      const std::string words = joined(program.name, path, ' ');
      SCOPED_TRACE(words);
      // The script must offer options and sub-commands together, `help` included where --help
      // lists it.
      std::set<std::string> offered = entries.options;
      offered.insert(entries.commands.begin(), entries.commands.end());
      std::smatch match;
      // Looks for the case arm of exactly this path, such as `"brackwell index") words="..."`, and
      // captures up to the closing quote. The path goes into the pattern unescaped, which works
      // because command names hold only letters, digits and hyphens.
      ASSERT_TRUE(std::regex_search(bash, match,
                                    std::regex("\n    \"" + words + "\"\\) words=\"([^\"]*)\"")));
      std::istringstream bash_words(match[1].str());
      // The stream iterators split the list at white space, with {} as the end marker. As sets,
      // the two sides may differ in order.
      EXPECT_EQ(std::set<std::string>(std::istream_iterator<std::string>(bash_words), {}), offered);
      // The zsh arm has its path in parentheses and its words in an array, so the capture runs to
      // the next closing parenthesis.
      ASSERT_TRUE(std::regex_search(
          zsh, match, std::regex("\n    \\(\"" + words + "\"\\) candidates=\\(([^)]*)\\)")));
      std::istringstream zsh_words(match[1].str());
      EXPECT_EQ(std::set<std::string>(std::istream_iterator<std::string>(zsh_words), {}), offered);
    }
  }
}

TEST(ShellCompletions, BashCompletesSubVerbsOptionsAndFiles) {
  const fs::path script = kDocsDir / "bash" / "brackwell";
  struct Case {
    std::string words;  // the line being completed, the last word the current one
    std::string expected;
  };
  // The cases cover a sub-verb, an option, a file as the value of --repo, a --base value for which
  // nothing is offered, and a command at the top level.
  const std::vector<Case> cases = {
      {"brackwell index cov", "coverage"},
      {"brackwell index coverage --fail", "--fail-on-untraced"},
      {"brackwell --repo /dev/nul", "/dev/null"},
      {"brackwell couple --base orig", ""},
      {"brackwell verify-att", "verify-attestation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    ProcessSpec spec;
    // After `bash -c`, the first argument becomes $0, here the script, and the second $1. The
    // variables that an interactive bash would set are filled by hand: "brackwell index cov" gives
    // three words and a COMP_CWORD of 2, the last one.
    spec.argv = {
        "bash", "-c",
        "source \"$0\"; read -ra COMP_WORDS <<<\"$1\"; COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "_brackwell_complete; echo \"${COMPREPLY[*]}\"",
        script.string(), c.words};
    auto result = run_process(spec);
    ASSERT_TRUE(result) << result.error();
    // echo ends its output with a newline even when COMPREPLY is empty, so the case without
    // candidates expects a bare newline.
    EXPECT_EQ(result->out, c.expected + "\n") << result->err;
  }
}

// Tries the same `unshare -rm` that the install test uses, around a command that does nothing. It
// is false both when unshare cannot be started and when the system refuses the namespaces.
bool can_hide_directories() {
  ProcessSpec spec;
  spec.argv = {"unshare", "-rm", "true"};
  auto result = run_process(spec);
  return result && result->exit_status == 0;
}

TEST(Install, InstalledProgramsRunWithTheBuildTreeOutOfSight) {
  TempDir prefix;
  ProcessSpec install;
  install.argv = {BRACKWELL_CMAKE, "--install", BRACKWELL_BUILD_DIR, "--prefix",
                  prefix.path().string()};
  auto installed = run_process(install);
  ASSERT_TRUE(installed) << installed.error();
  ASSERT_EQ(installed->exit_status, 0) << installed->out << installed->err;
  // A sample of each kind of installed file for both programs. EXPECT lets one run name every
  // missing file.
  for (const char* file :
       {"bin/brackwell", "bin/brackwell-report", "share/man/man1/brackwell.1",
        "share/man/man1/brackwell-index-coverage.1", "share/man/man1/brackwell-report.1",
        "share/man/man1/brackwell-report-sarif.1", "share/bash-completion/completions/brackwell",
        "share/bash-completion/completions/brackwell-report", "share/zsh/site-functions/_brackwell",
        "share/zsh/site-functions/_brackwell-report"}) {
    EXPECT_TRUE(prefix.exists(file)) << file;
  }
  // Placed after the file checks, so the installed layout is still tested where namespaces are not
  // allowed.
  if (!can_hide_directories()) GTEST_SKIP() << "unshare -rm is not permitted here";

  GitRepo repo;
  repo.write(
      "specs/001-a/spec.md",
      "---\nid: 001-a\ntitle: A\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n---\n# A\n");
  // In a mount namespace of its own, empty file systems lie over the build
  // tree and the checkout: the installed program has only the prefix.
  const std::string program = (prefix.path() / "bin" / "brackwell").string();
  const std::string report = (prefix.path() / "bin" / "brackwell-report").string();
  ProcessSpec run;
  // The second "sh" is $0, so $1 is the build tree, $2 the checkout, $3 the built binary, $4 the
  // installed program, $5 the repository and $6 the report program. The build tree is covered
  // first: were it inside a checkout already covered, its mount point would be gone. `test ! -e
  // "$3"` proves that the hiding worked, and && makes any failed step the exit status.
  run.argv = {"unshare",
              "-rm",
              "sh",
              "-c",
              "mount -t tmpfs none \"$1\" && mount -t tmpfs none \"$2\" && test ! -e \"$3\" && "
              "\"$4\" --version && \"$4\" --repo \"$5\" compile && \"$4\" index coverage --help && "
              "\"$6\" --version",
              "sh",
              BRACKWELL_BUILD_DIR,
              BRACKWELL_SOURCE_DIR,
              BRACKWELL_BIN,
              program,
              repo.path().string(),
              report};
  // Matters only for programs built with AddressSanitizer: leak reports are switched off, other
  // memory errors are still reported.
  run.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  auto result = run_process(run);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->exit_status, 0) << result->out << result->err;
  // The mounts and the test print nothing, so the version line of the installed program comes
  // first.
  EXPECT_TRUE(result->out.starts_with("brackwell ")) << result->out;
  EXPECT_NE(result->out.find("compiled 1 spec(s)"), std::string::npos) << result->out;
  EXPECT_NE(result->out.find("Usage: brackwell index coverage"), std::string::npos);
  EXPECT_NE(result->out.find("brackwell-report "), std::string::npos) << result->out;
}

struct LookupCase {
  std::string name;
  std::string script;    // run by bash with $1 the prefix
  std::string expected;  // a fragment of its output
};

// What the README's Install section tells a reader to do with a prefix: man
// with -M, with PREFIX/bin on PATH, with MANPATH; bash sourcing the
// completion file. Each must find what `cmake --install` put there.
TEST(Install, ThePrefixIsFoundAsTheReadmeSays) {
  TempDir prefix;
  ProcessSpec install;
  install.argv = {BRACKWELL_CMAKE, "--install", BRACKWELL_BUILD_DIR, "--prefix",
                  prefix.path().string()};
  auto installed = run_process(install);
  ASSERT_TRUE(installed) << installed.error();
  ASSERT_EQ(installed->exit_status, 0) << installed->out << installed->err;
  // Relative to the prefix; `man -w` prints the location of a page instead of the page, so two
  // cases can compare the full path.
  const std::string page = "/share/man/man1/brackwell-index-coverage.1";
  // In the PATH case man derives share/man from the neighbouring bin directory. In the MANPATH
  // case the trailing colon adds the system's own paths after the prefix. `complete -p` prints the
  // registered completion, which shows that sourcing the file was enough to set it up.
  const std::vector<LookupCase> cases = {
      {"man -M", "man -M \"$1/share/man\" -P cat brackwell-index-coverage",
       "brackwell index coverage"},
      {"PATH", "PATH=\"$1/bin:$PATH\" man -w brackwell-index-coverage",
       prefix.path().string() + page},
      {"MANPATH", "MANPATH=\"$1/share/man:\" man -w brackwell-index-coverage",
       prefix.path().string() + page},
      {"bash source",
       "source \"$1/share/bash-completion/completions/brackwell\" && "
       "source \"$1/share/bash-completion/completions/brackwell-report\" && "
       "complete -p brackwell brackwell-report",
       "_brackwell_complete brackwell\n"},
      {"bash completes",
       "source \"$1/share/bash-completion/completions/brackwell\"; COMP_WORDS=(brackwell index "
       "cov); COMP_CWORD=2; _brackwell_complete; echo \"${COMPREPLY[*]}\"",
       "coverage\n"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessSpec spec;
    // The second "bash" fills $0, which makes the prefix $1 in every script.
    spec.argv = {"bash", "-c", c.script, "bash", prefix.path().string()};
    // An inherited MANPATH would decide where man looks, and the PATH case would no longer depend
    // on the bin directory. The fixed width and `cat` keep the output plain and unpaged, and HOME
    // points away from the user's own man settings.
    spec.env = {{"MANPATH", std::nullopt},
                {"MANWIDTH", "80"},
                {"MANPAGER", "cat"},
                {"PAGER", "cat"},
                {"HOME", prefix.path().string()}};
    auto result = run_process(spec);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exit_status, 0) << result->out << result->err;
    EXPECT_NE(result->out.find(c.expected), std::string::npos) << result->out << result->err;
  }
}

}  // namespace
}  // namespace brackwell::testing
