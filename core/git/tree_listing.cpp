#include "core/git/tree_listing.h"

#include <fmt/format.h>

#include "core/git/git_command.h"
#include "core/support/portable_path.h"
#include "core/support/text.h"

namespace brackwell {
Result<std::vector<TreeBlob>> parse_tree_listing(std::string_view output) {
  std::vector<TreeBlob> blobs;
  while (!output.empty()) {
    size_t end = output.find('\0');
    std::string_view record = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (record.empty()) continue;
    size_t tab = record.find('\t');
    if (tab == std::string_view::npos) return fail(CommandError::io("invalid git ls-tree output"));
    std::string fields = decode_utf8_lossy(record.substr(0, tab));
    std::string_view rest = fields;
    next_white_space_word(rest);  // the mode is not used
    std::string_view type = next_white_space_word(rest);
    std::string_view object_id = next_white_space_word(rest);
    std::string_view path = record.substr(tab + 1);
    if (type == "blob") {
      if (!is_valid_utf8(path))
        return fail(CommandError::io("non-UTF-8 path in exported revision"));
      auto portable = parse_repo_path(path);
      if (!portable) {
        return fail(CommandError::io(
            fmt::format("unsafe path in exported revision: {}", portable.error())));
      }
      blobs.push_back({std::string(object_id), std::move(*portable)});
    } else if (type != "commit") {
      return fail(CommandError::io(fmt::format("unsupported tree entry type '{}'", type)));
    }
  }
  return blobs;
}

Result<std::vector<TreeBlob>> list_tree_blobs(const std::filesystem::path& root,
                                              std::string_view tree_id) {
  auto run = run_git(
      root, {"ls-tree", "-r", "-z", "--full-tree", "--end-of-options", std::string(tree_id)});
  if (!run) return fail(git_spawn_error("ls-tree", run.error()));
  if (!run->success()) return fail(CommandError::io("could not enumerate exported revision"));
  return parse_tree_listing(run->out);
}

}  // namespace brackwell
