#pragma once
// The compiled record of one spec: its typed frontmatter with the spec's
// path, section headings and section digests. One writer gives its one JSON
// form (absent optionals and empty lists and maps left out); the reader
// skips keys it does not know, while the items inside refuse theirs.
// `specPath` is kept as checked repository-relative text; nothing here
// opens it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decl/interface.h"
#include "core/decl/obligations.h"
#include "core/decl/relations.h"
#include "core/decl/relocations.h"
#include "core/decl/trace.h"
#include "core/records/section_lists.h"
#include "core/refs/moves.h"
#include "core/refs/unit_ref.h"
#include "core/spec/frontmatter.h"
#include "core/spec/frontmatter_enums.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct SpecRecord {
  std::string id;
  std::string title;
  Status status = Status::Draft;
  std::string created;
  std::string summary;
  std::string spec_path;  // repository-relative, "/" separators
  std::vector<std::string> authors;
  std::optional<std::string> owner;
  std::optional<std::string> kind;
  std::optional<std::string> domain;
  std::optional<Risk> risk;
  std::optional<Implementation> implementation;
  std::vector<std::string> depends_on;
  std::vector<std::string> code_aliases;
  std::optional<std::string> feature_branch;
  HeadingList section_headings;
  std::vector<UnitRef> establishes;
  std::vector<ExtendItem> extends;
  std::vector<RefineItem> refines;
  std::vector<SupersedeItem> supersedes;
  std::vector<std::string> amends;
  std::vector<CoAuthorityItem> co_authority;
  std::vector<ConstrainItem> constrains;
  std::vector<ReferenceItem> references;
  std::optional<std::string> superseded_by;
  std::optional<std::string> retirement_rationale;
  std::vector<std::string> amends_sections;
  std::vector<std::string> amends_verification;
  std::vector<std::string> unamendable;
  std::optional<std::string> amendment_record;
  std::optional<Origin> origin;
  std::vector<Obligation> obligations;
  SectionDigestMap section_digests;  // anchor to digest
  std::vector<Impact> impacts;
  std::vector<Conflict> conflicts;
  std::vector<InterfaceReference> interface_references;
  std::optional<Intent> intent;
  std::vector<MoveDeclaration> moves;
  std::vector<Relocation> relocates;
  std::vector<TraceDeclaration> traceability;
  ExtraFrontmatter extra_frontmatter;

  bool operator==(const SpecRecord&) const = default;
};

ReadStatus read_value(ValueReader& r, HeadingList& out);
ReadStatus read_value(ValueReader& r, SectionDigestMap& out);

// Object form or the array form of the 41 members; a repeated key inside
// `sectionDigests` or `extraFrontmatter` keeps the later value.
ReadStatus read_value(ValueReader& r, SpecRecord& out);
// One whole JSON text holding a record.
ReadResult<SpecRecord> read_spec_record(std::string_view text);

// The member number (0 to 40) a key names, exactly; -1 for any other key.
int match_spec_record_field(std::string_view key);

// In records sorted by id (as the compiler and the registry loader hold
// them), the first with this id, or nothing; a binary search.
const SpecRecord* find_sorted_record(const std::vector<SpecRecord>& records, std::string_view id);

// The one JSON form: the first six members always, every other one only
// when present or not empty.
Json serialize_spec_record(const SpecRecord& record);

}  // namespace brackwell
