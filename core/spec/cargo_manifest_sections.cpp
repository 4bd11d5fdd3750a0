#include <algorithm>
#include <compare>
#include <optional>
#include <string>
#include <tuple>

#include "core/spec/lines.h"
#include "core/spec/manifest_sections.h"
#include "core/support/toml_parser.h"

namespace brackwell {
namespace {

// Tables deeper than this many keys get no section of their own.
constexpr size_t kMaxTableDepth = 4;

// Text positions compare as byte offsets would.
struct Position {
  uint32_t line = 0;
  uint32_t column = 0;
  auto operator<=>(const Position&) const = default;
};

Position position(const Mark& mark) {
  return {mark.line, mark.column};
}

struct TableEntry {
  std::string anchor;
  size_t depth = 0;
  Position start;
};

class Walker {
 public:
  std::vector<TableEntry> tables;
  std::vector<MarkdownSection> values;

  // The smallest start among the table's descendants, if any.
  std::optional<Position> walk(const Value& table) {
    std::optional<Position> smallest;
    auto take = [&](Position p) {
      if (!smallest || p < *smallest) smallest = p;
    };
    for (const MapEntry& entry : table.entries) {
      const Value& item = entry.value;
      path_.push_back(&entry.key.text);
      if (item.is_mapping() && (item.flags & kInlineTable) == 0) {
        std::optional<Position> start = walk(item);
        bool has_header =
            (item.flags & (kImplicitTable | kDottedTable)) == 0 && item.start.line != 0;
        if (has_header && (!start || position(item.start) < *start)) start = position(item.start);
        if (start) {
          if (path_.size() <= kMaxTableDepth && (item.flags & kDottedTable) == 0)
            tables.push_back({anchor(), path_.size(), *start});
          take(*start);
        }
      } else if (item.is_sequence() && (item.flags & kArrayOfTables) != 0) {
        // Arrays of tables are neither walked nor bound any other section.
      } else if (item.start.line != 0) {
        if (path_.size() == 1)
          values.push_back({anchor(), item.start.line, std::max(item.end.line, item.start.line)});
        take(position(item.start));
      }
      path_.pop_back();
    }
    return smallest;
  }

 private:
  std::string anchor() const {
    std::string out;
    for (size_t i = 0; i < path_.size(); ++i) {
      if (i > 0) out.push_back('.');
      out += *path_[i];
    }
    return out;
  }

  std::vector<const std::string*> path_;
};

// For each table (sorted by start), the start of the next table that begins
// strictly later at the same or a shallower depth. One backward sweep keeps a
// stack of candidates whose depth falls towards the top.
std::vector<std::optional<Position>> table_ends(const std::vector<TableEntry>& tables) {
  std::vector<std::optional<Position>> ends(tables.size());
  std::vector<const TableEntry*> later;
  size_t group_end = tables.size();
  while (group_end > 0) {
    size_t group_begin = group_end - 1;
    while (group_begin > 0 && tables[group_begin - 1].start == tables[group_end - 1].start)
      --group_begin;
    // Deeper tables first: a shallower one pops candidates they may still need.
    std::vector<size_t> group;
    for (size_t i = group_begin; i < group_end; ++i) group.push_back(i);
    std::sort(group.begin(), group.end(),
              [&](size_t a, size_t b) { return tables[a].depth > tables[b].depth; });
    for (size_t i : group) {
      while (!later.empty() && later.back()->depth > tables[i].depth) later.pop_back();
      if (!later.empty()) ends[i] = later.back()->start;
    }
    // Among tables that start together the shallowest answers every earlier query.
    later.push_back(&tables[group.back()]);
    group_end = group_begin;
  }
  return ends;
}

}  // namespace

std::vector<MarkdownSection> cargo_manifest_sections(std::string_view text) {
  TomlDocument document = parse_toml(text);
  if (!document.ok()) return {};
  Walker walker;
  walker.walk(document.root);

  std::vector<TableEntry>& tables = walker.tables;
  std::stable_sort(tables.begin(), tables.end(),
                   [](const TableEntry& a, const TableEntry& b) { return a.start < b.start; });
  std::vector<std::optional<Position>> ends = table_ends(tables);
  uint32_t line_count = static_cast<uint32_t>(count_lines(text));

  std::vector<MarkdownSection> sections = std::move(walker.values);
  for (size_t i = 0; i < tables.size(); ++i) {
    uint32_t start = tables[i].start.line;
    uint32_t end = ends[i] ? ends[i]->line - 1 : line_count;
    sections.push_back({std::move(tables[i].anchor), start, std::max({end, start, 1u})});
  }
  std::sort(sections.begin(), sections.end(),
            [](const MarkdownSection& a, const MarkdownSection& b) {
              return std::tie(a.start_line, a.end_line, a.anchor) <
                     std::tie(b.start_line, b.end_line, b.anchor);
            });
  return sections;
}

}  // namespace brackwell
