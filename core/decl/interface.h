#pragma once
// Pins on specs of other corpora (interface references with their pinned
// sections) and the spec's declared intent, with the value-format tests that
// the compiler applies to the pins.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_write.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct PinnedSection {
  std::string anchor;
  std::string digest;
  bool operator==(const PinnedSection&) const = default;
};

struct InterfaceReference {
  std::string corpus;
  std::string spec;
  std::string digest;
  std::vector<PinnedSection> sections;
  std::string obtained;
  std::optional<std::string> rationale;
  bool operator==(const InterfaceReference&) const = default;
};

// The frontmatter's `intent` (keys `goal`, `non_goals`).
struct IntentDeclaration {
  std::string goal;
  std::vector<std::string> non_goals;
  bool operator==(const IntentDeclaration&) const = default;
};

// The registry's `intent` (keys `goal`, `nonGoals`): the same values.
struct Intent {
  std::string goal;
  std::vector<std::string> non_goals;
  bool operator==(const Intent&) const = default;
};

Intent to_intent(const IntentDeclaration& declared);

ReadStatus read_value(ValueReader& r, PinnedSection& out);
ReadStatus read_value(ValueReader& r, InterfaceReference& out);
ReadStatus read_value(ValueReader& r, IntentDeclaration& out);
ReadStatus read_value(ValueReader& r, Intent& out);

Json serialize_pinned_section(const PinnedSection& section);
Json serialize_interface_reference(const InterfaceReference& reference);
Json serialize_intent(const Intent& intent);

// ^sha256:[0-9a-f]{64}$
bool is_sha256_digest(std::string_view text);
// ^[a-z0-9][a-z0-9._-]*$
bool is_valid_corpus_name(std::string_view text);
// ^[0-9]{4}-[0-9]{2}-[0-9]{2}$, no calendar check
bool is_iso_date(std::string_view text);

}  // namespace brackwell
