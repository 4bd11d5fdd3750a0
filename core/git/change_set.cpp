#include "core/git/change_set.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "core/git/quoted_name.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

bool parse_u64(std::string_view digits, uint64_t& value) {
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() && end == digits.data() + digits.size();
}

// A hunk header's "start[,count]" word (count 1 when omitted).
bool parse_hunk_side(std::string_view word, uint64_t& start, uint64_t& count) {
  count = 1;
  size_t comma = word.find(',');
  if (!parse_u64(word.substr(0, comma), start)) return false;
  return comma == std::string_view::npos || parse_u64(word.substr(comma + 1), count);
}

// The new side's (first, last) of a hunk header's text after "@@", when it
// has one. Removed lines lie between the hunk's new lines and the line after
// them, so they touch what holds both and what now begins at that line:
// exactly what holds it. A pure deletion, "+N,0", thus gives line N + 1 (the
// top of the file included), and a hunk that removes lines reaches one line
// past its new ones.
std::optional<std::pair<uint64_t, uint64_t>> new_side_range(std::string_view header) {
  header = trim_white_space_start(header);
  if (header.empty() || header.front() != '-') return std::nullopt;
  header.remove_prefix(1);
  size_t plus = header.find('+');
  if (plus == std::string_view::npos) return std::nullopt;
  std::string_view old_side = header.substr(0, plus), new_side = header.substr(plus + 1);
  uint64_t old_start = 0, old_count = 1;
  // An old side that does not read is taken to remove lines.
  if (!parse_hunk_side(next_white_space_word(old_side), old_start, old_count)) old_count = 1;
  uint64_t start = 0, count = 1;
  if (!parse_hunk_side(next_white_space_word(new_side), start, count)) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (count == 0) {
    const uint64_t next = start == kMax ? start : start + 1;
    return std::pair{next, next};
  }
  if (start == 0) return std::nullopt;
  const uint64_t past = old_count > 0 ? count : count - 1;
  return std::pair{start, past > kMax - start ? kMax : start + past};
}

// Of the new side's range, the lines the hunk wrote: without the line after
// them that a removal also touches. A pure deletion wrote nothing and keeps
// its one line, where what it removed now lies.
std::pair<uint64_t, uint64_t> written_part(std::string_view header,
                                           std::pair<uint64_t, uint64_t> range) {
  header = trim_white_space_start(header).substr(1);
  std::string_view new_side = header.substr(header.find('+') + 1);
  uint64_t start = 0, count = 1;
  if (!parse_hunk_side(next_white_space_word(new_side), start, count) || count == 0) return range;
  const uint64_t span = count - 1;
  return {range.first, span >= range.second - range.first ? range.second : range.first + span};
}

// The old side's (first, last) of a hunk header's text after "@@". Line 0
// of an insertion at the top is no line, so it touches line 1 alone.
std::optional<std::pair<uint64_t, uint64_t>> old_side_range(std::string_view header) {
  header = trim_white_space_start(header);
  if (header.empty() || header.front() != '-') return std::nullopt;
  header.remove_prefix(1);
  uint64_t start = 0, count = 1;
  if (!parse_hunk_side(next_white_space_word(header), start, count)) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (count == 0) return std::pair{start == 0 ? 1 : start, start == kMax ? start : start + 1};
  if (start == 0) return std::nullopt;
  return std::pair{start, count - 1 > kMax - start ? kMax : start + (count - 1)};
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<std::string> parse_diff_header_path(std::string_view text) {
  if (text == "/dev/null") return std::nullopt;
  std::optional<std::string> unquoted = unquote_c_style(text);
  std::string_view name = unquoted ? std::string_view(*unquoted) : text;
  if (starts_with(name, "a/") || starts_with(name, "b/")) name.remove_prefix(2);
  return std::string(name);
}

ChangeSet parse_unified_diff_files(std::string_view text) {
  std::map<std::string, ChangedFile, std::less<>> files;
  std::optional<std::string> old_path, new_path;
  bool in_hunk = false;
  bool gitlink = false;  // the current file's header named mode 160000
  auto record = [&](const std::string& path) -> ChangedFile& {
    auto [it, inserted] = files.try_emplace(path);
    if (inserted) it->second.path = path;
    return it->second;
  };

  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);

    if (in_hunk) {
      char c = line.empty() ? '\0' : line.front();
      if (c == '-' || c == '+' || c == ' ' || c == '\\') continue;
      in_hunk = false;
    }
    if (starts_with(line, "diff ")) {
      gitlink = false;
    } else if ((starts_with(line, "index ") || starts_with(line, "new file mode ") ||
                starts_with(line, "deleted file mode ") || starts_with(line, "old mode ") ||
                starts_with(line, "new mode ")) &&
               line.ends_with(" 160000")) {
      gitlink = true;
    } else if (starts_with(line, "--- ")) {
      old_path = parse_diff_header_path(trim_white_space(line.substr(4)));
    } else if (starts_with(line, "+++ ")) {
      std::string_view rest = trim_white_space(line.substr(4));
      if (rest != "/dev/null") {
        new_path = parse_diff_header_path(rest);
        if (new_path) record(*new_path).deleted = false;
      } else {
        new_path = old_path;
        if (new_path) record(*new_path).deleted = true;
      }
      if (new_path && gitlink) record(*new_path).gitlink = true;
    } else if (starts_with(line, "@@")) {
      in_hunk = true;
      // A deleted file has no new side to hold a range.
      if (new_path) {
        ChangedFile& file = record(*new_path);
        if (auto range = new_side_range(line.substr(2)); range && !file.deleted) {
          file.lines.push_back(*range);
          file.written.push_back(written_part(line.substr(2), *range));
        }
        if (auto range = old_side_range(line.substr(2))) file.old_lines.push_back(*range);
      }
    }
  }

  ChangeSet out;
  out.reserve(files.size());
  for (auto& [path, file] : files) out.push_back(std::move(file));
  return out;
}

void merge_name_status(ChangeSet& changes, const std::vector<NameStatusEntry>& entries) {
  std::set<std::string, std::less<>> seen;
  for (const ChangedFile& file : changes) seen.insert(file.path);
  size_t before = changes.size();
  for (const NameStatusEntry& entry : entries) {
    if (!seen.insert(entry.path).second) continue;
    changes.push_back({entry.path, {}, entry.status == "D"});
  }
  if (changes.size() != before) {
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ChangedFile& a, const ChangedFile& b) { return a.path < b.path; });
  }
}

std::set<std::string> collect_change_paths(const ChangeSet& changes,
                                           const std::set<std::string>& among) {
  std::set<std::string> paths;
  for (const ChangedFile& file : changes)
    if (file.deleted && among.contains(file.path)) paths.insert(file.path);
  return paths;
}

}  // namespace brackwell
