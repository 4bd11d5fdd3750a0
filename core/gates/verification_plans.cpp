/*
 * Decides whose verification block each spec is judged by, and builds the plan from it. The spec
 * texts are first turned into a map of redirects, a spec's chain through that map is followed to
 * its end, and the block found there is read under the name of the spec that asked.
 * collect_spec_plan does this for a corpus held in memory, load_spec_verifications for one spec on
 * disk, after list_spec_dirs_inside has refused links that lead outside the root.
 */
#include "core/gates/verification_plans.h"

#include <set>

#include <fmt/format.h>

#include "core/compile/spec_dirs.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/spec_id.h"
#include "core/support/dir_entries.h"
#include "core/support/file_text.h"
#include "core/workspace/link_guard.h"

namespace brackwell {

AcceptanceRedirects collect_acceptance_redirects(const SpecTexts& texts) {
  AcceptanceRedirects redirects;
  for (const auto& [name, text] : texts) {
    auto frontmatter = parse_frontmatter_plain(text);
    if (!frontmatter) continue;
    if (frontmatter->status != Status::Draft && frontmatter->status != Status::Approved) continue;
    for (const std::string& entry : frontmatter->amends_verification) {
      // The texts come in name order and try_emplace keeps the first value, so when `003` and
      // `005` both list `001`, it goes to `003`.
      redirects.try_emplace(entry, name);
    }
  }
  return redirects;
}

std::optional<std::string> resolve_acceptance_source(const AcceptanceRedirects& redirects,
                                                     std::string_view spec_id) {
  std::string_view current = spec_id;
  std::set<std::string_view> visited;
  for (;;) {
    auto next = redirects.find(current);
    if (next == redirects.end()) {
      if (current == spec_id) return std::nullopt;
      return std::string(current);
    }
    // A name met twice is a cycle, whether or not spec_id is part of it: 1 to 2 to 3 to 2 ends
    // here just as 1 to 1 does. The views stay valid because they point into spec_id and the
    // unchanged map.
    if (!visited.insert(current).second) return std::nullopt;
    current = next->second;
  }
}

std::map<std::string, VerificationPlan> collect_spec_plan(const SpecTexts& texts) {
  AcceptanceRedirects redirects = collect_acceptance_redirects(texts);
  std::map<std::string, VerificationPlan> plans;
  for (const auto& [name, text] : texts) {
    std::optional<std::string> source = resolve_acceptance_source(redirects, name);
    // Every redirect leads to a name of texts.
    const std::string& used = source ? texts.at(*source) : text;
    VerificationPlan plan = collect_verify_blocks(name, used);
    plan.acceptance_from = std::move(source);
    plans.emplace_hint(plans.end(), name, std::move(plan));
  }
  return plans;
}

Result<std::vector<std::string>> list_spec_dirs_inside(const std::filesystem::path& root,
                                                       std::string_view specs_dir,
                                                       MissingSpecsDir missing) {
  namespace fs = std::filesystem;
  auto guard = [&](std::string_view rel) { return refuse_escaping_link_on_path(root, rel); };
  // This comes before is_directory, which follows links: otherwise a link leading out to nothing
  // would pass for a missing directory and list nothing.
  if (auto inside = guard(specs_dir); !inside) return fail(std::move(inside.error()));
  const fs::path specs = root / specs_dir;
  std::error_code kind_error;
  if (missing == MissingSpecsDir::ListsNothing && !fs::is_directory(specs, kind_error))
    return std::vector<std::string>{};
  auto names = list_spec_dirs(specs);
  if (!names) return fail(std::move(names.error()));
  // Every entry is judged, not only the listed ones: a spec.md whose link
  // leads nowhere from here may still lead out, and must not drop silently.
  for (const DirEntry& entry : read_dir_entries(specs.string())) {
    if (auto inside = guard(fmt::format("{}/{}/spec.md", specs_dir, entry.name)); !inside)
      return fail(std::move(inside.error()));
  }
  return names;
}

Result<VerificationPlan> load_spec_verifications(const Config& config,
                                                 const std::filesystem::path& root,
                                                 std::string_view reference) {
  std::filesystem::path specs = root / config.layout.specs_dir;
  auto names = list_spec_dirs_inside(root, config.layout.specs_dir, MissingSpecsDir::Fails);
  if (!names) return fail(std::move(names.error()));
  auto id = spec_ref_result(reference, match_spec_ref_in_list(reference, *names));
  if (!id) return fail(std::move(id.error()));

  SpecTexts texts;
  for (const std::string& name : *names) {
    if (auto text = read_utf8_file(specs / name / "spec.md")) {
      texts.emplace_hint(texts.end(), name, std::move(*text));
    }
  }
  std::optional<std::string> source =
      resolve_acceptance_source(collect_acceptance_redirects(texts), *id);
  // The file is read again because `texts` lacks what could not be read, and here that failure is
  // reported. When another spec supplies the block, only that one's text is needed, so an
  // unreadable spec.md of the named spec does not fail the call.
  auto text = read_utf8_file(specs / source.value_or(*id) / "spec.md");
  if (!text) return fail(std::move(text.error()));
  VerificationPlan plan = collect_verify_blocks(*id, *text);
  plan.acceptance_from = std::move(source);
  return plan;
}

}  // namespace brackwell
