/*
 * Gathers the units a spec record claims into one flat list and gives two textual views of a unit:
 * the path it lies under and the text that names it. The list holds pointers into the record, so
 * it is valid only while the record lives and its lists stay unchanged.
 */
#include "core/records/claimed_units.h"

namespace brackwell {

std::vector<const UnitRef*> claimed_units(const SpecRecord& record) {
  std::vector<const UnitRef*> units;
  for (const UnitRef& unit : record.establishes) units.push_back(&unit);
  for (const ExtendItem& item : record.extends) {
    if (item.unit) units.push_back(&*item.unit);
  }
  for (const RefineItem& item : record.refines) {
    if (item.unit) units.push_back(&*item.unit);
  }
  for (const SupersedeItem& item : record.supersedes) {
    // An item in another form, or a scoped one without a unit, adds nothing.
    if (const auto* scoped = std::get_if<SupersedeScoped>(&item.form); scoped && scoped->unit) {
      units.push_back(&*scoped->unit);
    }
  }
  for (const CoAuthorityItem& item : record.co_authority) units.push_back(&item.unit);
  for (const ConstrainItem& item : record.constrains) {
    if (item.unit) units.push_back(&*item.unit);
  }
  return units;
}

// The view points into `unit` and must not outlive it. A section loses its anchor: file "a.md"
// with anchor "x" gives "a.md".
std::optional<std::string_view> claimed_path(const UnitRef& unit) {
  switch (unit.kind) {
    case UnitKind::File:
    case UnitKind::Directory:
      return unit.path;
    case UnitKind::Section:
      return unit.file;
    case UnitKind::Symbol:
    case UnitKind::Crate:
    case UnitKind::Module:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string unit_display_text(const UnitRef& unit) {
  switch (unit.kind) {
    case UnitKind::File:
    case UnitKind::Directory:
      return unit.path;
    case UnitKind::Section:
      return unit.file + "#" + unit.anchor;
    case UnitKind::Symbol:
    case UnitKind::Crate:
    case UnitKind::Module:
      return unit.id;
  }
  return unit.id;
}

}  // namespace brackwell
