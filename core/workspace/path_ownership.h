#pragma once
// Which specs own a repository path: the specs whose owning units or
// implementing paths cover it, the specs that wholly supersede those, and,
// for a spec document, the specs that amend it. The couple gate and the
// owner report derive owners here alone, so their answers cannot differ.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/records/index_records.h"
#include "core/records/spec_record.h"
#include "core/workspace/path_bypass.h"

namespace brackwell {

// From a superseded reference, spelled as the `supersedes` item spells it,
// to the ids of the specs that supersede it wholly; partial items are left
// out and references are not resolved to ids.
using SupersessionMap = std::map<std::string, std::set<std::string>>;

SupersessionMap build_supersession_map(const std::vector<SpecRecord>& records);

// Adds every spec that wholly supersedes one of `owners`, followed through
// chains; a cycle ends the walk.
void close_under_supersession(std::set<std::string>& owners, const SupersessionMap& supersession);

// The id X of a path "{specs_dir}/X/spec.md" (trailing '/' of specs_dir
// dropped; X unchecked and possibly empty).
std::optional<std::string_view> spec_id_of_spec_md(std::string_view specs_dir,
                                                   std::string_view path);

// Inclusive line numbers on the new side of a change.
using LineRange = std::pair<uint64_t, uint64_t>;

// An owner counts when no ranges are given, its location has no span, or a
// range overlaps the span; an implementing path counts without a span
// unless it comes from the owning locations alone. Successors inherit the span of the candidate
// they come from; amendments of a spec document are added unfiltered, and
// only when the path already has an owner. Given the path's lines, a span
// begins at the attributes and doc comments directly above it, which change
// what the symbol is.
std::set<std::string> find_owning_specs(std::string_view specs_dir, std::string_view path,
                                        const std::vector<LineRange>& ranges,
                                        const CodebaseIndex& index,
                                        const SupersessionMap& supersession,
                                        std::span<const std::string_view> lines = {});

// The owning locations and implementing paths of an index by the path they
// are written as, for the owners of many paths at once: a claim's path
// names the path itself or what lies below it (match_path_pattern), so a
// path's owners are found by looking up the path and its ancestors, not by
// a pass over every claim for each path. Holds views into `index`.
class OwningPaths {
 public:
  explicit OwningPaths(const CodebaseIndex& index);
  // find_owning_specs of `path` with no ranges and no lines. What the
  // folders above a file give is kept for the next file of the same folder,
  // so sorted paths cost a look-up of each folder once.
  std::set<std::string> find(std::string_view specs_dir, std::string_view path,
                             const SupersessionMap& supersession);

 private:
  const CodebaseIndex& index_;
  std::unordered_map<std::string_view, std::vector<std::string_view>> by_path_;
  LastFolder<std::set<std::string>> folders_;
};

// The owners of a submodule's commit at `path`: every owning claimed path,
// location or implementing path that is the path, lies below it (inside
// the submodule's directory) or holds it, closed under supersession.
std::set<std::string> find_submodule_owners(std::string_view path, const CodebaseIndex& index,
                                            const SupersessionMap& supersession);

}  // namespace brackwell
