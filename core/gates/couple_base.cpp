#include "core/gates/couple_base.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/compile/loader.h"
#include "core/gates/couple_snapshot.h"
#include "core/git/export_writer.h"
#include "core/git/tree_export.h"
#include "core/index/committed_index.h"
#include "core/index/index_files.h"
#include "core/spec/lines.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// The committed ledger failed to read: the base is built from its tree,
// as a deleted file's snapshot is.
Result<void> build_base_owners(const fs::path& root, std::string_view merge_base,
                               const ScratchDir& scratch, BaseLedger& ledger) {
  auto snapshot = export_prior_snapshot(root, merge_base, scratch, "merge-base-owners");
  if (snapshot) {
    ledger.owners = std::move(*snapshot);
    return {};
  }
  // A base that cannot be built must not block the change that repairs it.
  if (snapshot.error().kind() != ErrorKind::Refused) return fail(std::move(snapshot.error()));
  ledger.note = fmt::format(
      "The merge base ({}) has no owners to offer: its committed index could not be read and "
      "its corpus could not be built, so this change is judged by the head's owners alone.",
      merge_base);
  return {};
}

}  // namespace

Result<BaseLedger> read_base_ledger(const fs::path& root, std::string_view merge_base,
                                    const ScratchDir& scratch, const ChangeSet& changes) {
  auto blobs = list_tree_blobs(root, merge_base);
  if (!blobs) return fail(history_error(blobs.error()));
  auto dir = scratch.make_subdir("base-ledger");
  if (!dir) return fail(std::move(dir.error()));
  auto writer = ExportWriter::open(*dir);
  if (!writer) return fail(std::move(writer.error()));
  auto write = [&](const TreeBlob& blob, std::string content) {
    return writer->write(blob, content);
  };

  BaseLedger ledger;
  auto config_blob = std::find_if(blobs->begin(), blobs->end(), [](const TreeBlob& blob) {
    return blob.path == kConfigFileName;
  });
  if (config_blob != blobs->end()) {
    if (config_blob->link) {
      return fail(CommandError::refused(fmt::format(
          "{} at the merge base ({}) is a symbolic link; a revision's policy must be the file "
          "itself, since a change to the file it points to would change the policy unseen. "
          "Commit the file in place of the link",
          kConfigFileName, merge_base)));
    }
    if (auto streamed = stream_blobs(root, {*config_blob}, write, scratch.path()); !streamed)
      return fail(history_error(streamed.error()));
  }
  auto config = load_repo_config(*dir);
  if (!config) {
    return fail(CommandError::refused(fmt::format(
        "the merge base's ({}) configuration could not be read, and the change is judged under "
        "it: {}. Repair that commit's brackwell.toml and rebase rather than re-running.",
        merge_base, format_command_error(config.error()))));
  }
  ledger.config = std::move(*config);

  std::set<std::string_view> changed;
  for (const ChangedFile& file : changes) changed.insert(file.path);
  const LayoutConfig& layout = ledger.config.layout;
  std::vector<TreeBlob> wanted;
  bool has_index = false;
  const std::string index_prefix = fmt::format(
      "{}/{}/", fs::path(layout.derived_dir).lexically_normal().string(), kIndexDirName);
  for (const TreeBlob& blob : *blobs) {
    if (blob.link || changed.contains(blob.path) || layout.is_in_derived_dir(blob.path))
      wanted.push_back(blob);
    if (!blob.link && blob.path.starts_with(index_prefix)) has_index = true;
  }
  auto sink = [&](const TreeBlob& blob, std::string content) {
    if (blob.link) {
      if (auto target = resolve_link_target(blob.path, content))
        ledger.links.push_back({blob.path, std::move(*target)});
      return ReadStatus();
    }
    if (layout.is_in_derived_dir(blob.path))
      if (ReadStatus written = writer->write(blob, content); !written) return written;
    if (changed.contains(blob.path)) ledger.texts.emplace(blob.path, std::move(content));
    return ReadStatus();
  };
  if (auto streamed = stream_blobs(root, wanted, sink, scratch.path()); !streamed)
    return fail(history_error(streamed.error()));
  // The change that adopts the tool has no owners before it.
  if (!has_index) return ledger;

  if (auto owners = read_committed_owners(ledger.config, *dir)) {
    ledger.owners = std::move(*owners);
    return ledger;
  }
  if (auto built = build_base_owners(root, merge_base, scratch, ledger); !built)
    return fail(std::move(built.error()));
  return ledger;
}

std::optional<PriorSnapshot> read_committed_owners(const Config& config, const fs::path& tree) {
  auto index = load_index_with_inputs(config, tree);
  if (!index) return std::nullopt;
  auto registry = load_registry(config, tree);
  if (!registry) return std::nullopt;
  return PriorSnapshot{std::nullopt, std::move(*index), build_supersession_map(registry->specs)};
}

std::vector<std::string_view> base_text_lines(const BaseLedger& base, std::string_view path) {
  auto found = base.texts.find(path);
  return found == base.texts.end() ? std::vector<std::string_view>{} : split_lines(found->second);
}

std::set<std::string> collect_change_owners(std::string_view specs_dir, const ChangeSet& changes,
                                            const BaseLedger& base,
                                            const std::optional<PriorSnapshot>& head,
                                            const std::vector<TreeLink>& head_links,
                                            const LiveTextReader& read_head_text) {
  std::set<std::string> owners;
  for (const ChangedFile& file : changes) {
    if (base.owners) {
      const std::vector<LineRange> whole;
      const std::vector<std::string_view> lines = base_text_lines(base, file.path);
      owners.merge(find_end_owners(specs_dir, file, file.deleted ? whole : file.old_lines,
                                   base.owners->index, base.owners->supersession, lines,
                                   base.links));
    }
    if (head && !file.deleted) {
      const std::optional<std::string> text =
          read_head_text && !file.gitlink ? read_head_text(file.path) : std::nullopt;
      const std::vector<std::string_view> lines = text_lines(text);
      owners.merge(find_end_owners(specs_dir, file, file.lines, head->index, head->supersession,
                                   lines, head_links));
    }
  }
  return owners;
}

}  // namespace brackwell
