/*
 * Checks the paths a scope declares against the specs that own them. evaluate_scope validates the
 * request, resolves its spec references against the registry, then looks up the owners of each
 * path and compares them with the declared role and `with` list. Invalid requests and unresolved
 * references are errors, whereas a mismatch in ownership is a finding inside a successful
 * evaluation. The serializer and the renderer turn that evaluation into Json or text lines.
 */
#include "core/gates/scope_evaluation.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/gates/scope_paths.h"
#include "core/spec/spec_id.h"
#include "core/spec/spec_ref_match.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// The result keeps the set's order, sorted and without duplicates, which the comparison with the
// `with` ids in evaluate_scope relies on.
std::vector<std::string> ids_without(const std::set<std::string>& ids, const std::string& id) {
  std::vector<std::string> out;
  for (const std::string& each : ids)
    if (each != id) out.push_back(each);
  return out;
}

// The ids every reference of the scope resolves to, or the texts of all
// that do not.
struct ResolvedRefs {
  // Stays empty when the reference does not resolve; a failure is then recorded, and the caller
  // stops before using it.
  std::string own_spec;
  std::map<std::string, std::string> ids;  // reference as written -> id
  std::vector<std::string> failures;
};

ResolvedRefs resolve_scope_refs(const RegistryDocument& registry, const ScopeRequest& request,
                                const std::vector<NormalizedScopePath>& paths) {
  SpecRefIndex specs;
  for (const SpecRecord& record : registry.specs) specs.add(record.id);
  ResolvedRefs refs;
  // A failure here does not end the function: the `with` references are still tried, so one error
  // can name all that is wrong.
  auto resolved = spec_ref_result(request.own_spec, specs.match(request.own_spec));
  if (resolved)
    refs.own_spec = std::move(*resolved);
  else
    refs.failures.push_back(
        fmt::format("ownSpec '{}': {}", request.own_spec, format_command_error(resolved.error())));
  for (const NormalizedScopePath& path : paths) {
    for (const std::string& reference : path.with) {
      if (refs.ids.contains(reference)) continue;
      // A failure is not remembered: each shared path naming it reports it.
      auto id = spec_ref_result(reference, specs.match(reference));
      if (id)
        refs.ids.emplace(reference, std::move(*id));
      else
        refs.failures.push_back(
            fmt::format("with '{}': {}", reference, format_command_error(id.error())));
    }
  }
  return refs;
}

Json finding_json(const ScopeFinding& finding) {
  Json out{{"code", finding.code}, {"path", finding.path}};
  // Absent and empty fields are left out, so an S-001 finding has only its code and path.
  if (finding.own_spec) out["ownSpec"] = *finding.own_spec;
  if (!finding.owners.empty()) out["owners"] = finding.owners;
  if (!finding.with.empty()) out["with"] = finding.with;
  return out;
}

}  // namespace

std::set<std::string> find_directory_owners(std::string_view directory, const CodebaseIndex& index,
                                            const SupersessionMap& supersession) {
  std::set<std::string> owners;
  for (const TraceMapping& mapping : index.traceability.mappings) {
    // A lambda so that the first overlap leaves both nested loops at once; one is enough to make
    // the spec an owner.
    auto overlaps = [&] {
      for (const ResolvedUnit& unit : mapping.resolved_units) {
        // Units without ownership are passed over, but the spec can still own the directory
        // through an implementing path below.
        if (!unit.ownership) continue;
        for (const ResolvedLocation& location : unit.locations)
          if (paths_overlap(location.file, directory)) return true;
      }
      for (const ImplementingPath& implementing : mapping.implementing_paths)
        if (paths_overlap(implementing.path, directory)) return true;
      return false;
    };
    if (overlaps()) owners.insert(mapping.spec_id);
  }
  // Runs once, after all direct owners are gathered, so the closure starts from the complete set.
  close_under_supersession(owners, supersession);
  return owners;
}

