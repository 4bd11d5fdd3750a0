#pragma once
// A spec's trace declarations: an obligation implemented, tested, enforced,
// documented, produced or consumed by a target. Which relation pairs with
// which kind of target is the compiler's rule, not the reader's.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/refs/trace_target.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"

namespace brackwell {

enum class TraceRelationKind : uint8_t {
  ImplementedBy,
  TestedBy,
  EnforcedBy,
  DocumentedBy,
  ProducedBy,
  ConsumedBy,
};

struct TraceDeclaration {
  std::string id;
  std::string obligation;  // <spec-id>#<obligation-id>, unchecked
  TraceRelationKind relation = TraceRelationKind::ImplementedBy;
  TraceTarget target;
  bool withdrawn = false;
  bool operator==(const TraceDeclaration&) const = default;
};

const Enumeration<TraceRelationKind>& trace_relation_words();
std::string_view name_of(TraceRelationKind relation);

ReadStatus read_value(ValueReader& r, TraceRelationKind& out);
ReadStatus read_value(ValueReader& r, TraceDeclaration& out);

Json serialize_trace_declaration(const TraceDeclaration& declaration);

}  // namespace brackwell
