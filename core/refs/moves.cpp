/*
 * Reads and writes declared moves, whose paths may be a single string or a list. The form found on
 * reading selects the alternative held in MovePaths, and the writer emits that same alternative,
 * so a round trip keeps it. Callers that only need the paths use list_move_paths, which hides the
 * difference.
 */
#include "core/refs/moves.h"

#include "core/support/record_reader.h"

namespace brackwell {
namespace {

const Enumeration<MoveKind>& move_kind_words() {
  static const Enumeration<MoveKind> words{{"relocated", MoveKind::Relocated},
                                           {"split", MoveKind::Split},
                                           {"merged", MoveKind::Merged},
                                           {"removed", MoveKind::Removed}};
  return words;
}

// Wraps the string form; SeveralPaths does the same for a list. The argument type chooses the
// variant alternative, so "a" is held as a string and ["a"] as a list of one.
struct OnePath {
  MovePaths operator()(std::string&& path) const { return MovePaths{std::move(path)}; }
};
struct SeveralPaths {
  MovePaths operator()(std::vector<std::string>&& paths) const {
    return MovePaths{std::move(paths)};
  }
};

const Untagged<MovePaths>& move_paths() {
  static const Untagged<MovePaths> untagged =
      Untagged<MovePaths>("MovePaths")
          .form<std::string>(DefaultReader(), OnePath())
          .form<std::vector<std::string>>(DefaultReader(), SeveralPaths());
  return untagged;
}

// The alias belongs to the member declared just before it, so it has to stay directly after
// answeredBy. The writer uses only the answeredBy spelling.
const Record<MoveDeclaration>& move_declaration() {
  static const Record<MoveDeclaration> record =
      Record<MoveDeclaration>("MoveDeclaration")
          .required("from", &MoveDeclaration::from, read_move_paths)
          .optional("to", &MoveDeclaration::to, read_move_paths)
          .required("kind", &MoveDeclaration::kind, move_kind_words())
          .optional("answeredBy", &MoveDeclaration::answered_by)
          .alias("answered_by");
  return record;
}

}  // namespace

std::string_view move_kind_name(MoveKind kind) {
  return move_kind_words().name(kind);
}

// The views point into the strings of the argument, so it must outlive the result and stay
// unchanged meanwhile; do not pass a temporary and keep the list.
std::vector<std::string_view> list_move_paths(const MovePaths& paths) {
  // get_if gives null when the list form is held, which is what lets the std::get below take the
  // list without a further test.
  if (const auto* one = std::get_if<std::string>(&paths.form)) return {*one};
  const auto& several = std::get<std::vector<std::string>>(paths.form);
  return {several.begin(), several.end()};
}

ReadStatus read_move_paths(ValueReader& r, MovePaths& out) {
  return move_paths()(r, out);
}

ReadStatus read_move_kind(ValueReader& r, MoveKind& out) {
  return move_kind_words()(r, out);
}

ReadStatus read_move_declaration(ValueReader& r, MoveDeclaration& out) {
  return move_declaration()(r, out);
}

Json write_move_paths(const MovePaths& paths) {
  if (const auto* one = std::get_if<std::string>(&paths.form)) return Json(*one);
  return Json(std::get<std::vector<std::string>>(paths.form));
}

Json write_move_declaration(const MoveDeclaration& move) {
  Json out = Json::object();
  out["from"] = write_move_paths(move.from);
  // Presence alone decides: the kind is not consulted, so a removed entry that does hold a target
  // is still written with it.
  if (move.to) out["to"] = write_move_paths(*move.to);
  out["kind"] = move_kind_name(move.kind);
  if (move.answered_by) out["answeredBy"] = *move.answered_by;
  return out;
}

}  // namespace brackwell
