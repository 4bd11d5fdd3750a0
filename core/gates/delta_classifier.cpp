/*
 * Sorts a change to one path into governance classes by comparing the merge base with the head.
 * read_changed_contents loads both versions, and classify_changed_path then compares the owners on
 * each side, has a spec document analysed, and adds classes according to where the path lies.
 * Classes accumulate, but the last few are fallbacks that depend on what was added before them, so
 * the order of those tests matters. Contents may be read ahead and passed in; a read failure
 * travels inside them and surfaces when the path is classified.
 */
#include "core/gates/delta_classifier.h"

#include "core/gates/delta_tree_entry.h"
#include "core/support/utf8.h"
#include "core/workspace/path_bypass.h"

namespace brackwell {
namespace {

// Only a path present on exactly one side is Added or Deleted; everything else is Modified.
ChangeKind change_kind(const std::optional<std::string>& base,
                       const std::optional<std::string>& head) {
  if (head && !base) return ChangeKind::Added;
  if (base && !head) return ChangeKind::Deleted;
  return ChangeKind::Modified;
}

}  // namespace

bool directory_contains(std::string_view setting, std::string_view path) {
  while (setting.ends_with('/')) setting.remove_suffix(1);
  // With the setting "./docs/" reduced to "docs", "docs/a.md" is inside, "docs2/a.md" fails on the
  // character after the prefix, and "docs" itself fails the length test, which also keeps that
  // index within the path.
  if (setting.starts_with("./")) setting.remove_prefix(2);
  return !setting.empty() && path.size() > setting.size() && path.starts_with(setting) &&
         path[setting.size()] == '/';
}

bool config_text_unreadable(const std::optional<std::string>& bytes) {
  if (!bytes) return false;
  // UTF-8 is checked first, so parse_config is handed only valid text.
  return !is_valid_utf8(*bytes) || !parse_config(*bytes).has_value();
}

ChangedContents read_changed_contents(const Config& config, const std::filesystem::path& base_root,
                                      const std::filesystem::path& head_root,
                                      std::string_view path) {
  ChangedContents out;
  auto base_bytes = read_tree_entry(base_root, path);
  if (!base_bytes) {
    out.failure = std::move(base_bytes.error());
    return out;
  }
  auto head_bytes = read_tree_entry(head_root, path);
  if (!head_bytes) {
    out.failure = std::move(head_bytes.error());
    return out;
  }
  // Both versions are parsed with the extra frontmatter keys of the one configuration passed in,
  // so head is not read under looser or stricter rules than base.
  if (spec_id_of_spec_md(config.layout.specs_dir, path)) {
    out.sides = read_spec_document_sides(std::move(*base_bytes), std::move(*head_bytes),
                                         config.frontmatter.extra_known_keys);
  } else {
    out.sides.base = std::move(*base_bytes);
    out.sides.head = std::move(*head_bytes);
  }
  return out;
}

Result<DeltaChange> classify_changed_path(const Config& config, const DeltaSide& base,
                                          const DeltaSide& head, const PolicyPaths& policy_paths,
                                          const RelocatedSections& relocated,
                                          std::string_view path) {
  return classify_changed_path(config, base, head, policy_paths, relocated, path,
                               read_changed_contents(config, base.root, head.root, path));
}

Result<DeltaChange> classify_changed_path(const Config& config, const DeltaSide& base,
                                          const DeltaSide& head, const PolicyPaths& policy_paths,
                                          const RelocatedSections& relocated, std::string_view path,
                                          const ChangedContents& contents) {
  // The contents are const and may be shared, so the error is copied, not moved.
  if (contents.failure) return fail(*contents.failure);
  const std::optional<std::string>* base_bytes = &contents.sides.base;
  const std::optional<std::string>* head_bytes = &contents.sides.head;

  DeltaChange out;
  out.path = std::string(path);
  out.change = change_kind(*base_bytes, *head_bytes);

  const std::string& specs_dir = config.layout.specs_dir;
  const std::set<std::string> base_owners =
      find_owning_specs(specs_dir, path, {}, base.index, base.supersession);
  const std::set<std::string> head_owners =
      find_owning_specs(specs_dir, path, {}, head.index, head.supersession);
  // Used when the owners differ, and also when only a spec's edges do; in the second case the
  // record still lists the owners, the same on both sides.
  auto owner_change = [&] {
    return AuthorityChange{
        {base_owners.begin(), base_owners.end()}, {head_owners.begin(), head_owners.end()}, {}, {}};
  };
  if (base_owners != head_owners) out.authority = owner_change();

  const std::optional<std::string_view> spec_id = spec_id_of_spec_md(specs_dir, path);
  const bool in_standards = directory_contains(config.layout.standards_dir, path);
  const bool in_derived = directory_contains(config.layout.derived_dir, path);
  const bool is_config_file = path == kConfigFileName;
  const bool is_policy = is_config_file || policy_paths.contains(path);
  const bool bypassed = is_bypassed_path(config, base.index, path);

  if (spec_id) {
    // Being static, it gives both arms of the choice below an lvalue of the same type, so no set
    // is copied.
    static const std::set<std::string> no_anchors;
    auto anchors = relocated.find(*spec_id);
    auto analysis = analyse_spec_change(*spec_id, contents.sides,
                                        anchors == relocated.end() ? no_anchors : anchors->second);
    if (!analysis) return fail(std::move(analysis.error()));
    out.classes.add(analysis->classes);
    out.lifecycle = std::move(analysis->lifecycle);
    out.verification = std::move(analysis->verification);
    if (analysis->classes.contains(ChangeClass::Authority)) {
      // Keeps a record already made for differing owners and only adds the edges to it.
      if (!out.authority) out.authority = owner_change();
      out.authority->edges_added = std::move(analysis->edges_added);
      out.authority->edges_removed = std::move(analysis->edges_removed);
    }
  }

  if (out.authority) out.classes.add(ChangeClass::Authority);
  if (in_standards) out.classes.add(ChangeClass::Constitutional);
  if (is_policy) {
    out.classes.add(ChangeClass::Policy);
    // One unreadable side is enough, and Unknown is added beside Policy, not in place of it.
    if (is_config_file &&
        (config_text_unreadable(*base_bytes) || config_text_unreadable(*head_bytes)))
      out.classes.add(ChangeClass::Unknown);
  }
  if (in_derived) out.classes.add(ChangeClass::Derived);
  const bool ordinary = !in_derived && !spec_id && !is_policy && !in_standards;
  // An owner on either side counts, so deleting an owned file, or dropping its only owner, is
  // still Implementation.
  const bool owned = !base_owners.empty() || !head_owners.empty();
  if (ordinary && !bypassed && owned) out.classes.add(ChangeClass::Implementation);
  // Applies only if nothing else did: a bypassed path whose owners changed is Authority alone.
  if (bypassed && out.classes.empty()) out.classes.add(ChangeClass::Bypassed);
  if (ordinary && !bypassed && !owned) out.classes.add(ChangeClass::Unowned);
  // Ordinary paths have a class by now, as do derived, policy and standards paths. What can still
  // arrive here empty is a spec document whose analysis gave no class, and this keeps the result
  // from having none.
  if (out.classes.empty()) out.classes.add(ChangeClass::Unknown);
  return out;
}

}  // namespace brackwell
