// Closure requests: every input reads as a request or gives one positioned
// error, and an accepted request resolves against a fixed ledger to the same
// members and digest however its references are shuffled, repeated or
// respelled (full id against bare ordinal), and whatever its rationale. The
// input is also read as the closure document of a packet request, which
// reads exactly when the input is JSON that repeats no key in any object.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/content/packet_request.h"
#include "core/queries/closure_members.h"
#include "core/spec/spec_ref_match.h"
#include "core/support/json_reader.h"

namespace {

using namespace brackwell;

struct Ledger {
  Ledger() {
    const std::string d1(64, '1'), d2(64, '2'), d3(64, '3');
    alpha_sections = {{"scope", d1}, {"rules", d2}, {"a#b", d3}};
    alpha_obligations = {
        {"req-1", ObligationKind::Requirement, "Keep it.", "rules", {"x", "y"}, false},
        {"req-2", ObligationKind::Invariant, "Old.", "scope", {}, true},
        {"req-1", ObligationKind::Verification, "Shadowed.", "scope", {}, false},
        {"lost", ObligationKind::Requirement, "No digest.", "gone", {}, false},
    };
    beta_sections = {{"scope", d3}};
    beta_obligations = {{"b", ObligationKind::Requirement, "\u00e9t\u00e9", "scope", {}, false}};
    // Sorted by id; "010" is both an id and the ordinal of "010-ten", and
    // "003" the ordinal of two ids.
    specs = {{"001-alpha", &alpha_sections, &alpha_obligations},
             {"002-beta", &beta_sections, &beta_obligations},
             {"003-x", &none_sections, &none_obligations},
             {"003-y", &none_sections, &none_obligations},
             {"004-unsharded", &none_sections, &none_obligations},
             {"010", &beta_sections, &none_obligations},
             {"010-ten", &alpha_sections, &alpha_obligations}};
    hashes = {{"001-alpha", std::string(64, 'a')}, {"002-beta", std::string(64, 'b')},
              {"003-x", std::string(64, 'c')},     {"003-y", std::string(64, 'c')},
              {"010", std::string(64, 'd')},       {"010-ten", std::string(64, 'e')}};
  }

  // The other spelling of a reference that resolves, when there is one.
  std::string respell(const std::string& reference) const {
    SpecRefMatch match = match_spec_ref(reference, specs);
    const auto* resolved = std::get_if<SpecRefResolved>(&match);
    if (!resolved) return reference;
    std::string ordinal(spec_ordinal(resolved->id));
    if (reference != resolved->id) return resolved->id;
    SpecRefMatch back = match_spec_ref(ordinal, specs);
    const auto* again = std::get_if<SpecRefResolved>(&back);
    return again && again->id == resolved->id ? ordinal : reference;
  }

  std::map<std::string, std::string> alpha_sections, beta_sections, none_sections;
  std::vector<Obligation> alpha_obligations, beta_obligations, none_obligations;
  std::vector<ClosureSpec> specs;
  ShardHashes hashes;
};

template <class T>
void shuffle_and_repeat(std::vector<T>& items, std::minstd_rand& rng) {
  const size_t n = items.size();
  for (size_t i = 0; i < n; ++i)
    if (rng() % 3 == 0) items.push_back(items[i]);
  std::shuffle(items.begin(), items.end(), rng);
}

ClosureRequest variant_of(const ClosureRequest& request, const Ledger& ledger,
                          std::minstd_rand& rng) {
  ClosureRequest out = request;
  for (std::string& spec : out.specs)
    if (rng() % 2) spec = ledger.respell(spec);
  for (SectionRef& section : out.sections)
    if (rng() % 2) section.spec = ledger.respell(section.spec);
  for (std::string& obligation : out.obligations) {
    const size_t hash = obligation.find('#');
    if (hash != std::string::npos && rng() % 2)
      obligation = ledger.respell(obligation.substr(0, hash)) + obligation.substr(hash);
  }
  shuffle_and_repeat(out.specs, rng);
  shuffle_and_repeat(out.sections, rng);
  shuffle_and_repeat(out.obligations, rng);
  out.rationale = rng() % 2 ? std::optional<std::string>("another") : std::nullopt;
  return out;
}

void check_members(const ResolvedClosure& closure) {
  if (closure.digest.size() != 64) std::abort();
  for (size_t i = 1; i < closure.members.size(); ++i)
    if (!(closure_member_identity(closure.members[i - 1]) <
          closure_member_identity(closure.members[i])))
      std::abort();
}

// Whether any object in the tree repeats a key; `depth` the deepest nesting.
bool repeats_a_key(const Value& value, size_t level, size_t& depth) {
  depth = std::max(depth, level);
  std::set<std::string> keys;
  for (const MapEntry& entry : value.entries)
    if (!keys.insert(entry.key.text).second || repeats_a_key(entry.value, level + 1, depth))
      return true;
  for (const Value& item : value.items)
    if (repeats_a_key(item, level + 1, depth)) return true;
  return false;
}

void check_closure_document(std::string_view text) {
  Value tree;
  const bool parses = static_cast<bool>(parse_json_document(text, tree));
  size_t depth = 0;
  const bool repeats = parses && repeats_a_key(tree, 0, depth);
  const std::string request = R"({"consumerSchemaVersion": "1.0.0", "closure": {"digest": "d", )"
                              R"("document": )" +
                              std::string(text) + "}}";
  // Text that is no value alone can still close the member and go on.
  if (!parses || depth >= 100) return;
  ReadResult<PacketRequest> read = read_packet_request(request);
  if (read.ok() == repeats) std::abort();
  if (!read && read.error().find("duplicate field `") == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Ledger ledger;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_closure_document(text);
  ReadResult<ClosureRequest> request = read_closure_request_text(text);
  if (!request.ok()) {
    if (request.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  const ClosureOutcome first = resolve_closure_request(ledger.specs, ledger.hashes, *request);
  const auto* closure = std::get_if<ResolvedClosure>(&first);
  std::minstd_rand rng(static_cast<uint32_t>(std::hash<std::string_view>{}(text)));
  for (int round = 0; round < 3; ++round) {
    const ClosureRequest other = variant_of(*request, ledger, rng);
    const ClosureOutcome second = resolve_closure_request(ledger.specs, ledger.hashes, other);
    if (!closure) {
      // A refusal stays a refusal of the same kind.
      const auto* error = std::get_if<CommandError>(&second);
      if (!error || error->kind() != std::get<CommandError>(first).kind()) std::abort();
      continue;
    }
    const auto* again = std::get_if<ResolvedClosure>(&second);
    if (!again || again->digest != closure->digest || again->members != closure->members)
      std::abort();
  }
  if (closure) {
    check_members(*closure);
    (void)dump_pretty_json(serialize_closure_document(*closure));
    (void)render_closure_lines(*closure);
  }
  return 0;
}
