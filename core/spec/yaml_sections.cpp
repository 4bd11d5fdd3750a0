#include "core/spec/yaml_sections.h"

#include <string>
#include <utility>

#include "core/spec/lines.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// Only spaces count: a tab-indented line sits at indentation 0.
size_t indentation(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

uint32_t line_of_index(size_t index) {
  return static_cast<uint32_t>(index + 1);
}

// Whether the value after a key's first ':' opens a block scalar.
bool opens_block_scalar(std::string_view line) {
  std::string_view u = trim_white_space_start(line);
  while (!u.empty() && (u.front() == '-' || u.front() == ' ')) u.remove_prefix(1);
  size_t colon = u.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view value = trim_white_space(u.substr(colon + 1));
  return !value.empty() && (value.front() == '|' || value.front() == '>');
}

std::string_view unquoted_key(std::string_view key) {
  auto is_quote = [](char c) { return c == '\'' || c == '"'; };
  while (!key.empty() && is_quote(key.front())) key.remove_prefix(1);
  while (!key.empty() && is_quote(key.back())) key.remove_suffix(1);
  return key;
}

// For each non-blank line, the index of the line that ends its block: the line
// before the next non-blank line indented no deeper. One backward pass with a
// stack of lines whose indentation rises towards the top.
std::vector<size_t> block_ends(const std::vector<std::string_view>& lines,
                               const std::vector<size_t>& indents) {
  std::vector<size_t> ends(lines.size(), 0);
  std::vector<size_t> later;  // indices of non-blank lines after the current one
  for (size_t i = lines.size(); i-- > 0;) {
    if (is_blank(lines[i])) continue;
    while (!later.empty() && indents[later.back()] > indents[i]) later.pop_back();
    ends[i] = later.empty() ? lines.size() - 1 : later.back() - 1;
    later.push_back(i);
  }
  return ends;
}

}  // namespace

std::vector<MarkdownSection> workflow_sections(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  std::vector<size_t> indents(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) indents[i] = indentation(lines[i]);
  std::vector<size_t> ends = block_ends(lines, indents);

  std::vector<MarkdownSection> sections;
  std::vector<std::pair<size_t, std::string_view>> keys;  // (indentation, key)
  bool in_block_scalar = false;
  size_t block_indent = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (is_blank(line)) continue;
    size_t indent = indents[i];
    if (in_block_scalar && indent > block_indent) continue;
    // Made for every line that gets here, comments and list items included.
    in_block_scalar = opens_block_scalar(line);
    block_indent = indent;

    std::string_view t = trim_white_space_start(line);
    if (std::string_view("[{#->|").find(t.front()) != std::string_view::npos) continue;
    size_t colon = t.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = unquoted_key(trim_white_space(t.substr(0, colon)));
    if (key.empty()) continue;

    while (!keys.empty() && keys.back().first >= indent) keys.pop_back();
    uint32_t start = line_of_index(i);
    uint32_t end = std::max(line_of_index(ends[i]), start);
    auto add = [&](std::string anchor) { sections.push_back({std::move(anchor), start, end}); };
    if (keys.empty()) {
      add(std::string(key));
    } else if (keys.size() == 1) {
      std::string_view root = keys[0].second;
      add(std::string(root) + "." + std::string(key));
      if (root == "jobs") add(std::string(key));
    } else if (keys.size() == 2 && keys[0].second == "jobs") {
      add("jobs." + std::string(keys[1].second) + "." + std::string(key));
    }
    keys.emplace_back(indent, key);
  }
  return sections;
}

std::vector<MarkdownSection> yaml_jobs_sections(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  size_t jobs_line = 0;
  while (jobs_line < lines.size() && trim_white_space_end(lines[jobs_line]) != "jobs:") ++jobs_line;
  if (jobs_line == lines.size()) return {};
  size_t first = jobs_line + 1;
  while (first < lines.size() && is_blank(lines[first])) ++first;
  if (first == lines.size()) return {};
  size_t job_indent = indentation(lines[first]);
  if (job_indent == 0) return {};

  std::vector<MarkdownSection> sections;
  for (size_t i = first; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (is_blank(line)) continue;
    size_t indent = indentation(line);
    if (indent == 0) break;
    if (indent != job_indent) continue;
    std::string_view t = trim_white_space(line);
    size_t colon = t.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim_white_space(t.substr(0, colon));
    if (name.empty() || name.front() == '#') continue;
    if (!sections.empty())
      sections.back().end_line = std::max(line_of_index(i - 1), sections.back().start_line);
    sections.push_back({std::string(name), line_of_index(i), 0});
  }
  // The last job runs to the end of the text even when a top-level key came first.
  if (!sections.empty())
    sections.back().end_line =
        std::max(static_cast<uint32_t>(lines.size()), sections.back().start_line);
  return sections;
}

}  // namespace brackwell
