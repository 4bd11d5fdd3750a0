// Scope documents: every input reads as a request or gives one positioned
// error; an accepted request is accepted again, with the same outcome, when
// its members are written in another order, and with the same evaluation
// when its lists are shuffled too; validated paths of two roles never
// overlap; comparing two documents either way round finds the same
// collisions with the sides swapped; the streamed answer, text and JSON, has
// the bytes of the whole answer of every pair tested and sorted; and the
// path bound refuses exactly the documents above it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/gates/scope_comparison.h"
#include "core/gates/scope_evaluation.h"
#include "core/gates/scope_paths.h"
#include "core/gates/scope_request.h"
#include "core/support/read_document.h"
#include "core/support/text.h"

namespace {

using namespace brackwell;

// Braced initializers run left to right, so `file` is read for the unit before it is moved into
// `locations`; a use after that move would see a moved-from string.
ResolvedUnit unit_at(std::string file, bool ownership, std::optional<LineSpan> span = {}) {
  return {.unit = UnitRef::of_file(file),
          .source_field = RelationKind::Establishes,
          .ownership = ownership,
          .locations = {{std::move(file), span}}};
}

SpecRecord spec(std::string id, std::vector<SupersedeItem> supersedes = {}) {
  SpecRecord record;
  record.id = std::move(id);
  record.supersedes = std::move(supersedes);
  return record;
}

// The fixed registry and index that requests are evaluated against. Because it stays the same
// between calls, two evaluations can differ only through the request given to them.
struct Ledger {
  Ledger() {
    // "003" is the ordinal of two ids; 004 and 005 supersede each other.
    registry.specs = {spec("001-a"),
                      spec("002-b", {SupersedeItem{"001-a"}}),
                      spec("003-x"),
                      spec("003-y"),
                      spec("004-c", {SupersedeItem{"005-d"}}),
                      spec("005-d", {SupersedeItem{"004-c"}})};
    index.build.content_hash = std::string(64, '0');
    index.traceability.mappings = {
        {.spec_id = "001-a",
         .implementing_paths = {{"src/", PathSource::ManifestMetadata}},
         .resolved_units = {unit_at("src/a.rs", true, LineSpan{3, 9}), unit_at("lib", false)}},
        {.spec_id = "003-x", .resolved_units = {unit_at("src/a.rs", true), unit_at("a/b/", true)}},
        {.spec_id = "004-c",
         .implementing_paths = {{"docs/x.md", PathSource::CommentHeader}},
         .resolved_units = {unit_at("specs/001-a/spec.md", true)}},
        {.spec_id = "005-d", .amends = {"001-a"}},
    };
  }
  Config config;
  RegistryDocument registry;
  CodebaseIndex index;
};

// The JSON writer adds the quotes and escapes, so a path holding a quote or a control character
// still makes one valid string.
std::string json_text(const std::string& text) {
  return Json(text).dump();
}

// The items must already be JSON text, since they are joined as they stand. The vector is a copy,
// so shuffling leaves the caller's list alone; without `shuffle` the order is kept and no random
// number is drawn.
std::string json_list(std::vector<std::string> items, bool shuffle, std::minstd_rand& rng) {
  if (shuffle) std::shuffle(items.begin(), items.end(), rng);
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

// An object of the given members in a random order.
std::string json_object(std::vector<std::pair<std::string, std::string>> members,
                        std::minstd_rand& rng) {
  std::shuffle(members.begin(), members.end(), rng);
  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i)
    out += (i ? "," : "") + json_text(members[i].first) + ":" + members[i].second;
  return out + "}";
}

std::vector<std::string> texts(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const std::string& item : items) out.push_back(json_text(item));
  return out;
}

// The request written again, members in another order; with `shuffle` the
// elements of every list are reordered as well.
std::string rewrite(const ScopeRequest& request, bool shuffle, std::minstd_rand& rng) {
  std::vector<std::string> shared;
  for (const SharedPath& item : request.shared)
    shared.push_back(json_object(
        {{"path", json_text(item.path)}, {"with", json_list(texts(item.with), shuffle, rng)}},
        rng));
  std::vector<std::pair<std::string, std::string>> members = {
      {"ownSpec", json_text(request.own_spec)},
      {"mutable", json_list(texts(request.mutable_paths), shuffle, rng)},
      {"shared", json_list(shared, shuffle, rng)},
      {"readOnly", json_list(texts(request.read_only), shuffle, rng)},
  };
  // A missing id is written in either of two ways, left out or as null, and both must read back as
  // no id for the reread request to equal the first.
  if (request.id)
    members.emplace_back("id", json_text(*request.id));
  else if (rng() % 2)
    members.emplace_back("id", "null");
  return json_object(std::move(members), rng);
}

// The text was written from a request the reader had already accepted, so a refusal here is a
// failure, not an outcome to pass on.
ScopeRequest reread(const std::string& text) {
  ReadResult<ScopeRequest> request = read_scope_request_text(text);
  if (!request.ok()) std::abort();
  return std::move(*request);
}

// Strictly rising neighbours prove the whole list sorted and free of duplicates. Overlap is an
// error only between different roles; two paths of one role may overlap.
void check_validation(const std::vector<NormalizedScopePath>& paths) {
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i && !(paths[i - 1].path < paths[i].path)) std::abort();
    for (size_t j = i + 1; j < paths.size(); ++j)
      if (paths[i].role != paths[j].role && paths_overlap(paths[i].path, paths[j].path))
        std::abort();
  }
}

