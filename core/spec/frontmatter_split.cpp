#include "core/spec/frontmatter_split.h"

#include "core/spec/lines.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// Trailing white space (a "\r" or a tab included) is ignored; leading is not.
bool is_delimiter(std::string_view line) {
  return trim_white_space_end(line) == "---";
}

}  // namespace

Result<FrontmatterSplit> split_frontmatter(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  enum class Where { Opening, Block, Body } where = Where::Opening;
  bool opened = false;
  FrontmatterSplit split;
  for_each_line(text, [&](std::string_view line) {
    switch (where) {
      case Where::Opening:
        opened = is_delimiter(line);
        where = Where::Block;
        break;
      case Where::Block:
        if (!opened) break;
        if (is_delimiter(line)) {
          where = Where::Body;
          break;
        }
        split.yaml.append(line);
        split.yaml.push_back('\n');
        break;
      case Where::Body:
        split.body.append(line);
        split.body.push_back('\n');
        break;
    }
  });
  if (!opened) return fail(CommandError::parse(std::string(kNoFrontmatterBlock)));
  if (where != Where::Body) return fail(CommandError::parse(std::string(kUnterminatedFrontmatter)));
  return split;
}

}  // namespace brackwell
