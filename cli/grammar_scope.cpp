/*
 * Describes the `scope` group: `evaluate` takes one document through a required option, `compare`
 * takes two as required positionals. Both are filled in field by field and moved into the group.
 * The ids are the ones match_scope_args reads.
 */
#include "cli/grammar_parts.h"

namespace brackwell {

Command add_scope_subcommands(Command scope) {
  Command evaluate;
  evaluate.name = "evaluate";
  evaluate.args = {
      text_option("scope", "FILE", "A scope document, or `-` for stdin").mark_required(),
      flag("json"),
  };
  evaluate.about =
      "Resolve a declared scope's paths against the committed index and report where the "
      "declaration and the ownership disagree";
  scope.subcommands.push_back(std::move(evaluate));

  Command compare;
  compare.name = "compare";
  // The order counts, as usage prints the positionals as declared: `<A> <B>`. match_scope_args
  // hands both on as text, so a `-` is not interpreted at that stage.
  compare.args = {
      text_positional("a", "A", "A scope document, or `-` for stdin").mark_required(),
      text_positional("b", "B", "A scope document, or `-` for stdin (only one of `a` / `b` may be)")
          .mark_required(),
      flag("json"),
  };
  compare.about =
      "Compare two declared scopes for conflicting intentions. Neither resolved against the "
      "committed ledger: a pure function of the two documents";
  scope.subcommands.push_back(std::move(compare));
  return scope;
}

Command scope_command() {
  Command scope;
  scope.name = "scope";
  scope = require_subcommand(add_scope_subcommands(std::move(scope)));
  scope.about =
      "Evaluate a declared work scope against the committed ownership index, or compare two "
      "declared scopes for conflicting intentions (spec 108). A scope lives in the consumer's "
      "record; nothing here locks, reserves, excludes or permits anything, and no gate reads one";
  return scope;
}

}  // namespace brackwell