Result<ScopeEvaluation> evaluate_scope(const Config& config, const RegistryDocument& registry,
                                       const CodebaseIndex& index, const ScopeRequest& request) {
  auto paths = validate_scope_request(request);
  if (!paths) return fail(std::move(paths.error()));
  // Comes after validation because it reads the `with` lists of the normalized paths.
  ResolvedRefs refs = resolve_scope_refs(registry, request, *paths);
  if (!refs.failures.empty())
    return fail(CommandError::not_found(
        fmt::format("scope references that do not resolve: {}", fmt::join(refs.failures, "; "))));

  const SupersessionMap supersession = build_supersession_map(registry.specs);
  ScopeEvaluation evaluation{.own_spec = refs.own_spec,
                             .index_hash = index.build.content_hash,
                             .entries = {},
                             .findings = {},
                             .id = request.id};
  evaluation.entries.reserve(paths->size());
  for (const NormalizedScopePath& path : *paths) {
    // A trailing slash is what marks a directory: "src/" is matched by overlap with the owned
    // locations, "src/a.cpp" goes through the lookup for a single path.
    const std::set<std::string> owners =
        path.path.ends_with('/')
            ? find_directory_owners(path.path, index, supersession)
            : find_owning_specs(config.layout.specs_dir, path.path, {}, index, supersession);
    // Two references may resolve to the same id, and the set counts it once. The lookup by at()
    // cannot miss, since an unresolved reference has already ended the call.
    std::set<std::string> with;
    for (const std::string& reference : path.with) with.insert(refs.ids.at(reference));
    const std::vector<std::string> others = ids_without(owners, refs.own_spec);

    // The branches exclude each other, so a path gets one finding at most, and a read-only path
    // gets none. A mutable or shared path without owners stops here as S-001, so the later
    // branches see at least one owner.
    if (path.role != ScopeRole::ReadOnly && owners.empty()) {
      evaluation.findings.push_back({"S-001", path.path, std::nullopt, {}, {}});
    } else if (path.role == ScopeRole::Mutable && !others.empty()) {
      // With own spec A, a mutable path owned by A alone passes, while one owned by A and B, or by
      // B alone, is reported with B as the other owner.
      evaluation.findings.push_back({"S-002", path.path, refs.own_spec, others, {}});
    } else if (path.role == ScopeRole::Shared &&
               !std::equal(others.begin(), others.end(), with.begin(), with.end())) {
      // The `with` list has to name exactly the other owners. For own spec A and owners A, B and
      // C, listing B and C passes, while B alone or B, C and D is reported. The four-iterator
      // std::equal also compares lengths, and both sides are sorted, so the order in which the
      // request lists them does not matter.
      evaluation.findings.push_back(
          {"S-003", path.path, refs.own_spec, others, {with.begin(), with.end()}});
    }
    // Added whether or not the path had a finding, so the entries cover the whole scope in the
    // order of the validated paths.
    evaluation.entries.push_back(
        {path.path, path.role, {owners.begin(), owners.end()}, {with.begin(), with.end()}});
  }
  std::stable_sort(evaluation.findings.begin(), evaluation.findings.end(),
                   [](const ScopeFinding& a, const ScopeFinding& b) {
                     return std::tie(a.path, a.code) < std::tie(b.path, b.code);
                   });
  return evaluation;
}

Json serialize_scope_evaluation(const ScopeEvaluation& evaluation) {
  Json entries = Json::array();
  for (const ScopeEntry& entry : evaluation.entries) {
    Json item{
        {"path", entry.path}, {"role", scope_role_name(entry.role)}, {"owners", entry.owners}};
    // Written for a shared path even when the list is empty, so a reader can tell "none named"
    // from a role to which the list does not apply.
    if (entry.role == ScopeRole::Shared) item["with"] = entry.with;
    entries.push_back(std::move(item));
  }
  Json findings = Json::array();
  for (const ScopeFinding& finding : evaluation.findings) findings.push_back(finding_json(finding));
  Json out{{"ownSpec", evaluation.own_spec},
           {"indexHash", evaluation.index_hash},
           {"entries", std::move(entries)},
           {"findings", std::move(findings)}};
  if (evaluation.id) out["id"] = *evaluation.id;
  return out;
}

std::vector<std::string> render_scope_evaluation(const ScopeEvaluation& evaluation) {
  std::vector<std::string> lines;
  // Exact, as each entry and each finding gives one line.
  lines.reserve(evaluation.entries.size() + evaluation.findings.size());
  for (const ScopeEntry& entry : evaluation.entries) {
    // An entry shows its owners even when there are none, as owners=[], whereas the finding lines
    // below leave empty lists out.
    std::string line =
        fmt::format("{}  {}  owners=[{}]", scope_role_name(entry.role),
                    escape_control_characters(entry.path), join_escaped(entry.owners, ", "));
    if (entry.role == ScopeRole::Shared)
      line += fmt::format("  with=[{}]", join_escaped(entry.with, ", "));
    lines.push_back(std::move(line));
  }
  for (const ScopeFinding& finding : evaluation.findings) {
    std::string line = fmt::format("{}  {}", finding.code, escape_control_characters(finding.path));
    if (finding.own_spec)
      line += fmt::format("  ownSpec={}", escape_control_characters(*finding.own_spec));
    if (!finding.owners.empty())
      line += fmt::format("  owners=[{}]", join_escaped(finding.owners, ", "));
    if (!finding.with.empty()) line += fmt::format("  with=[{}]", join_escaped(finding.with, ", "));
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace brackwell