// The answer as it was made before it was streamed: every pair, one sort.
void check_stream(const ScopeRequest& first, const ScopeRequest& second,
                  const ScopeComparison& comparison) {
  // Row and column are the numeric role values of the first and second side, so the table depends
  // on the order of the role enumerators. An empty kind means the pair is no conflict. The table
  // is symmetric, as it must be for swapped sides to give the same kinds.
  static constexpr std::string_view kinds[3][3] = {
      {"both-mutable", "mutable-shared", "changed-under-read"},
      {"mutable-shared", "", "changed-under-read"},
      {"changed-under-read", "changed-under-read", ""}};
  // The caller gets here only after `compare_scopes` accepted this same pair, so preparing it must
  // succeed too.
  auto inputs = prepare_scope_comparison(first, second);
  if (!inputs) std::abort();
  ScopeComparison whole{inputs->a, inputs->b, {}};
  for (const auto& x : inputs->a_paths)
    for (const auto& y : inputs->b_paths) {
      std::string_view kind = kinds[static_cast<int>(x.role)][static_cast<int>(y.role)];
      if (!kind.empty() && paths_overlap(x.path, y.path))
        whole.conflicts.push_back({std::string(kind), {x.path, x.role}, {y.path, y.role}});
    }
  // Pairs equal in kind and both paths keep the order of the loops above, so the expected list is
  // fully determined.
  std::stable_sort(whole.conflicts.begin(), whole.conflicts.end(),
                   [](const ScopeConflict& l, const ScopeConflict& r) {
                     return std::tie(l.kind, l.a.path, l.b.path) <
                            std::tie(r.kind, r.a.path, r.b.path);
                   });
  if (whole != comparison) std::abort();
  std::string text, streamed_text, streamed_json;
  for (const std::string& line : render_scope_conflicts(whole))
    text += escape_control_characters(line) + "\n";
  // The pieces are joined before comparing, so where the writer splits its output does not matter,
  // only the bytes.
  write_scope_conflicts_text(*inputs, [&](std::string_view piece) { streamed_text += piece; });
  if (streamed_text != text) std::abort();
  auto json = read_document_envelope(serialize_scope_comparison(whole));
  auto written = write_scope_comparison_document(
      *inputs, [&](std::string_view piece) { streamed_json += piece; });
  if (json.has_value() != written.has_value()) std::abort();
  if (json && streamed_json != *json) std::abort();
  // When the document is refused, the sink must have received nothing, not the start of an answer.
  if (!json && !streamed_json.empty()) std::abort();
}

void check_comparison(const ScopeRequest& first, const ScopeRequest& second) {
  auto there = compare_scopes(first, second);
  auto back = compare_scopes(second, first);
  if (there.has_value() != back.has_value()) std::abort();
  if (!there) return;
  std::vector<std::string> forward, reverse;
  for (const ScopeConflict& c : there->conflicts)
    forward.push_back(c.kind + "\n" + c.a.path + "\n" + c.b.path);
  // The sides are swapped back in the key: a conflict of "src/" with "src/a.rs" comes back as
  // "src/a.rs" with "src/", and both give the same string.
  for (const ScopeConflict& c : back->conflicts)
    reverse.push_back(c.kind + "\n" + c.b.path + "\n" + c.a.path);
  // Each answer is ordered by its own first side, so the two lists can hold the same collisions in
  // different orders until sorted.
  std::sort(forward.begin(), forward.end());
  std::sort(reverse.begin(), reverse.end());
  if (forward != reverse) std::abort();
  check_stream(first, second, *there);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Ledger ledger;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadResult<ScopeRequest> request = read_scope_request_text(text);
  if (!request.ok()) {
    if (request.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  if (auto paths = validate_scope_request(*request)) check_validation(*paths);
  // A shared path counts once, however many specs its `with` list names.
  const size_t declared =
      request->mutable_paths.size() + request->shared.size() + request->read_only.size();
  auto bounded = parse_scope_request(text);
  // Exactly `kMaxScopePaths` declared paths must still pass; one more must be refused, with the
  // message checked below.
  if (bounded.has_value() != (declared <= kMaxScopePaths)) std::abort();
  if (bounded && *bounded != *request) std::abort();
  if (!bounded && !bounded.error().message().starts_with("a scope document may hold at most "))
    std::abort();

  auto first = evaluate_scope(ledger.config, ledger.registry, ledger.index, *request);
  // Seeding from the input makes the shuffles repeat when the same bytes are run again, so a
  // failure can be reproduced.
  std::minstd_rand rng(static_cast<uint32_t>(std::hash<std::string_view>{}(text)));
  for (int round = 0; round < 4; ++round) {
    // Rounds 0 and 2 reorder only object members; rounds 1 and 3 reorder the lists as well.
    const bool shuffle = round % 2;
    const ScopeRequest other = reread(rewrite(*request, shuffle, rng));
    // List order is part of request equality, so this holds only for unshuffled rounds; shuffled
    // ones are held to the same evaluation instead.
    if (!shuffle && other != *request) std::abort();
    auto again = evaluate_scope(ledger.config, ledger.registry, ledger.index, other);
    if (first.has_value() != again.has_value()) std::abort();
    // Two refusals must agree in kind, but their messages are compared only when the lists kept
    // their order.
    if (first ? *first != *again
              : first.error().kind() != again.error().kind() ||
                    (!shuffle && first.error().message() != again.error().message()))
      std::abort();
    if (round == 1) check_comparison(*request, other);
  }
  if (first) {
    // A successful evaluation has at least one entry and never more findings than entries; the two
    // renderings after this only have to complete.
    if (first->entries.empty() || first->findings.size() > first->entries.size()) std::abort();
    (void)render_scope_evaluation(*first);
    (void)dump_pretty_json(serialize_scope_evaluation(*first));
  }
  return 0;
}
