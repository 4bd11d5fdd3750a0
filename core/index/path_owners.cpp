/*
 * Explains why specs own given paths. OwningPaths decides who the owners are; the code here then
 * looks for the reasons behind each, first units and headers from the trace mappings, then package
 * floors, with an inherited claim when those give nothing. Lookup tables by spec id are built once
 * per call and serve all its paths. The resulting PathOwners can be serialized to JSON or rendered
 * as aligned text.
 */
#include "core/index/path_owners.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/index/fresh_ledger.h"
#include "core/records/enums.h"
#include "core/support/text.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {

namespace {

// Indexed by the value of OwnerKind, so the words must stay in the order of its enumerators.
constexpr std::string_view kOwnerKindNames[] = {"unit", "floor", "header", "inherited"};

// A location file ending in '/' names what lies below it; any other the
// path itself or what lies below it.
bool location_covers(std::string_view file, std::string_view path) {
  if (file == path) return true;
  if (!file.empty() && file.ends_with('/') && path.starts_with(file)) return true;
  // The slash test keeps apart names that merely share a prefix: src covers src/a.cpp but not
  // src2/a.cpp.
  return path.size() > file.size() && path.starts_with(file) && path[file.size()] == '/';
}

// "PATH (WHY)": made for every owner of every file.
std::string claim_text(std::string_view path, std::string_view why) {
  std::string text;
  text.reserve(path.size() + why.size() + 3);
  text.append(path).append(" (").append(why).append(")");
  return text;
}

// Whether a path lies strictly below a package. An empty package path or a single dot holds
// everything; for others the package directory itself does not count. Example: web/ is cut to web,
// which holds web/a.ts but not web2/a.ts.
bool package_holds(std::string_view package_path, std::string_view path) {
  if (package_path.empty() || package_path == ".") return true;
  while (package_path.ends_with('/')) package_path.remove_suffix(1);
  return path.size() > package_path.size() && path.starts_with(package_path) &&
         path[package_path.size()] == '/';
}

// Words the reason for an owner that no unit, header or floor explains. Supersession is tried
// first and names every reference whose successors include the spec. Failing that, a path that is
// a spec's own document gives an amendment claim.
std::string inherited_claim(const Config& config, const CodebaseIndex& index,
                            const SupersessionMap& supersession, const std::string& spec_id,
                            const std::string& path) {
  std::vector<std::string_view> superseded;
  for (const auto& [reference, successors] : supersession)
    if (successors.contains(spec_id)) superseded.push_back(reference);
  if (!superseded.empty()) return fmt::format("supersedes {}", fmt::join(superseded, ", "));
  if (auto document = spec_id_of_spec_md(config.layout.specs_dir, path)) {
    // A spec id can occur in several mappings, so the search goes on past one that does not list
    // the document.
    for (const TraceMapping& mapping : index.traceability.mappings) {
      if (mapping.spec_id != spec_id) continue;
      if (std::find(mapping.amends.begin(), mapping.amends.end(), *document) !=
          mapping.amends.end())
        return fmt::format("amends {}", *document);
    }
    // No mapping of the spec lists the document among its amends, so the claim is worded
    // differently.
    return fmt::format("amendment record of {}", *document);
  }
  return "inherited";
}

}  // namespace

std::string_view owner_kind_name(OwnerKind kind) {
  return kOwnerKindNames[static_cast<size_t>(kind)];
}

