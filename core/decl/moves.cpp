/*
 * Starts from the plain written form and adds null for removals.
 */
#include "core/decl/moves.h"

namespace brackwell {

Json serialize_move_declaration(const MoveDeclaration& move) {
  Json out = write_move_declaration(move);
  if (!move.to) out["to"] = nullptr;
  return out;
}

}  // namespace brackwell
