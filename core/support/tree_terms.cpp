/*
 * Rewrites error messages that mention a temporary tree. Both entry points work from the same list
 * of the root's spellings: one cuts them out, the other first checks whether any occurs and then
 * prefixes the revision.
 */
#include "core/support/tree_terms.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace brackwell {
namespace fs = std::filesystem;

namespace {

std::string relative_to_tree(std::string_view text, std::string_view dir) {
  // An empty dir would match at every position without moving pos, and the loop would never end.
  if (dir.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = text.find(dir, pos)) != std::string_view::npos;) {
    out.append(text.substr(pos, at - pos));
    pos = at + dir.size();
    // With dir `/tmp/t`, `/tmp/t/a in /tmp/t` becomes `a in .`.
    if (pos < text.size() && text[pos] == '/')
      ++pos;
    else
      out += '.';
  }
  out.append(text.substr(pos));
  return out;
}

// A reader may have named the tree as resolved; the longer spelling goes
// first, as it may hold the other.
std::vector<std::string> tree_spellings(const fs::path& tree_root) {
  std::vector<std::string> spellings{tree_root.native()};
  std::error_code ec;
  // The error_code form does not throw; if the root cannot be resolved, only the given spelling is
  // used.
  const fs::path resolved = fs::canonical(tree_root, ec);
  if (!ec && resolved != tree_root) spellings.push_back(resolved.native());
  std::sort(spellings.begin(), spellings.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return spellings;
}

}  // namespace

CommandError in_repository_terms(const fs::path& tree_root, const CommandError& error) {
  // Each pass works on the result of the one before, so order counts: cutting `/tmp/t` before
  // `/private/tmp/t` would turn `/private/tmp/t/a` into `/privatea`.
  std::string message = error.message();
  for (const std::string& spelling : tree_spellings(tree_root))
    message = relative_to_tree(message, spelling);
  return error.reworded(std::move(message));
}

CommandError in_revision_terms(const fs::path& tree_root, std::string_view revision,
                               const CommandError& error) {
  // Checked on the original message, since rewording removes the very text looked for.
  bool named = false;
  for (const std::string& spelling : tree_spellings(tree_root))
    named = named || error.message().find(spelling) != std::string::npos;
  if (!named) return error;
  CommandError reworded = in_repository_terms(tree_root, error);
  return reworded.reworded(fmt::format("{}: {}", revision, reworded.message()));
}

}  // namespace brackwell
