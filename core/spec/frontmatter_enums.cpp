/*
 * Reads the status, risk and implementation words of a spec and writes them back, with one table
 * for each enumeration serving both directions, so that reading and naming cannot drift apart.
 * Each table is a local static built on first use, which the language makes safe between threads
 * and usable from other static initialisers.
 */
#include "core/spec/frontmatter_enums.h"

namespace brackwell {

const Enumeration<Status>& status_words() {
  static const Enumeration<Status> words{{"draft", Status::Draft},
                                         {"approved", Status::Approved},
                                         {"superseded", Status::Superseded},
                                         {"retired", Status::Retired}};
  return words;
}

const Enumeration<Risk>& risk_words() {
  static const Enumeration<Risk> words{{"low", Risk::Low},
                                       {"medium", Risk::Medium},
                                       {"high", Risk::High},
                                       {"critical", Risk::Critical}};
  return words;
}

const Enumeration<Implementation>& implementation_words() {
  // "n-a" has to stand before "n/a": both read as NotApplicable, and the first spelling is the one
  // written, so swapping them would change what is written.
  static const Enumeration<Implementation> words{
      {"pending", Implementation::Pending},   {"in-progress", Implementation::InProgress},
      {"complete", Implementation::Complete}, {"n-a", Implementation::NotApplicable},
      {"n/a", Implementation::NotApplicable}, {"deferred", Implementation::Deferred}};
  return words;
}

ReadStatus read_value(ValueReader& r, Status& out) {
  return status_words()(r, out);
}
ReadStatus read_value(ValueReader& r, Risk& out) {
  return risk_words()(r, out);
}
ReadStatus read_value(ValueReader& r, Implementation& out) {
  return implementation_words()(r, out);
}

std::string_view name_of(Status value) {
  return status_words().name(value);
}
std::string_view name_of(Risk value) {
  return risk_words().name(value);
}
std::string_view name_of(Implementation value) {
  return implementation_words().name(value);
}

}  // namespace brackwell
