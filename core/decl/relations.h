#pragma once
// How a spec stands towards other specs and towards units of code: the items
// of `extends`, `refines`, `supersedes`, `co_authority`, `constrains` and
// `references`, and its `origin`. One description of each record reads it
// from the frontmatter's YAML value and from registry JSON; the writers give
// the registry form (snake_case keys kept, absent members left out).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/refs/unit_ref.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct ExtendItem {
  std::string spec;  // the spec that owns what is extended
  std::optional<UnitRef> unit;
  // Absent differs from empty; the frontmatter parse expands it into units.
  std::optional<std::vector<std::string>> paths;
  std::optional<std::string> nature;
  bool operator==(const ExtendItem&) const = default;
};

struct RefineItem {
  std::string aspect;
  std::optional<UnitRef> unit;
  std::optional<std::vector<std::string>> paths;
  std::vector<std::string> refines_specs;
  bool operator==(const RefineItem&) const = default;
};

enum class SupersedeScope : uint8_t { Full, Partial };

struct SupersedeScoped {
  std::string spec;
  SupersedeScope scope = SupersedeScope::Full;
  std::optional<UnitRef> unit;  // the unit a partial supersession hands over
  std::optional<std::string> note;
  std::optional<std::string> rationale;
  bool operator==(const SupersedeScoped&) const = default;
};

// A bare spec reference (the spec superseded whole) or a scoped record.
struct SupersedeItem {
  std::variant<std::string, SupersedeScoped> form;

  bool is_plain() const { return form.index() == 0; }
  const std::string& spec() const {
    return is_plain() ? std::get<std::string>(form) : std::get<SupersedeScoped>(form).spec;
  }
  bool operator==(const SupersedeItem&) const = default;
};

struct CoAuthorityItem {
  UnitRef unit;
  std::vector<std::string> with_specs;
  bool operator==(const CoAuthorityItem&) const = default;
};

// Reading requires nothing; the compiler refuses an item naming neither a
// unit nor target specs.
struct ConstrainItem {
  std::optional<UnitRef> unit;
  std::optional<std::string> flavor;
  std::optional<std::string> kind;
  std::optional<std::string> note;
  std::vector<std::string> target_specs;
  bool operator==(const ConstrainItem&) const = default;
};

struct Provenance {
  std::string kind;
  std::string ref;
  std::optional<std::string> derived_at;  // kept as written, never parsed
  bool operator==(const Provenance&) const = default;
};

struct ReferenceItem {
  std::optional<UnitRef> unit;
  std::optional<Provenance> provenance;
  std::optional<std::string> role;
  bool operator==(const ReferenceItem&) const = default;
};

struct Origin {
  bool retroactive = false;
  std::vector<std::string> paths;
  bool operator==(const Origin&) const = default;
};

const Enumeration<SupersedeScope>& supersede_scope_words();
std::string_view name_of(SupersedeScope scope);

ReadStatus read_value(ValueReader& r, ExtendItem& out);
ReadStatus read_value(ValueReader& r, RefineItem& out);
ReadStatus read_value(ValueReader& r, SupersedeScope& out);
ReadStatus read_value(ValueReader& r, SupersedeScoped& out);
ReadStatus read_value(ValueReader& r, CoAuthorityItem& out);
ReadStatus read_value(ValueReader& r, ConstrainItem& out);
ReadStatus read_value(ValueReader& r, Provenance& out);
ReadStatus read_value(ValueReader& r, ReferenceItem& out);
ReadStatus read_value(ValueReader& r, Origin& out);

// Both sources: the value is held and tried as a text, then as a scoped
// record (a map, or a list of one to five values); when neither fits the only
// error is "data did not match any variant of untagged enum SupersedeItem".
// A YAML tag anywhere in the value is refused before either form is tried.
ReadStatus read_supersede_item(ValueReader& r, SupersedeItem& out);
inline ReadStatus read_value(ValueReader& r, SupersedeItem& out) {
  return read_supersede_item(r, out);
}

Json serialize_extend_item(const ExtendItem& item);  // `paths` written when present, [] too
Json serialize_refine_item(const RefineItem& item);
Json serialize_supersede_scoped(const SupersedeItem& item);  // a string or an object
Json serialize_unit_with_specs(const CoAuthorityItem& item);
Json serialize_constrain_item(const ConstrainItem& item);  // {} when nothing is present
Json serialize_reference_item(const ReferenceItem& item);
Json serialize_provenance(const Provenance& provenance);
Json serialize_origin(const Origin& origin);  // `retroactive` always

}  // namespace brackwell
