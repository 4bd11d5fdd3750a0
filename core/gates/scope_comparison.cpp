/*
 * Finds the colliding path pairs of two validated scopes and gives them out either as a stream or
 * as a whole value. Preparation validates both requests; for_each_scope_conflict then visits the
 * collisions in their final order, and the text writer, the document writer and compare_scopes are
 * all visitors on top of it. The two writers gather output in a chunk and pass it to the sink once
 * it reaches the threshold, so their memory does not grow with the number of conflicts. The
 * whole-value functions build the same answer as Json or lines.
 */
#include "core/gates/scope_comparison.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "core/gates/scope_paths.h"
#include "core/support/json_text_writer.h"
#include "core/support/read_document.h"
#include "core/support/text.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace {

// The kind of a colliding pair by the first path's role (rows) and the
// second's (columns); empty where two intentions can stand together.
constexpr std::string_view kConflictKinds[3][3] = {
    {"both-mutable", "mutable-shared", "changed-under-read"},
    {"mutable-shared", "", "changed-under-read"},
    {"changed-under-read", "changed-under-read", ""},
};

// The kinds in bytewise order: the first key of the comparison's order.
constexpr std::string_view kKindsInOrder[] = {"both-mutable", "changed-under-read",
                                              "mutable-shared"};

// What is handed to the sink at a time.
constexpr size_t kChunkBytes = size_t{1} << 16;

// Shared by the streamed and the whole rendering, so that both give the same line. Only the paths
// are escaped, since the kind and role names are fixed words.
std::string conflict_line(std::string_view kind, std::string_view a_path, ScopeRole a_role,
                          std::string_view b_path, ScopeRole b_role) {
  return fmt::format("{}  {} ({})  {} ({})", kind, escape_control_characters(a_path),
                     scope_role_name(a_role), escape_control_characters(b_path),
                     scope_role_name(b_role));
}

// Keys are written in alphabetical order by hand, "id" before "ownSpec". The header promises the
// same bytes as the Json form, so a new key has to go in its sorted place here and in the other
// streamed objects.
void write_identity(JsonTextWriter& writer, const ScopeIdentity& identity) {
  writer.begin_object();
  if (identity.id) {
    writer.key("id");
    writer.text(*identity.id);
  }
  writer.key("ownSpec");
  writer.text(identity.own_spec);
  writer.end_object();
}

void write_side(JsonTextWriter& writer, const NormalizedScopePath& side) {
  writer.begin_object();
  writer.key("path");
  writer.text(side.path);
  writer.key("role");
  writer.text(scope_role_name(side.role));
  writer.end_object();
}

// Every text the document holds, checked before the first byte goes out;
// the error is the one rendering the whole tree would give.
Result<void> check_texts(const ScopeComparisonInputs& inputs) {
  auto check = [](std::string_view text) -> Result<void> {
    if (is_valid_utf8(text)) return {};
    // Rendering the rejected text alone yields the renderer's own error, without building the
    // whole document.
    auto rendered = render_pretty_json(Json(std::string(text)));
    if (!rendered) return fail(std::move(rendered.error()));
    return {};
  };
  // The order decides which error is reported when several texts are bad: a's identity, b's
  // identity, then a's paths and b's paths.
  for (const ScopeIdentity* identity : {&inputs.a, &inputs.b}) {
    if (auto ok = check(identity->own_spec); !ok) return ok;
    if (identity->id)
      if (auto ok = check(*identity->id); !ok) return ok;
  }
  for (const auto* paths : {&inputs.a_paths, &inputs.b_paths})
    for (const NormalizedScopePath& path : *paths)
      if (auto ok = check(path.path); !ok) return ok;
  return {};
}

ScopeIdentity scope_identity_of(const ScopeRequest& request) {
  return {request.own_spec, request.id};
}

Json side_json(const ScopeConflictSide& side) {
  return Json{{"path", side.path}, {"role", scope_role_name(side.role)}};
}

Json identity_json(const ScopeIdentity& identity) {
  Json out{{"ownSpec", identity.own_spec}};
  if (identity.id) out["id"] = *identity.id;
  return out;
}

}  // namespace

Result<ScopeComparisonInputs> prepare_scope_comparison(const ScopeRequest& first,
                                                       const ScopeRequest& second) {
  auto a = validate_scope_request(first);
  if (!a) return fail(std::move(a.error()));
  auto b = validate_scope_request(second);
  if (!b) return fail(std::move(b.error()));
  // The identities keep the spec reference as the request wrote it; it is not resolved to an id.
  return ScopeComparisonInputs{scope_identity_of(first), scope_identity_of(second), std::move(*a),
                               std::move(*b)};
}

