/*
 * Reads a markdown page into steps and copy marks, and masks output so that it can be compared
 * with the text on the page. parse_doc_page goes over the text twice: a regular expression
 * collects the copy marks wherever they stand, then a line scan follows the fences and hands
 * console bodies to parse_console. Steps keep their page order, while copies lie in a list of
 * their own.
 */
#include "tests/support/doc_pages.h"

#include <regex>
#include <sstream>

#include "core/config/config.h"

namespace brackwell::testing {
namespace {

// Words are split at white space, so a value cannot hold a blank. An absent key and an empty value
// both give an empty string.
std::string info_attribute(const std::string& info, const std::string& key) {
  std::istringstream words(info);
  std::string word;
  while (words >> word) {
    if (word.starts_with(key + "=")) return word.substr(key.size() + 1);
  }
  return {};
}

// Lines ahead of the first prompt belong to no command and are dropped.
void parse_console(const std::vector<std::pair<int, std::string>>& lines, DocStep& step) {
  static const std::regex exit_mark(R"(\s+#\s*exit\s+(\d+)\s*$)");
  for (const auto& [number, line] : lines) {
    if (line.starts_with("$ ")) {
      DocCommand command;
      command.line = line.substr(2);
      command.page_line = number;
      std::smatch match;
      if (std::regex_search(command.line, match, exit_mark)) {
        // The match points into command.line, so the status is taken before the erase. "false  #
        // exit 1" gives status 1 and the command "false".
        command.exit_status = std::stoi(match[1]);
        command.line.erase(match.position(0));
      }
      step.commands.push_back(std::move(command));
    } else if (!step.commands.empty()) {
      step.commands.back().expected += line + "\n";
    }
  }
}

}  // namespace

DocPage parse_doc_page(const std::string& text) {
  DocPage page;
  static const std::regex copy_mark(R"(<!--\s*docs-test:\s*copy\s+(\S+)(?:\s+to\s+(\S+))?\s*-->)");
  for (std::sregex_iterator it(text.begin(), text.end(), copy_mark), end; it != end; ++it)
    page.copies.push_back({(*it)[1], (*it)[2]});

  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool inside = false;
  std::string fence;  // the opening run of backticks; a line of it alone closes
  std::string info;
  std::vector<std::pair<int, std::string>> body;
  while (std::getline(in, line)) {
    ++number;
    if (!inside && line.starts_with("```")) {
      const size_t ticks = line.find_first_not_of('`');
      if (ticks == std::string::npos) continue;
      inside = true;
      fence = line.substr(0, ticks);
      info = line.substr(ticks);
      body.clear();
      continue;
    }
    // The closing line must equal the opening run, so a block opened with four backticks can show
    // three as content. A block still open at the end of the page gives no step.
    if (inside && line == fence) {
      inside = false;
      DocStep step;
      if (std::string file = info_attribute(info, "file"); !file.empty()) {
        step.file = file;
        for (const auto& [n, l] : body) step.content += l + "\n";
        page.steps.push_back(std::move(step));
      } else if (info.starts_with("console")) {
        parse_console(body, step);
        page.steps.push_back(std::move(step));
      }
      continue;
    }
    if (inside) body.emplace_back(number, line);
  }
  return page;
}

std::string mask_doc_output(std::string text, const std::string& work_dir) {
  if (!work_dir.empty()) {
    for (size_t at = text.find(work_dir); at != std::string::npos; at = text.find(work_dir, at)) {
      text.replace(at, work_dir.size(), "<dir>");
    }
  }
  static const std::regex page_dir(R"(/home/you/[A-Za-z0-9._-]+)");
  static const std::regex digest(R"(\b[0-9a-f]{64}\b)");
  // The lookaheads ask for a digit and a letter, which leaves numbers like 1234567 and words like
  // "defaced" alone.
  static const std::regex commit(R"(\b(?=[0-9a-f]*[0-9])(?=[0-9a-f]*[a-f])[0-9a-f]{7,40}\b)");
  static const std::regex trailing(R"([ \t]+\n)");
  text = std::regex_replace(text, page_dir, "<dir>");
  text = std::regex_replace(text, digest, "<digest>");
  text = std::regex_replace(text, commit, "<commit>");
  const std::string version(kRunningVersion);
  for (size_t at = text.find(version); at != std::string::npos; at = text.find(version, at)) {
    text.replace(at, version.size(), "<version>");
  }
  return std::regex_replace(text, trailing, "\n");
}

}  // namespace brackwell::testing
