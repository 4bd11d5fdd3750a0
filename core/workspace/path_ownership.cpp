#include "core/workspace/path_ownership.h"

#include "core/support/attached_lines.h"
#include "core/workspace/path_bypass.h"

namespace brackwell {

SupersessionMap build_supersession_map(const std::vector<SpecRecord>& records) {
  SupersessionMap map;
  for (const SpecRecord& record : records) {
    for (const SupersedeItem& item : record.supersedes) {
      if (const auto* scoped = std::get_if<SupersedeScoped>(&item.form);
          scoped && scoped->scope == SupersedeScope::Partial)
        continue;
      map[item.spec()].insert(record.id);
    }
  }
  return map;
}

void close_under_supersession(std::set<std::string>& owners, const SupersessionMap& supersession) {
  std::vector<std::string> work(owners.begin(), owners.end());
  while (!work.empty()) {
    auto found = supersession.find(work.back());
    work.pop_back();
    if (found == supersession.end()) continue;
    for (const std::string& successor : found->second)
      if (owners.insert(successor).second) work.push_back(successor);
  }
}

std::optional<std::string_view> spec_id_of_spec_md(std::string_view specs_dir,
                                                   std::string_view path) {
  while (specs_dir.ends_with('/')) specs_dir.remove_suffix(1);
  if (path.size() <= specs_dir.size() || !path.starts_with(specs_dir) ||
      path[specs_dir.size()] != '/')
    return std::nullopt;
  std::string_view rest = path.substr(specs_dir.size() + 1);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos || rest.substr(slash + 1) != "spec.md") return std::nullopt;
  return rest.substr(0, slash);
}

namespace {

struct Candidate {
  std::string_view spec_id;
  std::optional<LineSpan> span;
};

bool counts(const std::vector<LineRange>& ranges, const std::optional<LineSpan>& span) {
  if (ranges.empty() || !span) return true;
  for (const auto& [first, last] : ranges)
    if (first <= span->end_line && span->start_line <= last) return true;
  return false;
}

// For a spec document that has an owner: the specs that amend it, and the
// amendment record of the spec it is.
void add_amendments(std::string_view specs_dir, std::string_view path, const CodebaseIndex& index,
                    std::set<std::string>& owners) {
  if (owners.empty()) return;
  if (auto document = spec_id_of_spec_md(specs_dir, path)) {
    for (const TraceMapping& mapping : index.traceability.mappings) {
      for (const std::string& amended : mapping.amends)
        if (amended == *document) owners.insert(mapping.spec_id);
      if (mapping.spec_id == *document && mapping.amendment_record)
        owners.insert(*mapping.amendment_record);
    }
  }
}

}  // namespace

std::set<std::string> find_owning_specs(std::string_view specs_dir, std::string_view path,
                                        const std::vector<LineRange>& ranges,
                                        const CodebaseIndex& index,
                                        const SupersessionMap& supersession,
                                        std::span<const std::string_view> lines) {
  std::vector<Candidate> candidates;
  // Built on the first span in this file, once, so that many claimed
  // symbols in one file cost one pass over it.
  std::optional<AttachedLineTable> attached;
  for (const TraceMapping& mapping : index.traceability.mappings) {
    for (const ResolvedUnit& unit : mapping.resolved_units) {
      if (!unit.ownership) continue;
      for (const ResolvedLocation& location : unit.locations) {
        if (!match_path_pattern(location.file, path)) continue;
        std::optional<LineSpan> span = location.span;
        if (span && !lines.empty() && location.file == path) {
          if (!attached) attached.emplace(lines, attached_dialect_for(path));
          span->start_line = attached->find(span->start_line).first;
        }
        candidates.push_back({mapping.spec_id, span});
      }
    }
    // A spec-edge path is only the file of an owning location, which gave
    // its candidate above with its span; taken again without one, it would
    // make the spec of one symbol the owner of every line of its file.
    for (const ImplementingPath& implementing : mapping.implementing_paths)
      if (implementing.source != PathSource::SpecEdge &&
          match_path_pattern(implementing.path, path))
        candidates.push_back({mapping.spec_id, std::nullopt});
  }

  std::set<std::string> owners;
  for (const Candidate& candidate : candidates)
    if (counts(ranges, candidate.span)) owners.emplace(candidate.spec_id);
  // Successors count with the span of the candidate they come from, so the
  // filtered set is the one to close.
  close_under_supersession(owners, supersession);
  add_amendments(specs_dir, path, index, owners);
  return owners;
}

OwningPaths::OwningPaths(const CodebaseIndex& index) : index_(index) {
  // The same claims find_owning_specs takes as candidates.
  for (const TraceMapping& mapping : index.traceability.mappings) {
    for (const ResolvedUnit& unit : mapping.resolved_units) {
      if (!unit.ownership) continue;
      for (const ResolvedLocation& location : unit.locations)
        by_path_[location.file].push_back(mapping.spec_id);
    }
    for (const ImplementingPath& implementing : mapping.implementing_paths)
      if (implementing.source != PathSource::SpecEdge)
        by_path_[implementing.path].push_back(mapping.spec_id);
  }
}

std::set<std::string> OwningPaths::find(std::string_view specs_dir, std::string_view path,
                                        const SupersessionMap& supersession) {
  // The owners that claims written as one pattern give, added to `into`.
  auto taking_into = [this](std::set<std::string>& into) {
    return [this, &into](std::string_view claimed) {
      if (auto found = by_path_.find(claimed); found != by_path_.end())
        for (std::string_view spec_id : found->second) into.emplace(spec_id);
    };
  };
  std::set<std::string> owners;
  const std::string_view folder = folder_of_file(path);
  if (folder.empty()) {
    for_each_matching_pattern(path, taking_into(owners));
  } else {
    owners = folders_.of(folder, [&](std::string_view at) {
      std::set<std::string> found;
      for_each_matching_pattern(at, taking_into(found));
      return found;
    });
    taking_into(owners)(path);
  }
  close_under_supersession(owners, supersession);
  add_amendments(specs_dir, path, index_, owners);
  return owners;
}

std::set<std::string> find_submodule_owners(std::string_view path, const CodebaseIndex& index,
                                            const SupersessionMap& supersession) {
  auto reaches = [&](std::string_view claimed) {
    auto below = [](std::string_view dir, std::string_view p) {
      return p.size() > dir.size() && p.starts_with(dir) && p[dir.size()] == '/';
    };
    return claimed == path || below(path, claimed) || below(claimed, path) ||
           match_path_pattern(claimed, path);
  };
  std::set<std::string> owners;
  for (const TraceMapping& mapping : index.traceability.mappings) {
    for (const ResolvedUnit& unit : mapping.resolved_units) {
      if (!unit.ownership) continue;
      // A claimed path inside the submodule names its files whether or not
      // the tree the index read held them.
      const UnitKind kind = unit.unit.kind;
      if ((kind == UnitKind::File || kind == UnitKind::Directory) && reaches(unit.unit.path))
        owners.insert(mapping.spec_id);
      for (const ResolvedLocation& location : unit.locations)
        if (reaches(location.file)) owners.insert(mapping.spec_id);
    }
    for (const ImplementingPath& implementing : mapping.implementing_paths)
      if (reaches(implementing.path)) owners.insert(mapping.spec_id);
  }
  close_under_supersession(owners, supersession);
  return owners;
}

}  // namespace brackwell
