/*
 * Reads the hash stored in a spec's committed shard and lays out one record as labelled text
 * lines. The optional hash that read_spec_shard gives has the form that render_show_lines takes,
 * so an absent shard needs no special case between them.
 */
#include "core/queries/spec_show.h"

#include <fmt/format.h>

#include "core/compile/registry_paths.h"
#include "core/derived/derived_tree.h"
#include "core/records/show_document.h"
#include "core/support/text.h"

namespace brackwell {

Result<std::optional<std::string>> read_spec_shard(const Config& config,
                                                   const std::filesystem::path& root,
                                                   std::string_view id) {
  const std::string name = fmt::format("{}.json", id);
  // Tested before the directory is resolved, so such an id gives an empty success even where
  // committed_shard_dir would fail.
  if (!is_plain_file_name(name)) return std::optional<std::string>();
  auto dir = committed_shard_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  return read_committed_shard_hash(*dir / name);
}

std::vector<std::string> render_show_lines(const SpecRecord& record,
                                           const std::optional<std::string>& content_hash) {
  std::vector<std::string> lines{
      fmt::format("id:      {}", record.id),
      fmt::format("title:   {}", record.title),
      fmt::format("status:  {}", name_of(record.status)),
      fmt::format("created: {}", record.created),
      fmt::format("path:    {}", record.spec_path),
      fmt::format("summary: {}", trim_white_space(record.summary)),
  };
  // Non-goals belong to the intent, so a record without one prints neither kind of line.
  if (record.intent) {
    lines.push_back(fmt::format("intent:  {}", trim_white_space(record.intent->goal)));
    for (const std::string& non_goal : record.intent->non_goals)
      lines.push_back(fmt::format("  not:   {}", trim_white_space(non_goal)));
  }
  if (content_hash)
    lines.push_back(fmt::format(
        "contentHash: {}  (sha256 over path + NUL + normalized spec.md bytes; not the bare file "
        "digest)",
        *content_hash));
  return lines;
}

}  // namespace brackwell
