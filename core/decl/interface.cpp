/*
 * Turns interface references, pinned sections and intents from parsed values into structs and back
 * into JSON, and tests the text forms of digests, corpus names and dates. Each read_value overload
 * hands its reader to a record description that ties keys to struct fields. The serializers spell
 * the same keys by hand, so a renamed key has to change in both places. The readers call none of
 * the format tests, which are left to the caller.
 */
#include "core/decl/interface.h"

#include "core/support/json_members.h"

namespace brackwell {
namespace {

// Built on the first call and shared from then on, so the table does not depend on the order in
// which globals are initialized.
const Record<PinnedSection>& pinned_section_record() {
  static const Record<PinnedSection> record = Record<PinnedSection>("PinnedSection")
                                                  .required("anchor", &PinnedSection::anchor)
                                                  .required("digest", &PinnedSection::digest);
  return record;
}

const Record<InterfaceReference>& interface_reference_record() {
  static const Record<InterfaceReference> record =
      Record<InterfaceReference>("InterfaceReference")
          .required("corpus", &InterfaceReference::corpus)
          .required("spec", &InterfaceReference::spec)
          .required("digest", &InterfaceReference::digest)
          .defaulted("sections", &InterfaceReference::sections)
          .required("obtained", &InterfaceReference::obtained)
          .optional("rationale", &InterfaceReference::rationale);
  return record;
}

// Takes the key `non_goals` where intent_record takes `nonGoals`, so neither description can stand
// in for the other.
const Record<IntentDeclaration>& intent_declaration_record() {
  static const Record<IntentDeclaration> record =
      Record<IntentDeclaration>("IntentDeclaration")
          .required("goal", &IntentDeclaration::goal)
          .defaulted("non_goals", &IntentDeclaration::non_goals);
  return record;
}

const Record<Intent>& intent_record() {
  static const Record<Intent> record = Record<Intent>("Intent")
                                           .required("goal", &Intent::goal)
                                           .defaulted("nonGoals", &Intent::non_goals);
  return record;
}

// Refuses A to F, so a digest has one spelling and can be compared as plain text.
bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool is_interface_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Intent to_intent(const IntentDeclaration& declared) {
  return Intent{declared.goal, declared.non_goals};
}

ReadStatus read_value(ValueReader& r, PinnedSection& out) {
  return pinned_section_record()(r, out);
}
ReadStatus read_value(ValueReader& r, InterfaceReference& out) {
  return interface_reference_record()(r, out);
}
ReadStatus read_value(ValueReader& r, IntentDeclaration& out) {
  return intent_declaration_record()(r, out);
}
ReadStatus read_value(ValueReader& r, Intent& out) {
  return intent_record()(r, out);
}

Json serialize_pinned_section(const PinnedSection& s) {
  return Json{{"anchor", s.anchor}, {"digest", s.digest}};
}

Json serialize_interface_reference(const InterfaceReference& ref) {
  Json out = Json::object();
  out["corpus"] = ref.corpus;
  out["spec"] = ref.spec;
  out["digest"] = ref.digest;
  // An empty list leaves the key out, which the reader accepts because `sections` is defaulted
  // there.
  if (!ref.sections.empty()) {
    Json sections = Json::array();
    for (const PinnedSection& s : ref.sections) sections.push_back(serialize_pinned_section(s));
    out["sections"] = std::move(sections);
  }
  out["obtained"] = ref.obtained;
  put_optional(out, "rationale", ref.rationale);
  return out;
}

Json serialize_intent(const Intent& intent) {
  Json out = Json::object();
  out["goal"] = intent.goal;
  put_list(out, "nonGoals", intent.non_goals);
  return out;
}

bool is_sha256_digest(std::string_view text) {
  constexpr std::string_view kPrefix = "sha256:";
  // The whole text must be 7 + 64 = 71 characters, so the loop below checks exactly 64.
  if (text.size() != kPrefix.size() + 64 || !text.starts_with(kPrefix)) return false;
  for (char c : text.substr(kPrefix.size()))
    if (!is_lower_hex(c)) return false;
  return true;
}

bool is_valid_corpus_name(std::string_view text) {
  // Has to come first, since text[0] below needs a character. A single one, such as `a`, passes
  // with nothing left for the loop.
  if (text.empty()) return false;
  auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || is_interface_digit(c); };
  if (!lower_or_digit(text[0])) return false;
  for (char c : text.substr(1))
    if (!lower_or_digit(c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

bool is_iso_date(std::string_view text) {
  if (text.size() != 10) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Positions count from 0, so 0000-99-99 passes with its dashes at 4 and 7.
    bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : !is_interface_digit(text[i])) return false;
  }
  return true;
}

}  // namespace brackwell
