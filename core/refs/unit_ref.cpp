/*
 * Converts unit references between documents and text. Reading holds the value, then tries a plain
 * path text, the tagged form and the wrapped form in turn, stopping at the first that fits. The
 * two keyed forms are parsed into small per-shape records, and the functors and factories below
 * turn those into a UnitRef. Going out, one unit can become a JSON object, a compact identity
 * text, a lookup key or a diagnostic text. In both directions `kind` decides which text members
 * count, so a new kind has to be added to the tagged table and to each switch here.
 */
#include "core/refs/unit_ref.h"

#include "core/support/record_reader.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// ---- The tagged form: six variants, their texts and `planned` --------------

struct PathUnit {
  std::string path;
  bool planned = false;
};
struct SectionUnit {
  std::string file;
  std::string anchor;
  bool planned = false;
};
struct IdUnit {
  std::string id;
  bool planned = false;
};

// Builds the unit from whichever record shape was read. `Kind` is a template argument because the
// shapes are shared: files and directories both arrive as a PathUnit, and symbols, crates and
// modules as an IdUnit, so the record alone cannot tell them apart.
template <UnitKind Kind>
struct MakeUnit {
  UnitRef operator()(PathUnit&& u) const {
    UnitRef out;
    out.kind = Kind;
    out.path = std::move(u.path);
    out.planned = u.planned;
    return out;
  }
  // Only one kind has this shape, so the overload does not consult `Kind`; the factory sets it.
  UnitRef operator()(SectionUnit&& u) const {
    return UnitRef::of_section(std::move(u.file), std::move(u.anchor), u.planned);
  }
  UnitRef operator()(IdUnit&& u) const {
    UnitRef out;
    out.kind = Kind;
    out.id = std::move(u.id);
    out.planned = u.planned;
    return out;
  }
};

Record<PathUnit> path_unit(std::string name) {
  return Record<PathUnit>(std::move(name))
      .required("path", &PathUnit::path)
      .defaulted("planned", &PathUnit::planned);
}

Record<IdUnit> id_unit(std::string name) {
  return Record<IdUnit>(std::move(name))
      .required("id", &IdUnit::id)
      .defaulted("planned", &IdUnit::planned);
}

// Built on the first call and shared afterwards. The variants stand in UnitKind's declared order
// because a tag may also be a number naming a position; keep both lists in step when adding or
// moving one.
const Tagged<UnitRef>& tagged_unit() {
  static const Tagged<UnitRef> tagged =
      Tagged<UnitRef>("Tagged")
          .variant("file", path_unit("File"), MakeUnit<UnitKind::File>())
          .variant("section",
                   Record<SectionUnit>("Section")
                       .required("file", &SectionUnit::file)
                       .required("anchor", &SectionUnit::anchor)
                       .defaulted("planned", &SectionUnit::planned),
                   MakeUnit<UnitKind::Section>())
          .variant("symbol", id_unit("Symbol"), MakeUnit<UnitKind::Symbol>())
          .variant("directory", path_unit("Directory"), MakeUnit<UnitKind::Directory>())
          .variant("crate", id_unit("Crate"), MakeUnit<UnitKind::Crate>())
          .variant("module", id_unit("Module"), MakeUnit<UnitKind::Module>());
  return tagged;
}

// ---- The wrapped form: any form under `unit`, other keys ignored -----------

struct WrappedUnit {
  UnitRef unit;
};

// The member is read by read_unit_ref itself, so wrappers may nest: `{unit: {unit: "a.rs"}}` ends
// as the file unit `a.rs`. Other keys beside `unit` do not stop a match.
const Record<WrappedUnit>& wrapped_unit() {
  static const Record<WrappedUnit> record = Record<WrappedUnit>("Wrapped")
                                                .expecting("struct variant Repr::Wrapped")
                                                .required("unit", &WrappedUnit::unit, read_unit_ref)
                                                .ignore_unknown_keys()
                                                .without_list_form();
  return record;
}

