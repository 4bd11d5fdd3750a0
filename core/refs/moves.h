#pragma once
// A declared move of repository paths (relocated, split, merged, removed),
// one entry of a spec's `moves`. Readers only build the values; the path
// counts, the path rules and `answeredBy` are judged by their users.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/support/json_write.h"
#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

// One path or a list of paths, kept as written (the two forms stay apart:
// "a" and ["a"] are different values with the same paths).
struct MovePaths {
  std::variant<std::string, std::vector<std::string>> form;
  bool operator==(const MovePaths&) const = default;
};

// Declared order: the position a number names.
enum class MoveKind : uint8_t { Relocated, Split, Merged, Removed };

struct MoveDeclaration {
  MovePaths from;
  std::optional<MovePaths> to;  // absent for a removed entry
  MoveKind kind = MoveKind::Relocated;
  std::optional<std::string> answered_by;  // `answeredBy`, also read as `answered_by`
  bool operator==(const MoveDeclaration&) const = default;
};

std::string_view move_kind_name(MoveKind kind);

// The paths of either form, in stored order, as views into `paths`.
std::vector<std::string_view> list_move_paths(const MovePaths& paths);

// Member readers for frontmatter YAML values and registry JSON text.
ReadStatus read_move_paths(ValueReader& r, MovePaths& out);
inline ReadStatus read_value(ValueReader& r, MovePaths& out) {
  return read_move_paths(r, out);
}
ReadStatus read_move_kind(ValueReader& r, MoveKind& out);
inline ReadStatus read_value(ValueReader& r, MoveKind& out) {
  return read_move_kind(r, out);
}
ReadStatus read_move_declaration(ValueReader& r, MoveDeclaration& out);
inline ReadStatus read_value(ValueReader& r, MoveDeclaration& out) {
  return read_move_declaration(r, out);
}

// The registry form: `from` and `to` in their own form, `kind` as its name,
// `to` and `answeredBy` only when present.
Json write_move_paths(const MovePaths& paths);
Json write_move_declaration(const MoveDeclaration& move);

}  // namespace brackwell
