/*
 * Rebuilds what the merge base says about ownership, and joins it with the head's side to list the
 * owners of changed lines. read_base_ledger loads the base's configuration first, then the base
 * texts of changed paths and the links, and only then writes out the base tree and computes owners
 * from it. Everything is written below the caller's scratch directory, and the head's tree may
 * lend its unchanged files. collect_change_owners takes the finished ledger and the head's
 * snapshot and returns the union of both.
 */
#include "core/gates/couple_base.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/compile/loader.h"
#include "core/gates/couple_snapshot.h"
#include "core/gates/revision_side.h"
#include "core/git/export_writer.h"
#include "core/git/tree_export.h"
#include "core/index/committed_index.h"
#include "core/spec/lines.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// Whether the tree holds a spec: a spec.md directly in a directory of the
// specs directory.
bool has_corpus(const std::vector<TreeBlob>& blobs, std::string_view specs_dir) {
  // A spec.md that is itself a symbolic link does not count as a spec here.
  return std::any_of(blobs.begin(), blobs.end(), [&](const TreeBlob& blob) {
    return !blob.link && spec_id_of_spec_md(specs_dir, blob.path).has_value();
  });
}

// The merge base's tree below the scratch directory. Outside the change it
// is the head's, so a file the change leaves alone is linked from `same`
// (another name for the same bytes, nothing copied); the changed files come
// from git's objects. A tree with links or submodules, or with no head to
// borrow from, is written whole by git.
Result<fs::path> write_base_tree(const fs::path& root, std::string_view merge_base,
                                 const ScratchDir& scratch, const std::vector<TreeBlob>& blobs,
                                 const std::set<std::string_view>& changed, const fs::path* same) {
  // Git writes links as links and a submodule as its empty directory; the
  // listing here holds neither.
  const bool by_git = std::any_of(blobs.begin(), blobs.end(), [](const TreeBlob& b) {
    return b.link || b.path == ".gitmodules";
  });
  if (!same || by_git) {
    auto tree = materialise_revision_tree(root, scratch, "base-tree", merge_base);
    if (!tree) {
      // The start of the message is what tells a local directory failure, passed on as it is, from
      // a failed export, which is reported as a history error. Rewording such "create ..."
      // messages would change which branch is taken.
      if (tree.error().message().starts_with("create ")) return fail(std::move(tree.error()));
      return fail(history_error(
          CommandError::io(fmt::format("could not export the merge-base tree ({}): {}", merge_base,
                                       format_command_error(tree.error())))));
    }
    return tree;
  }
  auto dir = scratch.make_subdir("base-tree");
  if (!dir) return fail(std::move(dir.error()));
  std::vector<TreeBlob> from_git;
  // Remembers the last directory created, so a run of blobs in one directory creates it once. Any
  // other order still works, since create_directories accepts a directory that exists.
  fs::path made;
  for (const TreeBlob& blob : blobs) {
    const fs::path target = *dir / blob.path;
    std::error_code ec;
    if (target.parent_path() != made) {
      fs::create_directories(target.parent_path(), ec);
      if (ec) {
        return fail(CommandError::io(
            fmt::format("create {}: {}", target.parent_path().string(), ec.message())));
      }
      made = target.parent_path();
    }
    // A changed path must not be linked: its head bytes differ, and writing the base's bytes
    // through a hard link would alter the head tree's file too.
    if (!changed.contains(blob.path)) {
      const fs::path source = *same / blob.path;
      // symlink_status does not follow links, so only a real file is borrowed. A missing source,
      // or a link that cannot be made (for example across file systems), is no error: the blob is
      // fetched from git instead.
      if (fs::is_regular_file(fs::symlink_status(source, ec))) {
        fs::create_hard_link(source, target, ec);
        if (!ec) continue;
      }
    }
    from_git.push_back(blob);
  }
  auto writer = ExportWriter::open(*dir);
  if (!writer) return fail(std::move(writer.error()));
  auto write = [&](const TreeBlob& blob, std::string content) {
    return writer->write(blob, content);
  };
  // All blobs that could not be linked are fetched in one call after the loop, rather than one by
  // one.
  if (auto streamed = stream_blobs(root, from_git, write, scratch.path()); !streamed)
    return fail(history_error(streamed.error()));
  return dir;
}

}  // namespace

