/*
 * Builds the readers of the example records from declarative tables and applies them to a
 * ValueReader. Each table is a function-local static, built on first use and shared by later
 * reads. The read functions at the end are the entry points, and tables also name them as readers
 * of nested members: a trace declaration reads its target, which may read a content selector,
 * which may read a unit reference. read_unit_ref is the one that tries several forms in turn; the
 * others apply a single table.
 */
#include "tests/support/example_records.h"

#include "core/support/text.h"

namespace brackwell::example {
namespace {

// ---- Violation: a record that skips unknown keys --------------------------

const Enumeration<Severity>& severity_words() {
  static const Enumeration<Severity> words{
      {"error", Severity::Error}, {"warning", Severity::Warning}, {"info", Severity::Info}};
  return words;
}

// A violation's path is optional and its owners are defaulted, so a record with just code,
// severity and message is complete.
const Record<Violation>& violation_record() {
  static const Record<Violation> record =
      Record<Violation>("Violation")
          .required("code", &Violation::code)
          .required("severity", &Violation::severity, severity_words())
          .required("message", &Violation::message)
          .optional("path", &Violation::path)
          .defaulted("owners", &Violation::owners)
          .ignore_unknown_keys();
  return record;
}

// ---- Unit reference: a tagged form inside an untagged one -----------------

struct PathUnit {
  // This struct and the two after it hold the keys of one written form until MakeUnit turns them
  // into a UnitRef. An absent "planned" leaves the false given here.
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

// The payload type picks the overload, but it cannot tell a file from a directory, or a symbol
// from a crate or a module, since those share a struct. The kind therefore comes in as a template
// argument, fixed where the variant is declared.
template <UnitKind Kind>
struct MakeUnit {
  // The initializers go by position: kind, path, file, anchor, id, planned. A section with file
  // "a.md" and anchor "x" fills the third and fourth places and leaves path and id empty. Swapping
  // two texts would still compile, so the three overloads must keep to the same order.
  UnitRef operator()(PathUnit&& u) const {
    return UnitRef{Kind, std::move(u.path), {}, {}, {}, u.planned};
  }
  UnitRef operator()(SectionUnit&& u) const {
    return UnitRef{Kind, {}, std::move(u.file), std::move(u.anchor), {}, u.planned};
  }
  UnitRef operator()(IdUnit&& u) const {
    return UnitRef{Kind, {}, {}, {}, std::move(u.id), u.planned};
  }
};

// The name is a parameter because the file and directory variants share these keys but have record
// names of their own.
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

// The tag of each variant and the kind given to its MakeUnit must agree; the compiler does not
// check the pair, and a mismatch would read well and yield the wrong kind.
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

// The outer form, with a whole unit reference under the key "unit".
struct WrappedUnit {
  UnitRef unit;
};

const Record<WrappedUnit>& wrapped_unit() {
  // read_unit_ref is only named here, not called, so building the table does not recurse. While
  // reading it does: the inner value may again be a text, a tagged form or another wrapper.
  static const Record<WrappedUnit> record = Record<WrappedUnit>("Wrapped")
                                                .expecting("struct variant Repr::Wrapped")
                                                .required("unit", &WrappedUnit::unit, read_unit_ref)
                                                .ignore_unknown_keys()
                                                .without_list_form();
  return record;
}

// ---- Content selector: nine variants sharing two trailing members ---------

const Enumeration<Projection>& projection_words() {
  static const Enumeration<Projection> words{{"full", Projection::Full},
                                             {"declaration", Projection::Declaration},
                                             {"signature", Projection::Signature},
                                             {"documentation", Projection::Documentation},
                                             {"body", Projection::Body}};
  return words;
}

// Works for any S that has members named projection and required. It takes the record with its own
// keys already declared, so the shared two come last in every variant.
template <class S>
Record<S> with_trailing(Record<S> record) {
  return record.optional("projection", &S::projection, projection_words())
      .defaulted("required", &S::required);
}

// Kind is the number stored in the ContentSelector to name its variant. Five variants carry a
// PathSelector, numbers 2, 4, 6, 7 and 8, so the payload type alone would not tell an obligation
// from a file.
template <size_t Kind>
struct MakeSelector {
  template <class S>
  ContentSelector operator()(S&& s) const {
    return ContentSelector{Kind, std::forward<S>(s)};
  }
};

// The key differs by variant, "path" for a file and "id" for a symbol, but the value lands in
// PathSelector::text each time. Code that reads the text has to look at the kind to know what it
// names.
Record<PathSelector> text_selector(std::string name, std::string key) {
  return with_trailing(Record<PathSelector>(std::move(name)).required(key, &PathSelector::text));
}

// The MakeSelector numbers run from 0 to 8 in the order of the variants. A variant put in the
// middle must not shift the numbers of the others unless the code that tests them changes too.
const Tagged<ContentSelector>& content_selector() {
  static const Tagged<ContentSelector> tagged =
      Tagged<ContentSelector>("ContentSelector")
          .variant(
              "spec",
              with_trailing(Record<SpecSelector>("Spec").required("spec", &SpecSelector::spec)),
              MakeSelector<0>())
          .variant("spec-section",
                   with_trailing(Record<SpecSectionSelector>("SpecSection")
                                     .required("spec", &SpecSectionSelector::spec)
                                     .required("anchor", &SpecSectionSelector::anchor)),
                   MakeSelector<1>())
          .variant("obligation", text_selector("Obligation", "obligation"), MakeSelector<2>())
          .variant("owned-unit",
                   with_trailing(Record<OwnedUnitSelector>("OwnedUnit")
                                     .required("spec", &OwnedUnitSelector::spec)
                                     .required("unit", &OwnedUnitSelector::unit, read_unit_ref)),
                   MakeSelector<3>())
          .variant("file", text_selector("File", "path"), MakeSelector<4>())
          .variant("directory-member",
                   with_trailing(Record<DirectoryMemberSelector>("DirectoryMember")
                                     .required("directory", &DirectoryMemberSelector::directory)
                                     .required("member", &DirectoryMemberSelector::member)),
                   MakeSelector<5>())
          .variant("symbol", text_selector("Symbol", "id"), MakeSelector<6>())
          .variant("module", text_selector("Module", "id"), MakeSelector<7>())
          .variant("test", text_selector("Test", "id"), MakeSelector<8>());
  return tagged;
}

// ---- Trace target ----------------------------------------------------------

const Enumeration<InterfaceRole>& role_words() {
  static const Enumeration<InterfaceRole> words{{"producer", InterfaceRole::Producer},
                                                {"consumer", InterfaceRole::Consumer}};
  return words;
}

// No maker is passed here: each variant has a payload type of its own, so the type is enough to
// tell the targets apart.
const Tagged<TraceTarget>& trace_target() {
  static const Tagged<TraceTarget> tagged =
      Tagged<TraceTarget>("TraceTarget")
          .variant("unit", Record<UnitTarget>("Unit")
                               .required("spec", &UnitTarget::spec)
                               .required("unit", &UnitTarget::unit, read_unit_ref))
          .variant("test", Record<TestTarget>("Test").required("selector", &TestTarget::selector))
          .variant("invariant", Record<InvariantTarget>("Invariant")
                                    .required("obligation", &InvariantTarget::obligation))
          .variant("documentation",
                   Record<DocumentationTarget>("Documentation")
                       .required("selector", &DocumentationTarget::selector, read_content_selector))
          .variant("interface", Record<InterfaceTarget>("Interface")
                                    .required("role", &InterfaceTarget::role, role_words())
                                    .required("spec", &InterfaceTarget::spec)
                                    .optional("unit", &InterfaceTarget::unit, read_unit_ref)
                                    .optional("corpus", &InterfaceTarget::corpus));
  return tagged;
}

// Unlike the violation table, this one does not ask for unknown keys to be ignored.
const Record<TraceDeclaration>& trace_declaration() {
  static const Record<TraceDeclaration> record =
      Record<TraceDeclaration>("TraceDeclaration")
          .required("id", &TraceDeclaration::id)
          .required("obligation", &TraceDeclaration::obligation)
          .required("target", &TraceDeclaration::target, read_trace_target)
          .defaulted("withdrawn", &TraceDeclaration::withdrawn);
  return record;
}

}  // namespace

ReadStatus read_violation(ValueReader& r, Violation& out) {
  return violation_record()(r, out);
}

ReadStatus read_unit_ref(ValueReader& r, UnitRef& out) {
  // The value is held because up to three forms are tried on it, one after the other. "src/a.cpp"
  // is settled by the text branch; a mapping fails there and goes on to the tagged form, then to
  // the wrapper.
  return read_held(r, [&](ValueReader& held) -> ReadStatus {
    // A text decides on its own: a blank one is refused with its own message.
    std::string path;
    if (held.read_text(path)) {
      if (is_blank(path)) return ReadStatus::fail("unit path must not be empty");
      // A bare text always means a file that is not planned; saying otherwise takes the tagged
      // form.
      out = UnitRef{UnitKind::File, std::move(path), {}, {}, {}, false};
      return {};
    }
    // The tagged form goes first, so a value that fits both forms is taken as tagged. Its error is
    // dropped on failure, because the wrapper may still match.
    if (tagged_unit()(held, out)) return {};
    // The wrapper is read into a local, and out receives the unit only once the whole wrapper has
    // been read.
    WrappedUnit wrapped;
    if (wrapped_unit()(held, wrapped)) {
      out = std::move(wrapped.unit);
      return {};
    }
    // By now each form has failed for a reason of its own, so one general message stands for them
    // all.
    return no_variant_matched("Repr");
  });
}

ReadStatus read_content_selector(ValueReader& r, ContentSelector& out) {
  return content_selector()(r, out);
}

ReadStatus read_trace_target(ValueReader& r, TraceTarget& out) {
  return trace_target()(r, out);
}

ReadStatus read_trace_declaration(ValueReader& r, TraceDeclaration& out) {
  return trace_declaration()(r, out);
}

}  // namespace brackwell::example
