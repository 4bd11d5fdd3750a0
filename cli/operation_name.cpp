/*
 * Maps a parsed verb to the dotted name under which its failure is reported as a JSON verdict, or
 * to no name when the failure is to be printed as text. operation_name visits the variant held by
 * the verb and passes registry, index and scope on to a helper that visits or tests the sub-verb
 * in turn. Most branches end in when(), so a name exists only if the --json flag of the verb or
 * sub-verb that actually runs is set. The run asks for the name before it dispatches and hands it
 * to report_run_failure.
 */
#include <type_traits>

#include "cli/dispatch.h"

namespace brackwell {
namespace {

using Name = std::optional<std::string_view>;

// The view is passed through without a copy, so the name must outlive the result; the callers here
// pass string literals, which do.
Name when(bool json, std::string_view name) {
  return json ? Name(name) : std::nullopt;
}

// Exactly one `if constexpr` branch survives for each alternative, and each returns. An
// alternative added to RegistryVerb needs its own branch, as control would otherwise run off the
// end of a lambda that must return a value.
Name registry_name(const RegistryVerb& verb) {
  return std::visit(
      [](const auto& sub) -> Name {
        using T = std::decay_t<decltype(sub)>;
        // A List with json set gives "registry.list"; with json unset it gives no name, and a
        // failure goes to stderr as text.
        if constexpr (std::is_same_v<T, RegistryVerb::List>) return when(sub.json, "registry.list");
        if constexpr (std::is_same_v<T, RegistryVerb::Show>) return when(sub.json, "registry.show");
        if constexpr (std::is_same_v<T, RegistryVerb::StatusReport>) {
          return when(sub.json, "registry.status-report");
        }
        if constexpr (std::is_same_v<T, RegistryVerb::Relationships>) {
          return when(sub.json, "registry.relationships");
        }
        if constexpr (std::is_same_v<T, RegistryVerb::Obligation>) {
          return when(sub.json, "registry.obligation");
        }
        if constexpr (std::is_same_v<T, RegistryVerb::Closure>) {
          return when(sub.json, "registry.closure");
        }
        if constexpr (std::is_same_v<T, RegistryVerb::Impacts>) {
          return when(sub.json, "registry.impacts");
        }
        // Its failures are reported as text even under --json.
        if constexpr (std::is_same_v<T, RegistryVerb::Traceability>) return std::nullopt;
        if constexpr (std::is_same_v<T, RegistryVerb::Moves>)
          return when(sub.json, "registry.moves");
        if constexpr (std::is_same_v<T, RegistryVerb::Plan>) return when(sub.json, "registry.plan");
      },
      verb.value);
}

Name index_name(const std::optional<IndexVerb>& verb) {
  if (!verb) return std::nullopt;  // the build has no JSON form
  return std::visit(
      [](const auto& sub) -> Name {
        using T = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<T, IndexVerb::Check>) return when(sub.json, "index.check");
        // No flag is consulted here: a failing render is reported as text in every case.
        if constexpr (std::is_same_v<T, IndexVerb::Render>) return std::nullopt;
        if constexpr (std::is_same_v<T, IndexVerb::Orphans>) return when(sub.json, "index.orphans");
        if constexpr (std::is_same_v<T, IndexVerb::Diagnostics>) {
          return when(sub.json, "index.diagnostics");
        }
        if constexpr (std::is_same_v<T, IndexVerb::Owner>) return when(sub.json, "index.owner");
        if constexpr (std::is_same_v<T, IndexVerb::Coverage>) {
          return when(sub.json, "index.coverage");
        }
      },
      verb->value);
}

// Evaluate is tested for first and anything else is taken to be Compare. A third alternative would
// make std::get throw std::bad_variant_access, so it needs a test of its own before that line.
Name scope_name(const ScopeVerb& verb) {
  if (const auto* evaluate = std::get_if<ScopeVerb::Evaluate>(&verb.value)) {
    return when(evaluate->json, "scope.evaluate");
  }
  return when(std::get<ScopeVerb::Compare>(verb.value).json, "scope.compare");
}

}  // namespace

// The result tells report_run_failure which form to use, so a verb gets a name here only if its
// failures may appear as a JSON verdict. A new verb needs a branch, for the same reason as in
// registry_name.
std::optional<std::string_view> operation_name(const Verb& verb) {
  return std::visit(
      [](const auto& v) -> Name {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Verb::Capabilities>) {
          // Only the sub-verb's own --json counts once it is given.
          if (v.verb) {
            return when(std::get<CapabilitiesVerb::Verify>(v.verb->value).json,
                        "capabilities.verify");
          }
          return when(v.json, "capabilities");
        }
        if constexpr (std::is_same_v<T, Verb::Compile>) {
          // --json alone has no name: the runner refuses it and prints its own verdict.
          if (v.json && v.check) return "compile.check";
          // Reached only when check is unset or json is: with json, check and spec all given, the
          // name is "compile.check".
          if (v.json && v.spec) return "compile.spec";
          return std::nullopt;
        }
        if constexpr (std::is_same_v<T, Verb::Check>) return when(v.json, "check");
        if constexpr (std::is_same_v<T, Verb::Config>) {
          // std::get picks the one sub-verb handled here and throws if the variant holds another,
          // so a second config sub-verb needs a choice like the one in scope_name.
          return when(std::get<ConfigVerb::Show>(v.verb.value).json, "config.show");
        }
        if constexpr (std::is_same_v<T, Verb::Content>) {
          return when(std::get<ContentVerb::Select>(v.verb.value).json, "content.select");
        }
        if constexpr (std::is_same_v<T, Verb::Context>) {
          return when(std::get<ContextVerb::Packet>(v.verb.value).json, "context.packet");
        }
        if constexpr (std::is_same_v<T, Verb::Registry>) return registry_name(v.verb);
        if constexpr (std::is_same_v<T, Verb::Index>) return index_name(v.verb);
        if constexpr (std::is_same_v<T, Verb::Interface>) {
          return when(std::get<InterfaceVerb::Verify>(v.verb.value).json, "interface.verify");
        }
        if constexpr (std::is_same_v<T, Verb::Scope>) return scope_name(v.verb);
        if constexpr (std::is_same_v<T, Verb::Lint>) return when(v.json, "lint");
        if constexpr (std::is_same_v<T, Verb::Verify>) return when(v.json, "verify");
        if constexpr (std::is_same_v<T, Verb::Couple>) return when(v.json, "couple");
        if constexpr (std::is_same_v<T, Verb::Delta>) return when(v.json, "delta");
        // Compact has no name under any options, so its failures are printed as text.
        if constexpr (std::is_same_v<T, Verb::Compact>) return std::nullopt;
        if constexpr (std::is_same_v<T, Verb::Attest>) return when(v.json, "attest");
        if constexpr (std::is_same_v<T, Verb::VerifyAttestation>) {
          return when(v.json, "verify-attestation");
        }
      },
      verb.value);
}

}  // namespace brackwell