// A JSON string with `"`, `\` and control characters escaped.
void append_json_string(std::string& out, std::string_view text) {
  // With `replace`, bytes that are not valid UTF-8 become the replacement character; the library's
  // default handler would throw instead. The indent of -1 keeps the text on one line.
  out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Ends with a comma and a space because describe_unit_ref puts `planned` after the last text.
void append_described_text(std::string& out, std::string_view name, std::string_view text) {
  out += name;
  out += ": \"";
  out += escape_quoted(text);
  out += "\", ";
}

}  // namespace

// Goes through the same functor as the reader, so a unit made in code and one read from a document
// are filled in alike.
UnitRef UnitRef::of_file(std::string path, bool planned) {
  return MakeUnit<UnitKind::File>()(PathUnit{std::move(path), planned});
}
UnitRef UnitRef::of_section(std::string file, std::string anchor, bool planned) {
  UnitRef out;
  out.kind = UnitKind::Section;
  out.file = std::move(file);
  out.anchor = std::move(anchor);
  out.planned = planned;
  return out;
}
UnitRef UnitRef::of_symbol(std::string id, bool planned) {
  return MakeUnit<UnitKind::Symbol>()(IdUnit{std::move(id), planned});
}
UnitRef UnitRef::of_directory(std::string path, bool planned) {
  return MakeUnit<UnitKind::Directory>()(PathUnit{std::move(path), planned});
}
UnitRef UnitRef::of_crate(std::string id, bool planned) {
  return MakeUnit<UnitKind::Crate>()(IdUnit{std::move(id), planned});
}
UnitRef UnitRef::of_module(std::string id, bool planned) {
  return MakeUnit<UnitKind::Module>()(IdUnit{std::move(id), planned});
}

// Compares only the texts that belong to the kind. A leftover `id` on a file unit, for instance,
// does not make it differ from another with the same path.
bool UnitRef::operator==(const UnitRef& other) const {
  if (kind != other.kind || planned != other.planned) return false;
  switch (kind) {
    case UnitKind::File:
    case UnitKind::Directory:
      return path == other.path;
    case UnitKind::Section:
      return file == other.file && anchor == other.anchor;
    case UnitKind::Symbol:
    case UnitKind::Crate:
    case UnitKind::Module:
      return id == other.id;
  }
  // Reached only if `kind` holds a value outside the enumeration; such units compare unequal, even
  // to themselves.
  return false;
}

bool compare_unit_refs(const UnitRef& a, const UnitRef& b) {
  return a == b;
}

std::string_view unit_kind_name(UnitKind kind) {
  switch (kind) {
    case UnitKind::File:
      return "file";
    case UnitKind::Section:
      return "section";
    case UnitKind::Symbol:
      return "symbol";
    case UnitKind::Directory:
      return "directory";
    case UnitKind::Crate:
      return "crate";
    case UnitKind::Module:
      return "module";
  }
  return "file";
}

std::string_view unit_variant_name(UnitKind kind) {
  switch (kind) {
    case UnitKind::File:
      return "File";
    case UnitKind::Section:
      return "Section";
    case UnitKind::Symbol:
      return "Symbol";
    case UnitKind::Directory:
      return "Directory";
    case UnitKind::Crate:
      return "Crate";
    case UnitKind::Module:
      return "Module";
  }
  return "File";
}

