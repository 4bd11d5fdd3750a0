/*
 * Declares the capabilities verb together with its verify sub-verb. The parent is built first,
 * handed by value to the helper that appends the sub-verb, and then taken back. It works with or
 * without the sub-verb, so subcommand_required keeps its false default.
 */
#include "cli/grammar_parts.h"

namespace brackwell {

Command add_capabilities_subcommands(Command capabilities) {
  Command verify;
  verify.name = "verify";
  // expect is both required and repeatable, so verify needs at least one pin and accepts several.
  // This json is separate from the parent's, as neither is marked global.
  verify.args = {
      text_option("expect", "NAME=DIGEST",
                  "`<operation>=sha256:<hex>`, the digest a consumer pinned. Repeat once per "
                  "operation")
          .mark_required()
          .mark_repeatable(),
      flag("json", "Emit the report as a verdict envelope on stdout (spec 034)"),
  };
  verify.about =
      "Check pinned operation digests against this binary's catalog (spec 162). Reads no "
      "repository and writes nothing";
  // The opening sentences repeat the short text by hand, so an edit to one has to be made in the
  // other.
  verify.long_about =
      "Check pinned operation digests against this binary's catalog (spec 162). Reads no "
      "repository and writes nothing\n\nExit 0 when every pin is `current`, 1 when any is "
      "`changed` or `missing`. The observed digest is printed for a human to copy; nothing "
      "writes a pin.";
  capabilities.subcommands.push_back(std::move(verify));
  return capabilities;
}

Command capabilities_command() {
  Command capabilities;
  capabilities.name = "capabilities";
  capabilities.args = {
      flag("json", "Emit the capabilities document as JSON on stdout"),
      text_option("operation", "NAME",
                  "Show one operation record from the capability catalog (spec 162) instead of "
                  "the whole document"),
  };
  // The name and args set above travel through the helper and come back with the sub-verb added.
  capabilities = add_capabilities_subcommands(std::move(capabilities));
  capabilities.about =
      "State what this binary supports: every verb, its flags, and the schema its `--json` "
      "output carries (spec 170). Reads no repository and writes nothing";
  return capabilities;
}

}  // namespace brackwell
