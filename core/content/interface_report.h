#pragma once
// The answer of `interface verify`: one check per declared interface
// reference with its outcome and its pinned sections, the counts of each
// outcome, and its JSON and text forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_value.h"

namespace brackwell {

// Declared order. The first two pass.
enum class InterfaceOutcome : uint8_t { Current, SectionsCurrent, Stale, Missing, Unverified };
enum class SectionOutcome : uint8_t { Current, Stale, Missing };

std::string_view interface_outcome_name(InterfaceOutcome outcome);
std::string_view section_outcome_name(SectionOutcome outcome);

struct SectionCheck {
  std::string anchor;
  std::string digest;  // pinned
  std::optional<std::string> observed_digest;
  SectionOutcome outcome = SectionOutcome::Missing;
  bool operator==(const SectionCheck&) const = default;
};

struct InterfaceCheck {
  std::string declared_by;
  std::string corpus;
  std::string spec;
  std::string digest;  // pinned
  std::optional<std::string> observed_digest;
  InterfaceOutcome outcome = InterfaceOutcome::Unverified;
  std::vector<SectionCheck> sections;  // in the reference's order; none when not read
  bool operator==(const InterfaceCheck&) const = default;
};

struct InterfaceSummary {
  uint64_t current = 0;
  uint64_t sections_current = 0;
  uint64_t stale = 0;
  uint64_t missing = 0;
  uint64_t unverified = 0;
  bool operator==(const InterfaceSummary&) const = default;
};

struct InterfaceReport {
  std::vector<InterfaceCheck> references;  // by declaring spec, corpus, cited spec
  InterfaceSummary summary;
};

void count_interface_outcome(InterfaceSummary& summary, InterfaceOutcome outcome);
// Any reference stale, missing or unverified.
bool interface_report_fails(const InterfaceReport& report);

Json write_section_check(const SectionCheck& section);
Json write_interface_check(const InterfaceCheck& check);
Json write_interface_summary(const InterfaceSummary& summary);
// {references, summary}; `observedDigest` and an empty `sections` left out.
Json write_interface_report(const InterfaceReport& report);

// The lines of the text answer: every check that is not current with its
// detail and sections, then the summary line.
std::vector<std::string> render_interface_report(const InterfaceReport& report);

}  // namespace brackwell
