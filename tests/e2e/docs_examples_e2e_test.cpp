// Every runnable example of the README, docs/ and examples/ is run as the
// page shows it, so the pages cannot drift from what the programs print.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/process.h"
#include "tests/support/doc_pages.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

// README.md stays first and the rest are sorted, because a directory iterator gives no fixed order
// and the test list should not change from one machine to another.
std::vector<std::string> documented_pages() {
  std::vector<std::string> pages = {"README.md"};
  std::vector<std::string> found;
  for (const char* folder : {"docs", "examples"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source_dir() / folder)) {
      if (entry.path().extension() != ".md") continue;
      std::string relative = fs::relative(entry.path(), source_dir()).string();
      // A spec document of an example corpus is data, not a page.
      if (entry.path().filename() == "spec.md") continue;
      found.push_back(relative);
    }
  }
  std::sort(found.begin(), found.end());
  pages.insert(pages.end(), found.begin(), found.end());
  return pages;
}

std::string read_page(const std::string& relative) {
  std::ifstream in(source_dir() / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The programs of this build first on PATH, git with a fixed identity and
// clock, and nothing of the caller's git or pull-request settings.
std::vector<std::pair<std::string, std::optional<std::string>>> page_env(const fs::path& home) {
  std::string path = fs::path(BRACKWELL_BIN).parent_path().string();
  // The inherited PATH goes behind the build's own directory, so bash and git are still found
  // while an installed copy of the program cannot shadow the one just built.
  if (const char* inherited = std::getenv("PATH")) path += std::string(":") + inherited;
  return {{"PATH", path},
          {"HOME", home.string()},
          {"NO_COLOR", "1"},
          {"LC_ALL", "C.UTF-8"},
          {"BRACKWELL_PR_BODY", std::nullopt},
          {"GIT_AUTHOR_NAME", "You"},
          {"GIT_AUTHOR_EMAIL", "you@example.invalid"},
          {"GIT_COMMITTER_NAME", "You"},
          {"GIT_COMMITTER_EMAIL", "you@example.invalid"},
          {"GIT_AUTHOR_DATE", "2026-01-05T00:00:00Z"},
          {"GIT_COMMITTER_DATE", "2026-01-05T00:00:00Z"},
          {"GIT_CONFIG_GLOBAL", "/dev/null"},
          {"GIT_CONFIG_NOSYSTEM", "1"}};
}

class DocumentedExamples : public ::testing::TestWithParam<std::string> {};

// Steps run in page order in one directory, so a command sees the files that earlier steps left.
// Each command gets its own bash, so a `cd` or a shell variable does not carry over to the next
// one.
TEST_P(DocumentedExamples, EachCommandPrintsWhatThePageShows) {
  const std::string& page_path = GetParam();
  const DocPage page = parse_doc_page(read_page(page_path));
  TempDir home;
  const fs::path work = home.path() / "work";
  fs::create_directories(work);
  for (const DocCopy& copy : page.copies) {
    // An empty `to` means the working directory itself: for `copy examples/demo` the contents of
    // the demo land directly in `work`, not in `work/demo`.
    fs::create_directories(work / copy.to);
    fs::copy(source_dir() / copy.from, work / copy.to, fs::copy_options::recursive);
  }
  const auto env = page_env(home.path());
  for (const DocStep& step : page.steps) {
    if (!step.file.empty()) {
      fs::create_directories((work / step.file).parent_path());
      // The stream is a temporary and closes at the end of this statement, so the whole content is
      // on disk before the next step runs.
      std::ofstream(work / step.file, std::ios::binary) << step.content;
      continue;
    }
    for (const DocCommand& command : step.commands) {
      ProcessSpec spec;
      // Standard error is joined to standard output before the command starts, so both appear in
      // the order a reader sees in a terminal.
      spec.argv = {"bash", "-c", "exec 2>&1\n" + command.line};
      spec.cwd = work.string();
      spec.env = env;
      auto result = run_process(spec);
      ASSERT_TRUE(result) << result.error();
      // The trace lasts to the end of this iteration, so a failure of either expectation below
      // names the page, the line and the command. Those failures do not stop the page; only a
      // process that could not be run does.
      SCOPED_TRACE(page_path + ":" + std::to_string(command.page_line) + ": $ " + command.line);
      EXPECT_EQ(result->exit_status, command.exit_status) << result->out;
      EXPECT_EQ(mask_doc_output(result->out, work.string()), mask_doc_output(command.expected, ""));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, DocumentedExamples, ::testing::ValuesIn(documented_pages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           // gtest accepts only letters, digits and underscores in a parameter
                           // name, so `docs/a-b.md` becomes `docs_a_b_md`. Two pages must not map
                           // to the same name.
                           for (char c : info.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(DocPageParsing, FilesCommandsOutputsAndExitMarks) {
  const DocPage page = parse_doc_page(
      "<!-- docs-test: copy examples/demo -->\n<!-- docs-test: copy examples/x to y/z -->\n"
      "```toml file=a/b.toml\nx = 1\n```\n"
      "```console\n$ true\n$ printf 'one\\ntwo\\n'   # exit 3\none\ntwo\n```\n"
      "```sh\n$ not run\n```\n");
  ASSERT_EQ(page.copies, (std::vector<DocCopy>{{"examples/demo", ""}, {"examples/x", "y/z"}}));
  // The toml file and the console block make two steps; the `sh` block makes none, even though its
  // line starts with `$`.
  ASSERT_EQ(page.steps.size(), 2u);
  EXPECT_EQ(page.steps[0].file, "a/b.toml");
  EXPECT_EQ(page.steps[0].content, "x = 1\n");
  ASSERT_EQ(page.steps[1].commands.size(), 2u);
  EXPECT_EQ(page.steps[1].commands[0].expected, "");
  // The `# exit 3` mark and the spaces before it are cut from the line, so bash never sees them.
  EXPECT_EQ(page.steps[1].commands[1].line, "printf 'one\\ntwo\\n'");
  EXPECT_EQ(page.steps[1].commands[1].exit_status, 3);
  EXPECT_EQ(page.steps[1].commands[1].expected, "one\ntwo\n");
}

TEST(DocPageParsing, MasksOnlyWhatDiffersFromRunToRun) {
  const std::string commit(40, 'a');
  // The samples have exact lengths: 39 + 1 characters for a full commit and 63 + 1 for a digest.
  // `1048576` has only digits and `deadbeef` only letters, and both must survive. The space before
  // the newline is dropped.
  const std::string masked =
      mask_doc_output("/tmp/x1/.derived at 1a2b3c4 " + commit.substr(0, 39) +
                          "1 sha256:" + std::string(63, 'f') + "0 1048576 deadbeef v0.30.0 \n",
                      "/tmp/x1");
  EXPECT_EQ(masked,
            "<dir>/.derived at <commit> <commit> sha256:<digest> 1048576 deadbeef v<version>\n");
  EXPECT_EQ(mask_doc_output("/home/you/shop/.derived\n", ""), "<dir>/.derived\n");
}

}  // namespace
}  // namespace brackwell::testing
