/*
 * Compares sections by digest across two written trees. For a declared move that the changed paths
 * touch, the source section is digested from the base tree and the receiving section from the head
 * tree, both through the same body reader. A tree read failure ends the whole check, while a
 * missing section or differing text only becomes the reason in that move's record. The records are
 * sorted once, at the end.
 */
#include "core/gates/relocation_checks.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "core/gates/delta_tree_entry.h"
#include "core/index/content_hashes.h"
#include "core/spec/frontmatter_split.h"
#include "core/spec/relocation.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace {

// The outer result carries read failures, the inner optional an absence. A document without usable
// text answers just as a missing anchor does, so the caller reports both as a missing section.
Result<std::optional<std::string>> section_digest_at(const std::filesystem::path& root,
                                                     std::string_view specs_dir,
                                                     std::string_view spec_id,
                                                     std::string_view anchor) {
  auto body = read_spec_body_at(root, specs_dir, spec_id);
  if (!body) return fail(std::move(body.error()));
  if (!*body) return std::nullopt;
  return relocated_section_digest(**body, anchor);
}

}  // namespace

Json serialize_delta_relocation(const DeltaRelocation& relocation) {
  Json out = {{"spec", relocation.spec},
              {"fromSpec", relocation.from_spec},
              {"from", relocation.from},
              {"to", relocation.to},
              {"proven", relocation.proven}};
  if (relocation.reason) out["reason"] = *relocation.reason;
  return out;
}

Result<std::optional<std::string>> read_spec_body_at(const std::filesystem::path& root,
                                                     std::string_view specs_dir,
                                                     std::string_view spec_id) {
  auto bytes = read_tree_entry(root, spec_document_path(specs_dir, spec_id));
  if (!bytes) return fail(std::move(bytes.error()));
  if (!*bytes || !is_valid_utf8(**bytes)) return std::nullopt;
  auto split = split_frontmatter(**bytes);
  if (!split) return std::move(*bytes);
  return std::move(split->body);
}

Result<std::vector<DeltaRelocation>> check_relocations_at_merge_base(
    std::string_view specs_dir, const std::filesystem::path& base_root,
    const std::filesystem::path& head_root, const std::vector<SpecRecord>& head_records,
    const std::set<std::string>& changed_paths) {
  std::vector<DeltaRelocation> out;
  for (const SpecRecord& record : head_records) {
    for (const Relocation& item : record.relocates) {
      if (!changed_paths.contains(spec_document_path(specs_dir, record.id)) &&
          !changed_paths.contains(spec_document_path(specs_dir, item.spec)))
        continue;
      const std::string& to = item.receiving_anchor();
      // The source is looked up under `from` at the base, the receiver under its own anchor at
      // head. Whether the source still holds the section at head plays no part.
      auto base_digest = section_digest_at(base_root, specs_dir, item.spec, item.from);
      if (!base_digest) return fail(std::move(base_digest.error()));
      auto head_digest = section_digest_at(head_root, specs_dir, record.id, to);
      if (!head_digest) return fail(std::move(head_digest.error()));
      DeltaRelocation relocation{record.id, item.spec, item.from, to, false, std::nullopt};
      // The first condition that holds gives the only reason: with the section absent on both
      // sides, only the merge base is named. The last comparison may dereference both digests
      // because the earlier branches took the empty ones.
      if (!*base_digest) {
        relocation.reason =
            fmt::format("the merge base has no section '{}' in {}", item.from, item.spec);
      } else if (!*head_digest) {
        relocation.reason = fmt::format("{} has no section '{}' at head", record.id, to);
      } else if (**base_digest != **head_digest) {
        relocation.reason =
            "the text differs: the receiving section is not the source section as it was at "
            "the merge base";
      }
      relocation.proven = !relocation.reason;
      out.push_back(std::move(relocation));
    }
  }
  // `to` is not in the key, so a section that one spec receives under two anchors gives equal
  // keys; stability then keeps the declared order.
  std::stable_sort(out.begin(), out.end(), [](const DeltaRelocation& a, const DeltaRelocation& b) {
    return std::tie(a.spec, a.from_spec, a.from) < std::tie(b.spec, b.from_spec, b.from);
  });
  return out;
}

}  // namespace brackwell
