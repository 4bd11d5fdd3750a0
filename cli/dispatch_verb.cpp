/*
 * Routes a parsed command line to the runner for its verb, unpacking the verb's fields into that
 * runner's arguments. std::visit selects the alternative held in cli.verb.value, and the branch
 * for that type returns the runner's result directly.
 */
#include <type_traits>

#include "cli/dispatch.h"
#include "cli/grammar.h"
#include "cli/runners.h"

namespace brackwell {

RunResult dispatch_verb(const std::filesystem::path& root, const Cli& cli) {
  // decltype(v) is a const reference, so it has to be decayed before the type comparisons can
  // match. if constexpr then discards the branches for other types, which lets a branch name
  // fields that only its own verb has.
  return std::visit(
      [&root](const auto& v) -> RunResult {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Verb::Capabilities>) {
          std::optional<CapabilitiesVerb::Verify> verify;
          // The sub-verb is optional here: a bare capabilities call leaves verify empty, and the
          // runner receives that empty optional.
          if (v.verb) verify = std::get<CapabilitiesVerb::Verify>(v.verb->value);
          // This is the one branch that does not pass root on; the runner gets a freshly built
          // command tree instead.
          return run_capabilities_command(build_cli_command(), v.json, v.operation, verify);
        }
        if constexpr (std::is_same_v<T, Verb::Compile>) {
          // Arguments are positional and their order varies by runner: json precedes spec and
          // fail_on_warn here, but comes last for check and lint.
          return run_compile(root, v.check, v.json, v.spec, v.fail_on_warn);
        }
        if constexpr (std::is_same_v<T, Verb::Check>) {
          return run_check_verb(root, v.fail_on_unresolved, v.fail_on_warn, v.json);
        }
        if constexpr (std::is_same_v<T, Verb::Config>) {
          // Naming Show makes std::get throw std::bad_variant_access if config holds another
          // sub-verb. Registry, index and scope pass the whole sub-verb on instead.
          return run_config_show(root, std::get<ConfigVerb::Show>(v.verb.value).json);
        }
        if constexpr (std::is_same_v<T, Verb::Content>) {
          return run_content_select(root, std::get<ContentVerb::Select>(v.verb.value));
        }
        if constexpr (std::is_same_v<T, Verb::Context>) {
          return run_context_packet(root, std::get<ContextVerb::Packet>(v.verb.value));
        }
        if constexpr (std::is_same_v<T, Verb::Registry>) return run_registry(root, v.verb);
        if constexpr (std::is_same_v<T, Verb::Index>) return run_index_verb(root, v.verb);
        if constexpr (std::is_same_v<T, Verb::Interface>) {
          return run_interface_verify(root, std::get<InterfaceVerb::Verify>(v.verb.value));
        }
        if constexpr (std::is_same_v<T, Verb::Scope>) return run_scope_command(root, v.verb);
        if constexpr (std::is_same_v<T, Verb::Lint>) {
          return run_lint(root, v.fail_on_warn, v.fail_on_info, v.json);
        }
        if constexpr (std::is_same_v<T, Verb::Verify>) {
          return run_verify_command(root, v.id, v.plan, v.affected_by, v.head, v.json);
        }
        if constexpr (std::is_same_v<T, Verb::Couple>) {
          return run_couple_command(root, v.base, v.head, v.pr_body, v.paths_from,
                                    v.include_uncommitted, v.waiver_as_of, v.waiver_uses, v.json);
        }
        if constexpr (std::is_same_v<T, Verb::Delta>) {
          return run_delta_command(root, v.base, v.head, v.json);
        }
        if constexpr (std::is_same_v<T, Verb::Compact>) {
          return run_compact(root, v.plan_file, v.plan, v.force, v.map_out);
        }
        if constexpr (std::is_same_v<T, Verb::Attest>) {
          return run_attest(root, v.spec, v.with_coupling, v.snapshot, v.sign, v.key, v.key_id,
                            v.json);
        }
        if constexpr (std::is_same_v<T, Verb::VerifyAttestation>) {
          return run_verify_attestation(root, v.spec, v.snapshot, v.recompute, v.signature,
                                        v.attestation, v.public_key, v.seal, v.json);
        }
      },
      cli.verb.value);
}

}  // namespace brackwell
