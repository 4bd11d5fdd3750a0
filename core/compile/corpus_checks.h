#pragma once
// The validation rules that can only be judged over the whole corpus. Each
// takes records (sorted by id by the caller) or (id, specPath) pairs, so the
// registry loader can run them again over committed records; each appends to
// the caller's list and never fails.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/spec_record.h"
#include "core/support/violation.h"

namespace brackwell {

struct SpecIdPair {
  std::string_view id;
  std::string_view spec_path;
};

// V-003 (duplicate ids, no path) after every V-004 (a numeric prefix shared
// by two ids, on the later pair's path).
void check_duplicate_ids(const std::vector<SpecIdPair>& pairs, std::vector<Violation>& out);

// The first depends_on cycle met walking from each record in id order
// (entries naming no record ignored): the ids from the repeated one to the top of the
// walk, then the repeated one again; empty when there is none.
std::vector<std::string_view> find_depends_on_cycle(const std::vector<SpecRecord>& records);

// V-014: the first depends_on cycle met, on the path of the spec closing it.
void check_depends_on_cycles(const std::vector<SpecRecord>& records, std::vector<Violation>& out);

// V-018, V-019, then V-020, over draft and approved records.
void check_amends_verification(const std::vector<SpecRecord>& records, std::vector<Violation>& out);

// V-015 and V-016 by unit key, then V-017 in record order. Needs claims only
// a compilation from the sources carries, so the loader does not rerun it.
void check_unit_claims(const std::vector<SpecRecord>& records, std::vector<Violation>& out);

using ObligationsById = std::map<std::string_view, const std::vector<Obligation>*>;
ObligationsById collect_obligations_by_id(const std::vector<SpecRecord>& records);

// V-028, V-029 for one impact or conflict target (label "impact" or
// "conflict"); a target that is not a qualified reference is passed over.
void check_impact_targets(std::string_view target, const SpecRecord& declaring,
                          const ObligationsById& obligations, std::string_view label,
                          std::vector<Violation>& out, std::string_view path);

// The targets of every impact and conflict, then V-030 and V-031.
void check_impact_lists(const std::vector<SpecRecord>& records, std::vector<Violation>& out);

// V-041 (warning).
void check_move_answers(const std::vector<SpecRecord>& records, std::vector<Violation>& out);

// V-043.
void check_relocation_sources(const std::vector<SpecRecord>& records, std::vector<Violation>& out);

// "file:{}", "section:{}#{}", "symbol:{}", ...; `planned` is no part of it.
std::string format_unit_key(const UnitRef& unit);

}  // namespace brackwell
