/*
 * Validates what one spec declares about itself: its references to specs in other corpora, and its
 * intent. The reference checks look at form and repetition only, with nothing looked up in the
 * other corpus. None of them ends the loop early, so one reference can collect several violations,
 * and all are appended to out with the path of the declaring spec.
 */
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/compile/declaration_checks.h"
#include "core/compile/spec_id_shape.h"
#include "core/compile/spec_violation.h"
#include "core/support/text.h"

namespace brackwell {

namespace {

bool all_ascii_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Explains a digest that has already failed is_sha256_digest, naming the first thing wrong with
// it: abc lacks an algorithm prefix, md5:abc has an unsupported one, and sha256:abc falls through
// to the last message because of its digits. It does no acceptance test itself, so calling it for
// a good digest would still yield a complaint.
std::string digest_message(std::string_view subject, std::string_view digest) {
  size_t colon = digest.find(':');
  if (colon == std::string_view::npos) {
    return fmt::format(
        "{} has digest '{}' with no algorithm prefix: the form is sha256:<64 lowercase hex "
        "digits>",
        subject, digest);
  }
  std::string_view algorithm = digest.substr(0, colon);
  if (algorithm != "sha256") {
    return fmt::format("{} has digest '{}' under algorithm '{}': only sha256 is supported", subject,
                       digest, algorithm);
  }
  return fmt::format("{} has digest '{}', which does not match ^sha256:[0-9a-f]{{64}}$", subject,
                     digest);
}

}  // namespace

void check_interface_references(const DeclaringSpec& spec,
                                const std::vector<InterfaceReference>& references,
                                std::vector<Violation>& out) {
  // Spans all references of the spec, while the anchors set below starts anew for each reference.
  std::set<std::pair<std::string_view, std::string_view>> pairs;
  for (const InterfaceReference& reference : references) {
    std::string label = reference.corpus + "#" + reference.spec;
    auto report = [&](std::string_view code, std::string message) {
      out.push_back(spec_error(code, std::move(message), spec.spec_path));
    };
    if (!is_valid_corpus_name(reference.corpus)) {
      report("V-032", fmt::format("interface reference '{}' has corpus '{}', which does not match "
                                  "^[a-z0-9][a-z0-9._-]*$",
                                  label, reference.corpus));
    }
    if (!matches_spec_id_shape(reference.spec)) {
      // Only the wording depends on this: 042 is explained as a short id, 42-x as a malformed one,
      // both under V-033.
      if (all_ascii_digits(reference.spec)) {
        report("V-033",
               fmt::format("interface reference '{}' names spec '{}', a short id: a short id "
                           "cannot be resolved against another corpus, and a reference must name "
                           "the cited spec's full id",
                           label, reference.spec));
      } else {
        report("V-033",
               fmt::format("interface reference '{}' names spec '{}', which does not match "
                           "^[0-9]{{3}}-[a-z0-9]+(-[a-z0-9]+)*$: a reference must name the cited "
                           "spec's full id",
                           label, reference.spec));
      }
    }
    if (!is_sha256_digest(reference.digest)) {
      report("V-034",
             digest_message(fmt::format("interface reference '{}'", label), reference.digest));
    }
    std::set<std::string_view> anchors;
    for (const PinnedSection& section : reference.sections) {
      if (!is_sha256_digest(section.digest)) {
        report("V-035", digest_message(fmt::format("interface reference '{}' section '{}'", label,
                                                   section.anchor),
                                       section.digest));
      }
      // Repeats are judged by anchor alone, so a second pin is reported even when its digest is
      // the same.
      if (!anchors.insert(section.anchor).second) {
        report("V-037", fmt::format("interface reference '{}' pins anchor '{}' twice: anchors are "
                                    "unique within one reference",
                                    label, section.anchor));
      }
    }
    if (!is_iso_date(reference.obtained)) {
      report("V-036", fmt::format("interface reference '{}' has obtained '{}', which does not "
                                  "match ^[0-9]{{4}}-[0-9]{{2}}-[0-9]{{2}}$",
                                  label, reference.obtained));
    }
    // The pair is recorded whatever the checks above found, and digest and date play no part: the
    // same corpus and spec with a new digest is still a repeat.
    if (!pairs.emplace(reference.corpus, reference.spec).second) {
      report("V-038", fmt::format("interface reference '{}' is declared twice: a spec names one "
                                  "reference per (corpus, spec) pair",
                                  label));
    }
  }
}

void check_intent(const DeclaringSpec& spec, const std::optional<IntentDeclaration>& intent,
                  std::vector<Violation>& out) {
  if (!intent) return;
  auto report = [&](std::string_view name) {
    out.push_back(spec_error(
        "V-039",
        fmt::format("spec '{}' declares an intent whose {} is empty; a declared goal or non-goal "
                    "that says nothing is refused, and the key is optional",
                    spec.id, name),
        spec.spec_path));
  };
  if (is_blank(intent->goal)) report("goal");
  // Indexes count from zero, so a blank second entry is reported as non_goals[1]. The formatted
  // name lives until report returns, which is long enough for its string_view.
  for (size_t i = 0; i < intent->non_goals.size(); ++i)
    if (is_blank(intent->non_goals[i])) report(fmt::format("non_goals[{}]", i));
}

}  // namespace brackwell
