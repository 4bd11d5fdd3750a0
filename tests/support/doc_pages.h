#pragma once
// The runnable examples of a markdown page: fenced blocks whose info string
// holds `file=PATH` are files to write, and `console` blocks hold commands
// after a `$ ` prompt, each followed by the output it prints. A command that
// ends in `# exit N` is expected to exit with N, every other one with 0.

#include <filesystem>
#include <string>
#include <vector>

namespace brackwell::testing {

struct DocCommand {
  std::string line;      // the command, without the prompt
  std::string expected;  // the lines after it, each ending in '\n'
  int exit_status = 0;
  int page_line = 0;  // where the prompt stands on the page
};

struct DocStep {
  std::string file;  // non-empty: write `content` to this path
  std::string content;
  std::vector<DocCommand> commands;  // a console block
};

// `<!-- docs-test: copy DIR [to DEST] -->`: a folder of the checkout copied
// into the page's directory (into DEST below it) before its first step.
struct DocCopy {
  std::string from;
  std::string to;
  bool operator==(const DocCopy&) const = default;
};

struct DocPage {
  std::vector<DocCopy> copies;
  std::vector<DocStep> steps;
};

DocPage parse_doc_page(const std::string& text);

// The output with what differs from run to run written as placeholders:
// commit ids, digests, the version, and `work_dir` (which a page writes
// as /home/you/NAME).
std::string mask_doc_output(std::string text, const std::string& work_dir);

}  // namespace brackwell::testing
