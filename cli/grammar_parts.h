#pragma once
// The verb commands, one builder per verb, in the root's order.

#include "cli/command_tree.h"

namespace brackwell {

// The help of every verdict verb's --json flag.
inline constexpr const char* kVerdictJsonHelp =
    "Emit the verdict as a JSON envelope on stdout (spec 034)";

Command capabilities_command();
Command add_capabilities_subcommands(Command capabilities);

Command compile_command();
Command check_command();
Command config_command();
Command lint_command();

Command content_command();
Command context_command();
Command interface_command();
Command add_content_subcommands(Command content);
Command add_context_subcommands(Command context);
Command add_interface_subcommands(Command interface);

Command registry_command();
Command add_registry_subcommands(Command registry);

Command index_command();
Command add_index_subcommands(Command index);

Command scope_command();
Command add_scope_subcommands(Command scope);

Command verify_command();
Command couple_command();
Command delta_command();

Command compact_command();
Command attest_command();
Command verify_attestation_command();

// Sets the two settings of a verb group whose sub-verb is required.
Command require_subcommand(Command group);

}  // namespace brackwell
