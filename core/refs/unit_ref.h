#pragma once
// A unit of the governed repository that a spec claims or points at: a file,
// a section of a file, a symbol, a directory, a crate or a module.
//
// Read from any document (JSON text, a frontmatter YAML value, a held copy)
// in three forms, tried in this order: a path text (a file unit; a blank text
// is refused on its own), a map or list tagged `kind`, or a map that wraps
// any form under `unit`. Texts are kept exactly as read; nothing here checks
// or normalises a path.

#include <string>
#include <string_view>

#include "core/support/json_value.h"
#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

// Declared order: the position a tag number names.
enum class UnitKind : uint8_t { File, Section, Symbol, Directory, Crate, Module };

struct UnitRef {
  UnitKind kind = UnitKind::File;
  std::string path;    // File, Directory
  std::string file;    // Section
  std::string anchor;  // Section
  std::string id;      // Symbol, Crate, Module
  bool planned = false;

  static UnitRef of_file(std::string path, bool planned = false);
  static UnitRef of_section(std::string file, std::string anchor, bool planned = false);
  static UnitRef of_symbol(std::string id, bool planned = false);
  static UnitRef of_directory(std::string path, bool planned = false);
  static UnitRef of_crate(std::string id, bool planned = false);
  static UnitRef of_module(std::string id, bool planned = false);

  // Same kind, same `planned`, and the kind's texts byte for byte equal.
  bool operator==(const UnitRef& other) const;
};

bool compare_unit_refs(const UnitRef& a, const UnitRef& b);

// "file", "section", ...
std::string_view unit_kind_name(UnitKind kind);
// "File", "Section", ...
std::string_view unit_variant_name(UnitKind kind);

// The member reader for every document (JSON text, frontmatter YAML values,
// held copies); messages "unit path must not be
// empty" and "data did not match any variant of untagged enum Repr".
ReadStatus read_unit_ref(ValueReader& r, UnitRef& out);
inline ReadStatus read_value(ValueReader& r, UnitRef& out) {
  return read_unit_ref(r, out);
}

// The written form: `kind`, the kind's texts, `planned` only when true.
Json serialize_unit_ref(const UnitRef& unit);

// The compact identity text: the written members in the order kind, texts,
// planned, as JSON without white space. Never read back.
std::string serialize_unit_ref_kind_tagged(const UnitRef& unit);

// The text key: "file:{}", "section:{}#{}", "symbol:{}", ... (no `planned`,
// nothing escaped).
std::string format_unit_ref(const UnitRef& unit);

// The diagnostic text, as in `File { path: "src/lib.rs", planned: false }`.
std::string describe_unit_ref(const UnitRef& unit);

}  // namespace brackwell
