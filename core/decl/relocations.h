#pragma once
// A section that a spec's body took over from another spec. (Declared moves
// of repository paths are the unit-reference layer's MoveDeclaration.)

#include <optional>
#include <string>

#include "core/support/json_write.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct Relocation {
  std::string spec;               // the spec the section came from
  std::string from;               // its anchor there
  std::optional<std::string> to;  // the receiving anchor here; `from` when absent
  bool operator==(const Relocation&) const = default;
  const std::string& receiving_anchor() const { return to ? *to : from; }
};

ReadStatus read_value(ValueReader& r, Relocation& out);
Json serialize_relocation(const Relocation& relocation);

}  // namespace brackwell
