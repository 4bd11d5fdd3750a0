/*
 * Cuts a part out of a file that is already in memory, by working out a first and a last line and
 * handing them to cut_lines. The spec cuts find the frontmatter's closing fence and work after it
 * for the body or before it for an obligation; a section's lines come from find_file_section, and
 * a symbol's parts from the attached-comment scan or the grammar's spans. Line numbers are 1-based
 * and inclusive, while indices into the split lines are 0-based, so conversions sit at the edges.
 * A part that cannot be found becomes an omission with its reason.
 */
#include "core/content/projection_cuts.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/content/read_path.h"
#include "core/spec/governed_sections.h"
#include "core/spec/lines.h"
#include "core/support/attached_lines.h"
#include "core/support/text.h"
#include "core/symbols/symbol_spans.h"

namespace brackwell {
namespace {

ContentResolution missing_cut(std::string message) {
  return omit(ContentOmissionReason::MissingContent, std::move(message));
}

ContentResolution unsupported_cut(std::string message) {
  return omit(ContentOmissionReason::UnsupportedProjection, std::move(message));
}

constexpr std::string_view kMalformedFrontmatter = "spec frontmatter is malformed";

// The 1-based number of the first line after the first that is exactly
// "---", or nothing.
std::optional<uint64_t> closing_fence(const std::vector<std::string_view>& lines) {
  // Starts at index 1 so that an opening fence on the first line is not taken for the closing one.
  // With the fence at index 2 the result is 3, its line number. The comparison is exact, so a
  // fence with trailing spaces does not count.
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i] == "---") return i + 1;
  return std::nullopt;
}

size_t leading_white_space(std::string_view line) {
  // Counts bytes, not columns, so one tab weighs the same as one space when indents are compared.
  return line.size() - trim_white_space_start(line).size();
}

// Accepts the id bare or inside one matching pair of quotes: for the id a1, the values a1, "a1"
// and 'a1' match, while "a1' does not. Anything after the value, such as a trailing comment, makes
// the line no match.
bool is_id_item(std::string_view trimmed, std::string_view id) {
  constexpr std::string_view kItem = "- id: ";
  if (!trimmed.starts_with(kItem)) return false;
  std::string_view value = trimmed.substr(kItem.size());
  if (value == id) return true;
  // The size test comes first: it guarantees at least two characters, which substr(1, ...),
  // front() and back() rely on.
  if (value.size() != id.size() + 2 || value.substr(1, id.size()) != id) return false;
  return (value.front() == '"' && value.back() == '"') ||
         (value.front() == '\'' && value.back() == '\'');
}

// The text after the last '.' of the path.
std::string_view path_extension(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
}

ContentResolution cut_documentation(const LocatedContent& file, uint64_t start) {
  const std::vector<std::string_view> lines = split_lines(file.content);
  const AttachedLines attached =
      find_attached_lines(lines, start, attached_dialect_for(file.path));
  // Lines count from 1, so 0 is free to mean that nothing is attached.
  if (attached.documentation_first == 0) return missing_cut("no attached documentation comments");
  return cut_lines(file.path, file.content, attached.documentation_first,
                   attached.documentation_last);
}

}  // namespace

ContentResolution cut_spec_body(const LocatedContent& spec) {
  const std::vector<std::string_view> lines = split_lines(spec.content);
  std::optional<uint64_t> fence = closing_fence(lines);
  if (!fence) return missing_cut(std::string(kMalformedFrontmatter));
  const uint64_t body = *fence + 1;
  return cut_lines(spec.path, spec.content, body, std::max<uint64_t>(body, lines.size()));
}

ContentResolution select_spec_section(const LocatedContent& file, std::string_view anchor) {
  std::optional<SectionLines> section = find_file_section(file.content, file.path, anchor);
  if (!section) return missing_cut(fmt::format("section '{}' does not exist", anchor));
  return cut_lines(file.path, file.content, section->start_line, section->end_line);
}

ContentResolution find_obligation_declaration(const LocatedContent& spec,
                                              std::string_view obligation_id) {
  const std::vector<std::string_view> lines = split_lines(spec.content);
  std::optional<uint64_t> fence = closing_fence(lines);
  if (!fence) return missing_cut(std::string(kMalformedFrontmatter));
  // Indices below are 0-based; the fence line is lines[*fence - 1].
  const size_t end = *fence - 1;
  // Both searches stop at end, the index of the closing fence, so text in the body that looks like
  // an obligation is not matched.
  size_t list = 0;
  while (list < end && trim_white_space(lines[list]) != "obligations:") ++list;
  if (list == end) return missing_cut("spec has no obligations");
  size_t item = list + 1;
  while (item < end && !is_id_item(trim_white_space(lines[item]), obligation_id)) ++item;
  if (item >= end) return missing_cut("obligation declaration was not found");
  const size_t indent = leading_white_space(lines[item]);
  size_t last = item;
  for (size_t i = item + 1; i < end; ++i) {
    // Blank lines neither end the block nor move last, so they are kept between two lines of the
    // block but dropped after its final one.
    if (is_blank(lines[i])) continue;
    if (leading_white_space(lines[i]) <= indent) break;
    last = i;
  }
  return cut_lines(spec.path, spec.content, item + 1, last + 1);
}

ContentResolution cut_symbol_projection(const LocatedContent& file, const LineSpan& symbol,
                                        Projection projection) {
  const uint64_t start = symbol.start_line, end = symbol.end_line;
  switch (projection) {
    case Projection::Full:
      return cut_lines(file.path, file.content, start, end);
    case Projection::Declaration:
      return unsupported_cut("structural declarations are not separately defined");
    case Projection::Documentation:
      // Only the start line is passed, since the search is for comments attached to it; the lines
      // returned need not lie inside the symbol's own span.
      return cut_documentation(file, start);
    case Projection::Signature:
    case Projection::Body:
      break;
  }
  std::optional<SymbolSpans> spans =
      locate_symbol_spans(file.content, path_extension(file.path), start);
  // A span the grammar reports outside the symbol's own lines is not used.
  if (projection == Projection::Signature) {
    // A signature must begin on the symbol's first line, whereas a body may begin on any line
    // within the symbol. The cut takes whole lines, so a signature that shares its last line with
    // other code brings that code along.
    if (spans && spans->signature && spans->signature->start_line == start &&
        spans->signature->end_line >= start && spans->signature->end_line <= end)
      return cut_lines(file.path, file.content, start, spans->signature->end_line);
    return unsupported_cut("the grammar does not expose a line-bounded signature");
  }
  if (spans && spans->body && spans->body->start_line >= start &&
      spans->body->end_line >= spans->body->start_line && spans->body->end_line <= end)
    return cut_lines(file.path, file.content, spans->body->start_line, spans->body->end_line);
  return unsupported_cut("the grammar does not expose a line-bounded body");
}

}  // namespace brackwell
