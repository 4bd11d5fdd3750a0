/*
 * Builds violations in code, reads them through a table made on first use, and writes a list of
 * them by handing each one to violation_to_json.
 */
#include "core/records/violation_json.h"

namespace brackwell {
namespace {

const Record<Violation>& violation_record() {
  static const Record<Violation> record = Record<Violation>("Violation")
                                              .required("code", &Violation::code)
                                              .required("severity", &Violation::severity)
                                              .required("message", &Violation::message)
                                              .optional("path", &Violation::path)
                                              .defaulted("owners", &Violation::owners)
                                              .ignore_unknown_keys();
  return record;
}

}  // namespace

// The code is copied into a string of its own, so the caller's view need not outlive the call, and
// the message is moved. The braces fill the members by position, so this line depends on their
// order in Violation.
Violation new_violation(std::string_view code, Severity severity, std::string message) {
  return Violation{std::string(code), severity, std::move(message), std::nullopt, {}};
}

ReadStatus read_value(ValueReader& r, Violation& out) {
  return violation_record()(r, out);
}

Json violation_list_to_json(const std::vector<Violation>& violations) {
  // Starts as an array so that no violations gives [] and not null; the order of the input is
  // kept.
  Json list = Json::array();
  for (const Violation& v : violations) list.push_back(violation_to_json(v));
  return list;
}

}  // namespace brackwell
