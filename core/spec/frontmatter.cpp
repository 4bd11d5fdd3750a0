/*
 * Maps the keys of a spec's frontmatter onto a Frontmatter by means of records, and tells known
 * keys from extra ones. The full read uses one record of 37 keys. The ownership read runs three
 * smaller records over the same block and merges the results; only the first of them can fail it.
 * The records spell out their keys apart from kFrontmatterKeys, so a new key has to be added to
 * both.
 */
#include "core/spec/frontmatter.h"

#include <algorithm>
#include <bit>

namespace brackwell {
namespace {

using F = Frontmatter;

// The five required keys fail the read when absent. List fields are defaulted, so an absent key
// and an empty list look the same afterwards, while optional fields keep absence visible.
const Record<Frontmatter>& frontmatter_record() {
  static const Record<Frontmatter> record =
      Record<Frontmatter>("Frontmatter")
          .required("id", &F::id)
          .required("title", &F::title)
          .required("status", &F::status)
          .required("created", &F::created)
          .required("summary", &F::summary)
          .defaulted("authors", &F::authors)
          .optional("owner", &F::owner)
          .optional("kind", &F::kind)
          .optional("domain", &F::domain)
          .optional("risk", &F::risk)
          .optional("implementation", &F::implementation)
          .defaulted("depends_on", &F::depends_on)
          .defaulted("code_aliases", &F::code_aliases)
          .optional("feature_branch", &F::feature_branch)
          .defaulted("establishes", &F::establishes)
          .defaulted("extends", &F::extends)
          .defaulted("refines", &F::refines)
          .defaulted("supersedes", &F::supersedes)
          .defaulted("amends", &F::amends)
          .defaulted("co_authority", &F::co_authority)
          .defaulted("constrains", &F::constrains)
          .defaulted("references", &F::references)
          .optional("superseded_by", &F::superseded_by)
          .optional("retirement_rationale", &F::retirement_rationale)
          .defaulted("amends_sections", &F::amends_sections)
          .defaulted("amends_verification", &F::amends_verification)
          .defaulted("unamendable", &F::unamendable)
          .optional("amendment_record", &F::amendment_record)
          .optional("origin", &F::origin)
          .defaulted("obligations", &F::obligations)
          .defaulted("impacts", &F::impacts)
          .defaulted("conflicts", &F::conflicts)
          .defaulted("interface_references", &F::interface_references)
          .optional("intent", &F::intent)
          .defaulted("moves", &F::moves)
          .defaulted("relocates", &F::relocates)
          .defaulted("traceability", &F::traceability)
          .ignore_unknown_keys()
          .without_list_form();
  return record;
}

// Only what decides ownership: the id and the keys that name units or
// pass ownership on. Every other key, however malformed, is left unread.
const Record<Frontmatter>& claims_record() {
  // Only `id` is required, so a spec without any claims still reads and simply owns nothing
  // through these keys.
  static const Record<Frontmatter> record = Record<Frontmatter>("Frontmatter")
                                                .required("id", &F::id)
                                                .defaulted("establishes", &F::establishes)
                                                .defaulted("extends", &F::extends)
                                                .defaulted("refines", &F::refines)
                                                .defaulted("supersedes", &F::supersedes)
                                                .defaulted("amends", &F::amends)
                                                .defaulted("co_authority", &F::co_authority)
                                                .defaulted("constrains", &F::constrains)
                                                .defaulted("traceability", &F::traceability)
                                                .ignore_unknown_keys()
                                                .without_list_form();
  return record;
}

// Read on their own, so that an invalid value of either costs only itself.
const Record<Frontmatter>& claim_context_record() {
  static const Record<Frontmatter> record = Record<Frontmatter>("Frontmatter")
                                                .optional("implementation", &F::implementation)
                                                .optional("amendment_record", &F::amendment_record)
                                                .ignore_unknown_keys()
                                                .without_list_form();
  return record;
}

// Kept apart from the other two records so that a bad status costs neither the claims nor the
// implementation and amendment record.
const Record<Frontmatter>& claim_status_record() {
  static const Record<Frontmatter> record = Record<Frontmatter>("Frontmatter")
                                                .defaulted("status", &F::status)
                                                .ignore_unknown_keys()
                                                .without_list_form();
  return record;
}

}  // namespace

// A key's position is also its bit number in the masks of is_frontmatter_key, so the list can grow
// to 64 keys before a mask of 64 bits is too small.
const std::array<std::string_view, 37> kFrontmatterKeys = {
    "id",
    "title",
    "status",
    "created",
    "summary",
    "authors",
    "owner",
    "kind",
    "domain",
    "risk",
    "implementation",
    "depends_on",
    "code_aliases",
    "feature_branch",
    "establishes",
    "extends",
    "refines",
    "supersedes",
    "amends",
    "co_authority",
    "constrains",
    "references",
    "superseded_by",
    "retirement_rationale",
    "amends_sections",
    "amends_verification",
    "unamendable",
    "amendment_record",
    "origin",
    "obligations",
    "impacts",
    "conflicts",
    "interface_references",
    "intent",
    "moves",
    "relocates",
    "traceability",
};

bool is_frontmatter_key(std::string_view key) {
  // Asked of every key of every spec: only the known keys that start with
  // the same byte are compared whole.
  static const std::array<uint64_t, 256> kByFirstByte = [] {
    // One mask per possible first byte, with bit i set when key i starts with that byte. For "t"
    // these are bit 1 (title) and bit 36 (traceability), which is why the shifted 1 must be 64
    // bits wide. The cast to unsigned char keeps bytes above 127 from becoming negative indexes.
    std::array<uint64_t, 256> keys{};
    for (size_t i = 0; i < kFrontmatterKeys.size(); ++i)
      keys[static_cast<unsigned char>(kFrontmatterKeys[i][0])] |= uint64_t{1} << i;
    return keys;
  }();
  // An empty key has no first byte to look up, so it must be answered before key[0] is read.
  if (key.empty()) return false;
  // Visits the set bits from the lowest up, clearing one per round. "tags" is compared with
  // "title" and "traceability" and then rejected; a first byte that no key starts with gives a
  // zero mask and no comparison.
  for (uint64_t left = kByFirstByte[static_cast<unsigned char>(key[0])]; left != 0;
       left &= left - 1)
    if (kFrontmatterKeys[static_cast<size_t>(std::countr_zero(left))] == key) return true;
  return false;
}

ReadStatus read_value(ValueReader& r, Frontmatter& out) {
  return frontmatter_record()(r, out);
}

ReadResult<Frontmatter> read_frontmatter_in_yaml(const Value& block) {
  return read_yaml_value<Frontmatter>(block);
}

ReadResult<Frontmatter> read_frontmatter_in_yaml(const YamlDocument& block) {
  return read_yaml_document<Frontmatter>(block);
}

// Reads the block three times, each time into a fresh Frontmatter, and copies over just the fields
// the later records cover. Fields outside the three records keep their initial values, so the
// result must not be taken for a full read.
ReadResult<Frontmatter> read_frontmatter_claims_in_yaml(const YamlDocument& block) {
  // Wraps a record as a reader. The inner lambda holds the record by reference, which stays valid
  // because the records passed in are function-local statics.
  auto by = [](const Record<Frontmatter>& record) {
    return [&record](ValueReader& r, Frontmatter& out) { return record(r, out); };
  };
  auto claims = read_yaml_document<Frontmatter>(block, by(claims_record()));
  // The one failure passed on to the caller; the two reads below are dropped silently when they
  // fail.
  if (!claims) return claims;
  Frontmatter frontmatter = std::move(claims).value();
  // Both fields come from one record, so a failure here leaves both unset while the claims stand.
  if (auto context = read_yaml_document<Frontmatter>(block, by(claim_context_record()))) {
    frontmatter.implementation = context->implementation;
    frontmatter.amendment_record = context->amendment_record;
  }
  // When the status cannot be read, the field stays at Draft, its initial value, and the caller is
  // not told the difference.
  if (auto status = read_yaml_document<Frontmatter>(block, by(claim_status_record())))
    frontmatter.status = status->status;
  return ReadResult<Frontmatter>(std::move(frontmatter));
}

}  // namespace brackwell