Result<BaseLedger> read_base_ledger(const fs::path& root, std::string_view merge_base,
                                    const ScratchDir& scratch, const ChangeSet& changes,
                                    const fs::path* head_tree) {
  auto blobs = list_tree_blobs(root, merge_base);
  if (!blobs) return fail(history_error(blobs.error()));
  // The configuration gets a directory of its own, apart from "base-tree", because it must be
  // loaded before the specs directory is known. When the base has no configuration file the
  // directory stays empty.
  auto dir = scratch.make_subdir("base-config");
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
    // The file has to be on disk before load_repo_config reads the directory below.
    if (auto streamed = stream_blobs(root, {*config_blob}, write, scratch.path()); !streamed)
      return fail(history_error(streamed.error()));
  }
  // Its `[meta] required_version` is not enforced here: the head's pin is.
  auto config = load_repo_config(*dir);
  if (!config) {
    return fail(CommandError::refused(fmt::format(
        "the merge base's ({}) configuration could not be read, and the change is judged under "
        "it: {}. Repair that commit's brackwell.toml and rebase rather than re-running.",
        merge_base, format_command_error(config.error()))));
  }
  ledger.config = std::move(*config);

  // The set holds views into the paths of `changes`, which the caller keeps alive for the whole
  // call.
  std::set<std::string_view> changed;
  for (const ChangedFile& file : changes) changed.insert(file.path);
  // Links are fetched even when the change leaves them alone, because a changed file may also be
  // owned under the name of a link that leads to it.
  std::vector<TreeBlob> wanted;
  for (const TreeBlob& blob : *blobs)
    if (blob.link || changed.contains(blob.path)) wanted.push_back(blob);
  auto sink = [&](const TreeBlob& blob, std::string content) {
    // Git stores a link as a blob whose content is the target path, so it is resolved into `links`
    // and does not go into `texts`. A target that does not resolve is left out without an error.
    if (blob.link) {
      if (auto target = resolve_link_target(blob.path, content))
        ledger.links.push_back({blob.path, std::move(*target)});
      return ReadStatus();
    }
    if (changed.contains(blob.path)) ledger.texts.emplace(blob.path, std::move(content));
    return ReadStatus();
  };
  if (auto streamed = stream_blobs(root, wanted, sink, scratch.path()); !streamed)
    return fail(history_error(streamed.error()));
  // The change that adopts the tool has no owners before it.
  if (!has_corpus(*blobs, ledger.config.layout.specs_dir)) return ledger;

  // What the base committed of its index and registry is not believed: its
  // owners are computed from its own tree, under its own configuration.
  auto tree = write_base_tree(root, merge_base, scratch, *blobs, changed, head_tree);
  // From here on the base has a spec. A base without one has already returned with its
  // configuration, texts and links filled in and `owners` empty, which collect_change_owners takes
  // as no base side.
  if (!tree) return fail(std::move(tree.error()));
  auto owners = build_tree_owners(ledger.config, *tree);
  if (!owners) {
    return fail(CommandError::refused(fmt::format(
        "the merge base's ({}) owners could not be computed from its tree, so the change has "
        "not been judged: {}",
        merge_base, format_command_error(owners.error()))));
  }
  ledger.owners = std::move(*owners);
  return ledger;
}

std::optional<PriorSnapshot> read_committed_owners(const Config& config, const fs::path& tree) {
  auto index = load_index_with_inputs(config, tree);
  // Both errors are dropped, so the caller cannot tell a missing index from a damaged one; either
  // way there are no owners to compare.
  if (!index) return std::nullopt;
  auto registry = load_registry(config, tree);
  if (!registry) return std::nullopt;
  return PriorSnapshot{std::nullopt, std::move(*index), build_supersession_map(registry->specs)};
}

std::vector<std::string_view> base_text_lines(const BaseLedger& base, std::string_view path) {
  // The map's std::less<> comparator lets the view be looked up without building a string.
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
    // Both ends are asked and their owners united, so a spec that lost its claim in the change is
    // still listed beside the one that gained it. check_change_ownership differs: it turns to the
    // head only when the base names no owner.
    if (base.owners) {
      // An empty range list stands for the whole file, which is how a deleted file is asked about.
      const std::vector<LineRange> whole;
      const std::vector<std::string_view> lines = base_text_lines(base, file.path);
      owners.merge(find_end_owners(specs_dir, file, file.deleted ? whole : file.old_lines,
                                   base.owners->index, base.owners->supersession, lines,
                                   base.links));
    }
    // A deleted file has no head side.
    if (head && !file.deleted) {
      const std::optional<std::string> text =
          read_head_text && !file.gitlink ? read_head_text(file.path) : std::nullopt;
      // The lines are views into `text`, which must therefore live until find_end_owners returns.
      const std::vector<std::string_view> lines = text_lines(text);
      owners.merge(find_end_owners(specs_dir, file, file.lines, head->index, head->supersession,
                                   lines, head_links));
    }
  }
  return owners;
}

}  // namespace brackwell
