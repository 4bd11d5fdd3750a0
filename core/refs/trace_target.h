#pragma once
// What a trace declaration points at: a unit claimed by a spec, a test named
// in free text, an invariant obligation, documentation chosen by a content
// selector, or an interface that a spec produces or consumes.
//
// A map tagged `kind` (or a list whose first element is the kind); the kind
// is always a word. Reading judges shape only: an interface target that
// names neither or both of `unit` and `corpus` is accepted here.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/refs/content_selector.h"
#include "core/refs/unit_ref.h"
#include "core/support/json_write.h"
#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

enum class InterfaceRole : uint8_t { Producer, Consumer };

std::string_view interface_role_name(InterfaceRole role);

struct UnitTarget {
  std::string spec;
  UnitRef unit;
  bool operator==(const UnitTarget&) const = default;
};
struct TestTarget {
  std::string selector;  // free text naming a test, not a content selector
  bool operator==(const TestTarget&) const = default;
};
struct InvariantTarget {
  std::string obligation;
  bool operator==(const InvariantTarget&) const = default;
};
struct DocumentationTarget {
  ContentSelector selector;
  bool operator==(const DocumentationTarget&) const = default;
};
struct InterfaceTarget {
  InterfaceRole role = InterfaceRole::Producer;
  std::string spec;
  std::optional<UnitRef> unit;        // the local form
  std::optional<std::string> corpus;  // the cross-corpus form
  bool operator==(const InterfaceTarget&) const = default;
};

// Declared order: the alternatives' index.
enum class TraceTargetKind : uint8_t { Unit, Test, Invariant, Documentation, Interface };

struct TraceTarget {
  std::variant<UnitTarget, TestTarget, InvariantTarget, DocumentationTarget, InterfaceTarget> value;

  TraceTargetKind kind() const { return static_cast<TraceTargetKind>(value.index()); }
  bool operator==(const TraceTarget&) const = default;
};

// "unit", "test", "invariant", "documentation", "interface".
std::string_view trace_target_kind_name(TraceTargetKind kind);

// The member reader for registry JSON text, frontmatter YAML values and held
// copies.
ReadStatus read_trace_target(ValueReader& r, TraceTarget& out);
inline ReadStatus read_value(ValueReader& r, TraceTarget& out) {
  return read_trace_target(r, out);
}

// The written form: `kind` and the kind's members; an interface target's
// `unit` and `corpus` only when present.
Json write_trace_target(const TraceTarget& target);

}  // namespace brackwell
