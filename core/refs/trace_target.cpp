/*
 * Reads and writes trace targets, a variant with a separate struct for each kind. On reading, the
 * tag chooses a record for one struct and MakeTarget wraps the result; on writing, the kind's name
 * goes out first and a visitor adds the members of the struct held. The tags in the table and the
 * words from trace_target_kind_name must agree for written text to be readable.
 */
#include "core/refs/trace_target.h"

#include "core/support/record_reader.h"

namespace brackwell {
namespace {

const Enumeration<InterfaceRole>& role_words() {
  static const Enumeration<InterfaceRole> words{{"producer", InterfaceRole::Producer},
                                                {"consumer", InterfaceRole::Consumer}};
  return words;
}

// One template serves all the variants: the type of the record just read selects the alternative
// in TraceTarget, so no kind has to be stamped separately.
struct MakeTarget {
  template <class V>
  TraceTarget operator()(V&& v) const {
    return TraceTarget{std::forward<V>(v)};
  }
};

// The key selector has two shapes. For a test it is read straight into the member, while for
// documentation it is a nested content selector with a kind of its own. An interface may omit unit
// and corpus, but a unit target must name its unit.
const Tagged<TraceTarget>& trace_target() {
  static const Tagged<TraceTarget> tagged =
      Tagged<TraceTarget>("TraceTarget")
          .variant("unit",
                   Record<UnitTarget>("Unit")
                       .required("spec", &UnitTarget::spec)
                       .required("unit", &UnitTarget::unit, read_unit_ref),
                   MakeTarget())
          .variant("test", Record<TestTarget>("Test").required("selector", &TestTarget::selector),
                   MakeTarget())
          .variant("invariant",
                   Record<InvariantTarget>("Invariant")
                       .required("obligation", &InvariantTarget::obligation),
                   MakeTarget())
          .variant("documentation",
                   Record<DocumentationTarget>("Documentation")
                       .required("selector", &DocumentationTarget::selector, read_content_selector),
                   MakeTarget())
          .variant("interface",
                   Record<InterfaceTarget>("Interface")
                       .required("role", &InterfaceTarget::role, role_words())
                       .required("spec", &InterfaceTarget::spec)
                       .optional("unit", &InterfaceTarget::unit, read_unit_ref)
                       .optional("corpus", &InterfaceTarget::corpus),
                   MakeTarget());
  return tagged;
}

}  // namespace

std::string_view interface_role_name(InterfaceRole role) {
  return role_words().name(role);
}

std::string_view trace_target_kind_name(TraceTargetKind kind) {
  switch (kind) {
    case TraceTargetKind::Unit:
      return "unit";
    case TraceTargetKind::Test:
      return "test";
    case TraceTargetKind::Invariant:
      return "invariant";
    case TraceTargetKind::Documentation:
      return "documentation";
    case TraceTargetKind::Interface:
      return "interface";
  }
  // Reached only for a value outside the declared kinds.
  return "unit";
}

ReadStatus read_trace_target(ValueReader& r, TraceTarget& out) {
  return trace_target()(r, out);
}

Json write_trace_target(const TraceTarget& target) {
  Json out = Json::object();
  out["kind"] = trace_target_kind_name(target.kind());
  // Has one overload per target struct and no catch-all, so a new alternative without an overload
  // fails to compile instead of being written with its kind alone.
  struct Members {
    // A reference to the object being built, which is why the const call operators can still add
    // keys to it.
    Json& out;
    void operator()(const UnitTarget& t) const {
      out["spec"] = t.spec;
      out["unit"] = serialize_unit_ref(t.unit);
    }
    void operator()(const TestTarget& t) const { out["selector"] = t.selector; }
    void operator()(const InvariantTarget& t) const { out["obligation"] = t.obligation; }
    void operator()(const DocumentationTarget& t) const {
      out["selector"] = write_content_selector(t.selector);
    }
    void operator()(const InterfaceTarget& t) const {
      out["role"] = interface_role_name(t.role);
      out["spec"] = t.spec;
      // Unset optionals add no key, matching the members the table declares optional.
      if (t.unit) out["unit"] = serialize_unit_ref(*t.unit);
      if (t.corpus) out["corpus"] = *t.corpus;
    }
  };
  std::visit(Members{out}, target.value);
  return out;
}

}  // namespace brackwell