ReadStatus read_unit_ref(ValueReader& r, UnitRef& out) {
  // More than one form may be tried on the same value, so it is held for the whole attempt.
  return read_held(r, [&](HeldReader& held) -> ReadStatus {
    // A text decides alone: a blank one is refused with its own message and
    // no other form is tried.
    if (held.holds_text()) {
      std::string path;
      if (auto s = held.read_text(path); !s) return s;
      // This message reaches the caller only when the text is the outermost value. For `{unit:
      // ""}` the inner refusal is dropped by the wrapped attempt, and the general message below is
      // returned.
      if (is_blank(path)) return ReadStatus::fail("unit path must not be empty");
      out = UnitRef::of_file(std::move(path));
      return {};
    }
    // A failed attempt is not reported: `{kind: "file"}` without a path fails here, then fails as
    // a wrapper for want of `unit`, and ends with the general message.
    if (tagged_unit()(held, out)) return {};
    // Read into a local first, so the wrapped attempt touches `out` only once it has succeeded.
    WrappedUnit wrapped;
    if (wrapped_unit()(held, wrapped)) {
      out = std::move(wrapped.unit);
      return {};
    }
    return no_variant_matched("Repr");
  });
}

Json serialize_unit_ref(const UnitRef& unit) {
  Json out = Json::object();
  out["kind"] = unit_kind_name(unit.kind);
  switch (unit.kind) {
    case UnitKind::File:
    case UnitKind::Directory:
      out["path"] = unit.path;
      break;
    case UnitKind::Section:
      out["file"] = unit.file;
      out["anchor"] = unit.anchor;
      break;
    case UnitKind::Symbol:
    case UnitKind::Crate:
    case UnitKind::Module:
      out["id"] = unit.id;
      break;
  }
  // Leaving out a false value loses nothing, since the tagged reader defaults `planned` to false.
  if (unit.planned) out["planned"] = true;
  return out;
}

// Assembled by hand so that the member order is fixed here and does not depend on how a Json
// object orders its keys. A planned section gives
// `{"kind":"section","file":"a.md","anchor":"x","planned":true}`.
std::string serialize_unit_ref_kind_tagged(const UnitRef& unit) {
  std::string out = "{\"kind\":\"";
  out += unit_kind_name(unit.kind);
  out += '"';
  // Can open with a comma unconditionally because `kind` has already been written.
  auto member = [&](std::string_view key, std::string_view text) {
    out += ",\"";
    out += key;
    out += "\":";
    append_json_string(out, text);
  };
  switch (unit.kind) {
    case UnitKind::File:
    case UnitKind::Directory:
      member("path", unit.path);
      break;
    case UnitKind::Section:
      member("file", unit.file);
      member("anchor", unit.anchor);
      break;
    case UnitKind::Symbol:
    case UnitKind::Crate:
    case UnitKind::Module:
      member("id", unit.id);
      break;
  }
  if (unit.planned) out += ",\"planned\":true";
  out += '}';
  return out;
}

// Since `planned` is left out, a planned unit and an existing one with the same texts share a key.
// The report's unit list relies on such keys to skip declared units that already have a resolved
// row.
std::string format_unit_ref(const UnitRef& unit) {
  std::string out(unit_kind_name(unit.kind));
  out += ':';
  switch (unit.kind) {
    case UnitKind::File:
    case UnitKind::Directory:
      out += unit.path;
      break;
    case UnitKind::Section:
      out += unit.file;
      out += '#';
      out += unit.anchor;
      break;
    case UnitKind::Symbol:
    case UnitKind::Crate:
    case UnitKind::Module:
      out += unit.id;
      break;
  }
  return out;
}

std::string describe_unit_ref(const UnitRef& unit) {
  std::string out(unit_variant_name(unit.kind));
  out += " { ";
  switch (unit.kind) {
    case UnitKind::File:
    case UnitKind::Directory:
      append_described_text(out, "path", unit.path);
      break;
    case UnitKind::Section:
      append_described_text(out, "file", unit.file);
      append_described_text(out, "anchor", unit.anchor);
      break;
    case UnitKind::Symbol:
    case UnitKind::Crate:
    case UnitKind::Module:
      append_described_text(out, "id", unit.id);
      break;
  }
  // Both values are spelled out here, unlike in the written forms, and the closing brace comes
  // with them.
  out += unit.planned ? "planned: true }" : "planned: false }";
  return out;
}

}  // namespace brackwell
