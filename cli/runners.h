/*
 * Declares the entry points that carry out the verbs once the command line is typed. The value a
 * runner returns becomes the exit status of the process, and an error it returns is printed by
 * report_run_failure, so a runner should not print that error itself. Options the user may leave
 * out arrive as std::optional, the others as plain values. Several signatures have neighbouring
 * parameters of one type, which the compiler cannot tell apart if a caller swaps them.
 */
#pragma once
// One runner per verb. Each receives the repository root (capabilities
// excepted) and its verb's fields, prints its own answer and returns an
// exit code or a CommandError for the frame to report.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command_tree.h"
#include "core/support/command_error.h"

namespace brackwell {

// Describes `tree`, freshly built by the frame; reads no repository.
RunResult run_capabilities_command(const Command& tree, bool json,
                                   const std::optional<std::string>& operation,
                                   const std::optional<CapabilitiesVerb::Verify>& verify);

// Prints its own two refusals of option combinations and returns 3.
RunResult run_compile(const std::filesystem::path& root, bool check, bool json,
                      const std::optional<std::string>& spec, bool fail_on_warn);

// Three flags in a row: unresolved, warn, json. run_lint has fail_on_warn first instead, so a call
// cannot be copied from one to the other.
RunResult run_check_verb(const std::filesystem::path& root, bool fail_on_unresolved,
                         bool fail_on_warn, bool json);

RunResult run_config_show(const std::filesystem::path& root, bool json);

RunResult run_content_select(const std::filesystem::path& root, const ContentVerb::Select& select);

RunResult run_context_packet(const std::filesystem::path& root, const ContextVerb::Packet& packet);

// Takes the whole verb, so choosing among the registry sub-verbs is left to the runner. Its errors
// carry the name that registry_name picks for the same sub-verb.
RunResult run_registry(const std::filesystem::path& root, const RegistryVerb& verb);

// Without a sub-verb: build the index.
RunResult run_index_verb(const std::filesystem::path& root, const std::optional<IndexVerb>& verb);

RunResult run_interface_verify(const std::filesystem::path& root,
                               const InterfaceVerb::Verify& verify);

RunResult run_scope_command(const std::filesystem::path& root, const ScopeVerb& verb);

RunResult run_lint(const std::filesystem::path& root, bool fail_on_warn, bool fail_on_info,
                   bool json);

// The id, affected_by and head may each be absent, and the types alone do not rule out any
// combination of them.
RunResult run_verify_command(const std::filesystem::path& root,
                             const std::optional<std::string>& id, bool plan,
                             const std::optional<std::string>& affected_by,
                             const std::optional<std::string>& head, bool json);

// base and head are plain strings and must hold a value by the time of the call, unlike the
// optional files and waiver date. waiver_uses may be empty.
RunResult run_couple_command(const std::filesystem::path& root, const std::string& base,
                             const std::string& head,
                             const std::optional<std::filesystem::path>& pr_body,
                             const std::optional<std::filesystem::path>& paths_from,
                             bool include_uncommitted,
                             const std::optional<std::string>& waiver_as_of,
                             const std::vector<std::string>& waiver_uses, bool json);

// base comes before head, as in run_couple_command; swapping them would still compile.
RunResult run_delta_command(const std::filesystem::path& root, const std::string& base,
                            const std::string& head, bool json);

// operation_name gives this verb no name, so an error returned from here is printed as text on
// stderr.
RunResult run_compact(const std::filesystem::path& root, const std::filesystem::path& plan_file,
                      bool plan, bool force, const std::filesystem::path& map_out);

RunResult run_attest(const std::filesystem::path& root, const std::optional<std::string>& spec,
                     bool with_coupling, bool snapshot, bool sign,
                     const std::optional<std::filesystem::path>& key,
                     const std::optional<std::string>& key_id, bool json);

// The three flags come in the order snapshot, recompute, signature, and json is last, after the
// optional paths.
RunResult run_verify_attestation(const std::filesystem::path& root,
                                 const std::optional<std::string>& spec, bool snapshot,
                                 bool recompute, bool signature,
                                 const std::optional<std::filesystem::path>& attestation,
                                 const std::optional<std::filesystem::path>& public_key,
                                 const std::optional<std::filesystem::path>& seal, bool json);

}  // namespace brackwell