std::vector<PathOwners> render_owner_relationships(const Config& config,
                                                   const RegistryDocument& registry,
                                                   const CodebaseIndex& index,
                                                   std::span<const std::string> paths) {
  const SupersessionMap supersession = build_supersession_map(registry.specs);
  OwningPaths owning(index);
  // Keyed by views of strings held in the index, so the table must not outlive it.
  std::map<std::string_view, std::vector<const TraceMapping*>> mappings_of;
  for (const TraceMapping& mapping : index.traceability.mappings)
    mappings_of[mapping.spec_id].push_back(&mapping);
  // The packages whose floor each spec is, in index order: asked of every
  // package, each owner of each path would cost a pass over them all.
  std::map<std::string_view, std::vector<const PackageRecord*>> floors_of;
  for (const PackageRecord& package : index.packages)
    if (package.spec_ref) floors_of[*package.spec_ref].push_back(&package);
  std::vector<PathOwners> answers;
  answers.reserve(paths.size());
  for (const std::string& path : paths) {
    const std::set<std::string> owners = owning.find(config.layout.specs_dir, path, supersession);
    PathOwners answer{path, {}};
    for (const std::string& spec_id : owners) {
      // Compared after the searches to tell whether this spec gained a claim. The list also holds
      // the claims of earlier specs, so testing it for empty would not do.
      const size_t before = answer.owners.size();
      auto add = [&](OwnerKind kind, std::string claim) {
        answer.owners.push_back({spec_id, kind, std::move(claim)});
      };
      if (auto mine = mappings_of.find(spec_id); mine != mappings_of.end()) {
        for (const TraceMapping* mapping : mine->second) {
          for (const ResolvedUnit& unit : mapping->resolved_units) {
            // A unit without ownership explains nothing here, even if its location covers the
            // path.
            if (!unit.ownership) continue;
            for (const ResolvedLocation& location : unit.locations)
              if (location_covers(location.file, path))
                add(OwnerKind::Unit,
                    claim_text(location.file, relation_kind_words().name(unit.source_field)));
          }
          // Unlike a unit's location, a header speaks for its own file alone, so the path must
          // match exactly.
          for (const ImplementingPath& implementing : mapping->implementing_paths)
            if (implementing.path == path && (implementing.source == PathSource::CommentHeader ||
                                              implementing.source == PathSource::Multiple))
              add(OwnerKind::Header, claim_text(path, "// Spec: header"));
        }
      }
      if (auto floors = floors_of.find(spec_id); floors != floors_of.end())
        for (const PackageRecord* package : floors->second)
          if (package_holds(package->path, path))
            add(OwnerKind::Floor, claim_text(package->path, "package manifest"));
      if (answer.owners.size() == before)
        add(OwnerKind::Inherited, inherited_claim(config, index, supersession, spec_id, path));
    }
    // Claims were added in search order, headers before floors; the sort puts them in enum order
    // and brings repeats together.
    std::sort(answer.owners.begin(), answer.owners.end());
    answer.owners.erase(std::unique(answer.owners.begin(), answer.owners.end()),
                        answer.owners.end());
    answers.push_back(std::move(answer));
  }
  return answers;
}

PathOwners render_owner_relationships(const Config& config, const RegistryDocument& registry,
                                      const CodebaseIndex& index, const std::string& path) {
  // One path in gives exactly one answer out, so front is valid.
  return std::move(
      render_owner_relationships(config, registry, index, std::span(&path, 1)).front());
}

Result<PathOwners> report_path_owner(const Config& config, const std::filesystem::path& root,
                                     const std::string& path) {
  auto ledger = load_fresh_ledger(config, root);
  // The ledger's own error is passed on as it is, and no owners are computed.
  if (!ledger) return fail(std::move(ledger.error()));
  return render_owner_relationships(config, ledger->registry, ledger->index, path);
}

Json serialize_path_owners(const PathOwners& owners) {
  Json claims = Json::array();
  for (const OwnerClaim& claim : owners.owners)
    claims.push_back(Json{
        {"specId", claim.spec_id}, {"kind", owner_kind_name(claim.kind)}, {"claim", claim.claim}});
  return Json{{"path", owners.path}, {"owners", std::move(claims)}};
}

std::vector<std::string> render_path_owners(const PathOwners& owners) {
  std::vector<std::string> lines{owners.path};
  if (owners.owners.empty()) {
    lines.emplace_back("  (no spec owns this path)");
    return lines;
  }
  std::vector<std::string> ids;
  // One id per claim, repeats included, so that column[i] belongs to owners[i].
  for (const OwnerClaim& claim : owners.owners) ids.push_back(claim.spec_id);
  const std::vector<std::string> column = escaped_column(ids);
  // Width 9 is the length of the word inherited; unit gets five spaces of padding before the gap.
  for (size_t i = 0; i < owners.owners.size(); ++i)
    lines.push_back(fmt::format("  {}  {:<9}  {}", column[i],
                                owner_kind_name(owners.owners[i].kind), owners.owners[i].claim));
  return lines;
}

}  // namespace brackwell
