#pragma once
// The frontmatter's own enumerations: a spec's status, risk and
// implementation state. Each is written as its first spelling.

#include <cstdint>
#include <string_view>

#include "core/support/record_reader.h"

namespace brackwell {

enum class Status : uint8_t { Draft, Approved, Superseded, Retired };
enum class Risk : uint8_t { Low, Medium, High, Critical };
// "n/a" reads as NotApplicable, which is written "n-a".
enum class Implementation : uint8_t { Pending, InProgress, Complete, NotApplicable, Deferred };

const Enumeration<Status>& status_words();
const Enumeration<Risk>& risk_words();
const Enumeration<Implementation>& implementation_words();

ReadStatus read_value(ValueReader& r, Status& out);
ReadStatus read_value(ValueReader& r, Risk& out);
ReadStatus read_value(ValueReader& r, Implementation& out);

std::string_view name_of(Status value);
std::string_view name_of(Risk value);
std::string_view name_of(Implementation value);

}  // namespace brackwell
