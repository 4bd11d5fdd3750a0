/*
 * Finds one obligation by its qualified reference and presents it as JSON or text.
 * query_obligation parses the reference, resolves the spec part, then searches that record's
 * obligations, and each step fails with its own error. The answer borrows the record and the
 * obligation from the registry, so the registry must stay alive and unchanged until rendering is
 * done. The content hash is not part of the answer; the caller passes it to the output functions.
 */
#include "core/queries/obligation_lookup.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/queries/resolve_spec.h"
#include "core/spec/obligation_ref.h"

namespace brackwell {

Result<ObligationAnswer> query_obligation(const RegistryDocument& registry,
                                          std::string_view reference) {
  auto parts = parse_obligation_ref(reference);
  if (!parts)
    return fail(CommandError::usage(fmt::format(
        "'{}' is not a qualified obligation reference: a qualified form "
        "<spec-id>#<obligation-id> is required, and an unqualified id is never resolved against "
        "a spec",
        reference)));
  auto spec = resolve_spec(registry, parts->spec);
  if (!spec) return fail(std::move(spec.error()));
  const SpecRecord& record = **spec;
  // Withdrawn obligations are found like the rest; the text output marks them.
  auto found = std::find_if(record.obligations.begin(), record.obligations.end(),
                            [&](const Obligation& o) { return o.id == parts->obligation; });
  if (found == record.obligations.end())
    return fail(CommandError::not_found(
        fmt::format("spec '{}' declares no obligation '{}'", record.id, parts->obligation)));
  ObligationAnswer answer{&record, &*found, std::nullopt};
  // Digests are keyed by anchor. A missing one leaves the field empty and does not fail the query.
  if (auto digest = record.section_digests.find(found->anchor);
      digest != record.section_digests.end())
    answer.section_digest = digest->second.str();
  return answer;
}

Json obligation_answer_json(const ObligationAnswer& answer,
                            const std::optional<std::string>& content_hash) {
  Json out{{"spec", answer.spec->id},
           {"specPath", answer.spec->spec_path},
           {"obligation", serialize_obligation(*answer.obligation)},
           {"sectionDigest", answer.section_digest ? Json(*answer.section_digest) : Json()}};
  if (content_hash) out["contentHash"] = *content_hash;
  return out;
}

std::vector<std::string> render_obligation_lines(const ObligationAnswer& answer,
                                                 const std::optional<std::string>& content_hash) {
  // Both pointers are dereferenced unchecked, so a default-constructed answer must not be passed
  // in.
  const Obligation& o = *answer.obligation;
  std::vector<std::string> lines{
      fmt::format("{}#{}{}", answer.spec->id, o.id, o.withdrawn ? "  (withdrawn)" : ""),
      fmt::format("kind:    {}", name_of(o.kind)),
      fmt::format("text:    {}", o.text),
      fmt::format("anchor:  {}#{}", answer.spec->spec_path, o.anchor),
  };
  // Lines for absent values are dropped entirely, so readers of the output cannot count on fixed
  // line positions.
  if (answer.section_digest)
    lines.push_back(fmt::format("sectionDigest: {}", *answer.section_digest));
  if (content_hash) lines.push_back(fmt::format("contentHash:   {}", *content_hash));
  for (const std::string& input : o.inputs) lines.push_back(fmt::format("input:   {}", input));
  return lines;
}

}  // namespace brackwell
