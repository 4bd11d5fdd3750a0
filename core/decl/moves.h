#pragma once
// The registry form of a declared move. The move itself, its reader and its
// plain written form are the unit-reference layer's (core/refs/moves.h).

#include "core/refs/moves.h"
#include "core/support/json_write.h"

namespace brackwell {

// As write_move_declaration, but a removal keeps its `to` as JSON null: the
// spec record carries the member on every move.
Json serialize_move_declaration(const MoveDeclaration& move);

}  // namespace brackwell