void for_each_scope_conflict(const ScopeComparisonInputs& inputs,
                             const ScopeConflictVisitor& visit) {
  // Each document's paths are sorted and distinct, and the overlapping
  // paths of the second come in its order, so one pass per kind gives the
  // order of a sort by kind, then a's path, then b's.
  std::vector<std::string_view> b_paths;
  // The views borrow from inputs, which has to stay unchanged during the walk. They are added in
  // the order of inputs.b_paths, so a position found in one list is valid in the other.
  b_paths.reserve(inputs.b_paths.size());
  for (const NormalizedScopePath& path : inputs.b_paths) b_paths.push_back(path.path);
  std::vector<size_t> found;
  for (const std::string_view kind : kKindsInOrder) {
    for (const NormalizedScopePath& x : inputs.a_paths) {
      // The role's numeric value picks the table row, and below the column, so the enumerators'
      // order and the table's have to change together.
      const auto& row = kConflictKinds[static_cast<size_t>(x.role)];
      // Spares the overlap search when this role cannot produce the kind. The first row holds all
      // three kinds and is searched in each pass; the last holds only "changed-under-read" and is
      // searched in one.
      if (std::find(std::begin(row), std::end(row), kind) == std::end(row)) continue;
      find_overlapping_paths(b_paths, x.path, found);
      for (const size_t at : found) {
        const NormalizedScopePath& y = inputs.b_paths[at];
        // A pair has one cell in the table, so it is visited in one pass at most. An empty cell
        // equals no kind in the list, which drops pairs such as two shared paths.
        if (row[static_cast<size_t>(y.role)] == kind) visit(kind, x, y);
      }
    }
  }
}

void write_scope_conflicts_text(const ScopeComparisonInputs& inputs, const TextSink& sink) {
  std::string chunk;
  size_t count = 0;
  auto add_line = [&](std::string_view line) {
    chunk += escape_control_characters(line);
    chunk.push_back('\n');
    // Tested only after a full line, so the sink never gets a split line. A piece can exceed 65536
    // bytes by part of the line that crossed the limit.
    if (chunk.size() >= kChunkBytes) {
      sink(chunk);
      chunk.clear();
    }
  };
  for_each_scope_conflict(inputs, [&](std::string_view kind, const NormalizedScopePath& a,
                                      const NormalizedScopePath& b) {
    ++count;
    add_line(conflict_line(kind, a.path, a.role, b.path, b.role));
  });
  // The total is known only after the walk, hence its place at the end. It also means the last
  // piece is never empty: without conflicts the output is "conflicts: 0" and a line feed.
  add_line(fmt::format("conflicts: {}", count));
  sink(chunk);
}

Result<void> write_scope_comparison_document(const ScopeComparisonInputs& inputs,
                                             const TextSink& sink) {
  // Has to come before any output, because a sink cannot take back a piece it was given.
  if (auto texts = check_texts(inputs); !texts) return texts;
  std::string chunk;
  // The writer fills chunk and lives for the whole document, while chunk is emptied between
  // conflicts. The sink therefore gets fragments that form valid JSON only when joined in order.
  JsonTextWriter writer(chunk);
  writer.begin_object();
  writer.key("a");
  write_identity(writer, inputs.a);
  writer.key("b");
  write_identity(writer, inputs.b);
  writer.key("conflicts");
  writer.begin_array();
  for_each_scope_conflict(inputs, [&](std::string_view kind, const NormalizedScopePath& a,
                                      const NormalizedScopePath& b) {
    writer.begin_object();
    writer.key("a");
    write_side(writer, a);
    writer.key("b");
    write_side(writer, b);
    writer.key("kind");
    writer.text(kind);
    writer.end_object();
    if (chunk.size() >= kChunkBytes) {
      sink(chunk);
      chunk.clear();
    }
  });
  writer.end_array();
  writer.key("schemaVersion");
  writer.text(kReadSchemaVersion);
  writer.end_object();
  chunk.push_back('\n');
  sink(chunk);
  return {};
}

Result<ScopeComparison> compare_scopes(const ScopeRequest& first, const ScopeRequest& second) {
  auto inputs = prepare_scope_comparison(first, second);
  if (!inputs) return fail(std::move(inputs.error()));
  ScopeComparison comparison{inputs->a, inputs->b, {}};
  for_each_scope_conflict(*inputs, [&](std::string_view kind, const NormalizedScopePath& x,
                                       const NormalizedScopePath& y) {
    // The paths are copied because x and y refer to the local inputs, which end with this call.
    comparison.conflicts.push_back({std::string(kind), {x.path, x.role}, {y.path, y.role}});
  });
  return comparison;
}

// Carries no schemaVersion; the streamed document adds that key itself.
Json serialize_scope_comparison(const ScopeComparison& comparison) {
  Json conflicts = Json::array();
  for (const ScopeConflict& conflict : comparison.conflicts)
    conflicts.push_back(
        Json{{"kind", conflict.kind}, {"a", side_json(conflict.a)}, {"b", side_json(conflict.b)}});
  return Json{{"a", identity_json(comparison.a)},
              {"b", identity_json(comparison.b)},
              {"conflicts", std::move(conflicts)}};
}

std::vector<std::string> render_scope_conflicts(const ScopeComparison& comparison) {
  std::vector<std::string> lines;
  // One extra line for the closing count.
  lines.reserve(comparison.conflicts.size() + 1);
  for (const ScopeConflict& conflict : comparison.conflicts)
    lines.push_back(conflict_line(conflict.kind, conflict.a.path, conflict.a.role, conflict.b.path,
                                  conflict.b.role));
  lines.push_back(fmt::format("conflicts: {}", comparison.conflicts.size()));
  return lines;
}

}  // namespace brackwell
