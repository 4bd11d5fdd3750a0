/*
 * Turns parsed argument values, held in one ArgMatches per command level, into the typed Cli
 * value. match_cli_args reads the global repository option, finds the verb in a table and calls
 * its matcher with the nested level; group matchers go down one level more. A matcher fills its
 * record through Fields, which remembers the first missing value, and done() then returns either
 * the record or that error. Errors come back through std::expected. The names and ids used here
 * must agree with the grammar files.
 */
#include "cli/match_cli_args.h"

#include <array>

#include <fmt/format.h>

namespace brackwell {
namespace {

namespace fs = std::filesystem;

// Used when a level that needs a sub-verb has none, as opposed to invalid_subcommand, where a name
// was given but no branch or table entry knows it.
MatchError missing_subcommand() {
  return {MatchErrorKind::MissingSubcommand, "a subcommand is required but one was not provided"};
}

MatchError invalid_subcommand(std::string_view name) {
  return {MatchErrorKind::InvalidSubcommand,
          fmt::format("the subcommand '{}' wasn't recognized", name)};
}

// Reads one command level's values by id; the first missing value is the error.
class Fields {
 public:
  // Keeps a reference, so the matches must outlive this object. The matchers meet this by building
  // it on their parameter or on a level nested in that parameter.
  explicit Fields(const ArgMatches& matches) : matches_(matches) {}

  // A flag without a recorded value counts as missing, not as false. The false returned in that
  // case is a filler that lets the caller read on; done() discards the record built from it.
  bool flag(std::string_view id) {
    std::optional<bool> value = matches_.get_flag(id);
    if (!value) missing(id);
    return value.value_or(false);
  }
  // Reads a value that has to be there. When it is missing, the error is noted and an empty string
  // returned, so callers need no check after each read but must finish with done().
  std::string text(std::string_view id) {
    std::optional<std::string> value = matches_.get_one(id);
    if (!value) missing(id);
    return value.value_or(std::string());
  }
  // Goes through text(), so a missing path is recorded as an error too.
  fs::path path(std::string_view id) { return fs::path(text(id)); }
  // Absence is a normal result here and records no error. Choosing between this and text() is what
  // makes a field optional or required during matching.
  std::optional<std::string> optional_text(std::string_view id) { return matches_.get_one(id); }
  std::optional<fs::path> optional_path(std::string_view id) {
    std::optional<std::string> value = matches_.get_one(id);
    if (!value) return std::nullopt;
    return fs::path(*value);
  }
  // Records no error, so a verb that needs at least one value cannot rely on done() to report an
  // empty list.
  std::vector<std::string> list(std::string_view id) { return matches_.get_many(id); }

  // The value built from the fields, or the first error.
  template <class T>
  std::expected<T, MatchError> done(T value) {
    // Must come after the last read, since an error noted later would go unreported. The error is
    // moved out, so a Fields object is finished after one call.
    if (error_) return std::unexpected(std::move(*error_));
    return value;
  }

 private:
  void missing(std::string_view id) {
    // Keeps the first error. If `compare` lacks both `a` and `b`, the message names `a`, because
    // that field is read first; reordering reads changes which argument gets reported.
    if (!error_) {
      error_ = MatchError{MatchErrorKind::MissingRequiredArgument,
                          fmt::format("the following required argument was not provided: {}", id)};
    }
  }

  const ArgMatches& matches_;
  std::optional<MatchError> error_;
};

// The chosen sub-verb of a group that requires one.
std::expected<std::pair<std::string, const ArgMatches*>, MatchError> required_sub(
    const ArgMatches& matches) {
  // Both the name and the nested matches have to be present. The name is copied into the result,
  // but the pointer is borrowed from `matches` and is valid only as long as that object.
  if (!matches.subcommand_name || !matches.subcommand) return std::unexpected(missing_subcommand());
  return std::pair<std::string, const ArgMatches*>{*matches.subcommand_name,
                                                   matches.subcommand.get()};
}

std::expected<CapabilitiesVerb, MatchError> match_capabilities_args(const ArgMatches& matches) {
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  if (sub->first != "verify") return std::unexpected(invalid_subcommand(sub->first));
  Fields f(*sub->second);
  CapabilitiesVerb::Verify verify;
  verify.expect = f.list("expect");
  verify.json = f.flag("json");
  return f.done(CapabilitiesVerb{verify});
}

// The verb's own options are read and checked before the sub-verb, so an error among them is
// reported first. The sub-verb is optional, unlike in the groups that start with required_sub.
std::expected<Verb, MatchError> match_capabilities(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Capabilities value;
  value.json = f.flag("json");
  value.operation = f.optional_text("operation");
  auto done = f.done(value);
  if (!done) return std::unexpected(done.error());
  // Comparing an empty optional with the name gives false, so a plain `capabilities` skips this
  // block and leaves the record's verb as it was constructed.
  if (matches.subcommand_name == "verify") {
    auto sub = match_capabilities_args(matches);
    if (!sub) return std::unexpected(sub.error());
    done->verb = std::move(*sub);
  }
  return Verb{std::move(*done)};
}

std::expected<Verb, MatchError> match_compile(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Compile value;
  value.check = f.flag("check");
  value.json = f.flag("json");
  value.spec = f.optional_text("spec");
  value.fail_on_warn = f.flag("fail_on_warn");
  // The Verb is built before done() looks for an error. If one was noted, the finished value is
  // simply dropped.
  return f.done(Verb{value});
}

std::expected<Verb, MatchError> match_check(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Check value;
  value.fail_on_unresolved = f.flag("fail_on_unresolved");
  value.fail_on_warn = f.flag("fail_on_warn");
  value.json = f.flag("json");
  return f.done(Verb{value});
}

std::expected<Verb, MatchError> match_config(const ArgMatches& matches) {
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  if (sub->first != "show") return std::unexpected(invalid_subcommand(sub->first));
  Fields f(*sub->second);
  ConfigVerb::Show show;
  show.json = f.flag("json");
  // Three layers are wrapped by hand: the sub-verb record, the group's sub-verb type and the Verb.
  // The groups whose matcher returns only the middle layer leave the last step to wrap().
  return f.done(Verb{Verb::Config{ConfigVerb{show}}});
}

template <class Record>
std::expected<Record, MatchError> match_snapshot_request(const ArgMatches& matches) {
  // Shared by `content select` and `context packet`. Any Record works that can be
  // default-constructed and has these four members; `revision` is the one value that may be
  // absent.
  Fields f(matches);
  Record record;
  record.request = f.path("request");
  record.repository = f.text("repository");
  record.revision = f.optional_text("revision");
  record.json = f.flag("json");
  return f.done(std::move(record));
}

std::expected<ContentVerb, MatchError> match_content_args(const ArgMatches& matches) {
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  if (sub->first != "select") return std::unexpected(invalid_subcommand(sub->first));
  // The record is read from the nested level, `*sub->second`, not from `matches`, which holds only
  // the values of the group itself.
  auto select = match_snapshot_request<ContentVerb::Select>(*sub->second);
  if (!select) return std::unexpected(select.error());
  return ContentVerb{std::move(*select)};
}

std::expected<ContextVerb, MatchError> match_context_args(const ArgMatches& matches) {
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  if (sub->first != "packet") return std::unexpected(invalid_subcommand(sub->first));
  auto packet = match_snapshot_request<ContextVerb::Packet>(*sub->second);
  if (!packet) return std::unexpected(packet.error());
  return ContextVerb{std::move(*packet)};
}

std::expected<InterfaceVerb, MatchError> match_interface_args(const ArgMatches& matches) {
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  if (sub->first != "verify") return std::unexpected(invalid_subcommand(sub->first));
  Fields f(*sub->second);
  InterfaceVerb::Verify verify;
  verify.exports = f.list("exports");
  verify.spec = f.optional_text("spec");
  verify.json = f.flag("json");
  return f.done(InterfaceVerb{std::move(verify)});
}

// Picks the record type by sub-verb name, and each branch reads just the ids its grammar entry
// declares. A new sub-verb needs a branch here and a push in add_registry_subcommands; without the
// branch its name falls through to the error at the end.
std::expected<RegistryVerb, MatchError> match_registry_args(const ArgMatches& matches) {
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  const std::string& name = sub->first;
  // Can be built before the name is known, because it reads nothing until a field is asked for.
  Fields f(*sub->second);
  if (name == "list") {
    RegistryVerb::List v;
    v.status = f.optional_text("status");
    v.json = f.flag("json");
    v.ids_only = f.flag("ids_only");
    return f.done(RegistryVerb{std::move(v)});
  }
  if (name == "show") {
    RegistryVerb::Show v;
    v.id = f.text("id");
    v.json = f.flag("json");
    return f.done(RegistryVerb{std::move(v)});
  }
  // Sub-verb names carry hyphens, as typed on the command line, while argument ids such as
  // `nonzero_only` carry underscores.
  if (name == "status-report") {
    RegistryVerb::StatusReport v;
    v.json = f.flag("json");
    v.nonzero_only = f.flag("nonzero_only");
    return f.done(RegistryVerb{v});
  }
  if (name == "relationships") {
    RegistryVerb::Relationships v;
    v.id = f.text("id");
    v.json = f.flag("json");
    return f.done(RegistryVerb{std::move(v)});
  }
  if (name == "obligation") {
    RegistryVerb::Obligation v;
    v.reference = f.text("reference");
    v.json = f.flag("json");
    return f.done(RegistryVerb{std::move(v)});
  }
  if (name == "closure") {
    RegistryVerb::Closure v;
    // Kept as text, not turned into a path as in match_snapshot_request, since the grammar allows
    // `-` for stdin here.
    v.request = f.text("request");
    v.json = f.flag("json");
    return f.done(RegistryVerb{std::move(v)});
  }
  if (name == "impacts") {
    RegistryVerb::Impacts v;
    v.target = f.optional_text("target");
    v.declared_by = f.optional_text("declared_by");
    v.json = f.flag("json");
    return f.done(RegistryVerb{std::move(v)});
  }
  if (name == "traceability") {
    RegistryVerb::Traceability v;
    v.declared_by = f.optional_text("declared_by");
    v.obligation = f.optional_text("obligation");
    v.state = f.optional_text("state");
    v.json = f.flag("json");
    return f.done(RegistryVerb{std::move(v)});
  }
  if (name == "moves") {
    RegistryVerb::Moves v;
    // Optional by design: without a path the verb lists every declared move, so absence must not
    // become an error.
    v.path = f.optional_text("path");
    v.json = f.flag("json");
    return f.done(RegistryVerb{std::move(v)});
  }
  if (name == "plan") {
    RegistryVerb::Plan v;
    v.json = f.flag("json");
    v.next = f.flag("next");
    return f.done(RegistryVerb{v});
  }
  return std::unexpected(invalid_subcommand(name));
}

// Works like match_registry_args, one branch per sub-verb. It expects a sub-verb to be present;
// match_index makes sure of that before calling it.
std::expected<IndexVerb, MatchError> match_index_args(const ArgMatches& matches) {
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  const std::string& name = sub->first;
  Fields f(*sub->second);
  if (name == "check") {
    IndexVerb::Check v;
    v.slice = f.optional_text("slice");
    v.fail_on_unresolved = f.flag("fail_on_unresolved");
    v.json = f.flag("json");
    return f.done(IndexVerb{std::move(v)});
  }
  // There is nothing to read, so no error can have been noted. Going through done() just gives
  // this branch the same result type as the others.
  if (name == "render") return f.done(IndexVerb{IndexVerb::Render{}});
  if (name == "orphans") {
    IndexVerb::Orphans v;
    v.json = f.flag("json");
    return f.done(IndexVerb{v});
  }
  if (name == "diagnostics") {
    IndexVerb::Diagnostics v;
    v.json = f.flag("json");
    return f.done(IndexVerb{v});
  }
  if (name == "owner") {
    IndexVerb::Owner v;
    v.path = f.text("path");
    v.json = f.flag("json");
    return f.done(IndexVerb{std::move(v)});
  }
  if (name == "coverage") {
    IndexVerb::Coverage v;
    v.json = f.flag("json");
    v.fail_on_untraced = f.flag("fail_on_untraced");
    // An absent option stays an empty optional instead of becoming an empty path, so the verb can
    // tell "not given" from a given value.
    v.paths_from = f.optional_path("paths_from");
    return f.done(IndexVerb{std::move(v)});
  }
  return std::unexpected(invalid_subcommand(name));
}

std::expected<Verb, MatchError> match_index(const ArgMatches& matches) {
  Verb::Index value;
  // The presence test has to come first, as the name is dereferenced in the second half. No
  // sub-verb, or a name outside the known list, skips the block and leaves the verb empty, which
  // is the plain `index` call.
  if (matches.subcommand_name && has_index_subcommand(*matches.subcommand_name)) {
    auto sub = match_index_args(matches);
    if (!sub) return std::unexpected(sub.error());
    value.verb = std::move(*sub);
  }
  return Verb{std::move(value)};
}

// Both sub-verbs read their documents with text(), so each document argument is required. For
// `compare` the two are kept apart as `a` and `b` in the order given.
std::expected<ScopeVerb, MatchError> match_scope_args(const ArgMatches& matches) {
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  Fields f(*sub->second);
  if (sub->first == "evaluate") {
    ScopeVerb::Evaluate v;
    v.scope = f.text("scope");
    v.json = f.flag("json");
    return f.done(ScopeVerb{std::move(v)});
  }
  if (sub->first == "compare") {
    ScopeVerb::Compare v;
    v.a = f.text("a");
    v.b = f.text("b");
    v.json = f.flag("json");
    return f.done(ScopeVerb{std::move(v)});
  }
  return std::unexpected(invalid_subcommand(sub->first));
}

// Wraps a group's sub-verb value into its Verb variant.
template <class Group, class Value>
std::expected<Verb, MatchError> wrap(std::expected<Value, MatchError> sub) {
  // The caller names the group and the value type is deduced, as in
  // wrap<Verb::Scope>(match_scope_args(m)). An error passes through unchanged; a value is moved
  // into the group and then into the Verb.
  if (!sub) return std::unexpected(std::move(sub.error()));
  return Verb{Group{std::move(*sub)}};
}

std::expected<Verb, MatchError> match_lint(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Lint value;
  value.fail_on_warn = f.flag("fail_on_warn");
  value.fail_on_info = f.flag("fail_on_info");
  value.json = f.flag("json");
  return f.done(Verb{value});
}

// Apart from the flags, each value is optional, and no combination is rejected at this point. That
// includes `head`, which match_couple and match_delta require.
std::expected<Verb, MatchError> match_verify(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Verify value;
  value.id = f.optional_text("id");
  value.plan = f.flag("plan");
  value.affected_by = f.optional_text("affected_by");
  value.head = f.optional_text("head");
  value.json = f.flag("json");
  return f.done(Verb{std::move(value)});
}

std::expected<Verb, MatchError> match_couple(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Couple value;
  // `base` and `head` must have a value in the matches, and `base` is the one named if both are
  // missing. The paths and the waiver date may be absent, and `waiver_uses` may hold several
  // values.
  value.base = f.text("base");
  value.head = f.text("head");
  value.pr_body = f.optional_path("pr_body");
  value.paths_from = f.optional_path("paths_from");
  value.include_uncommitted = f.flag("include_uncommitted");
  value.waiver_as_of = f.optional_text("waiver_as_of");
  value.waiver_uses = f.list("waiver_uses");
  value.json = f.flag("json");
  return f.done(Verb{std::move(value)});
}

std::expected<Verb, MatchError> match_delta(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Delta value;
  value.base = f.text("base");
  value.head = f.text("head");
  value.json = f.flag("json");
  return f.done(Verb{std::move(value)});
}

std::expected<Verb, MatchError> match_compact(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Compact value;
  // Both paths of this verb are required. With neither present the error names `plan_file`, as it
  // is read before `map_out`.
  value.plan_file = f.path("plan_file");
  value.plan = f.flag("plan");
  value.force = f.flag("force");
  value.map_out = f.path("map_out");
  return f.done(Verb{std::move(value)});
}

std::expected<Verb, MatchError> match_attest(const ArgMatches& matches) {
  Fields f(matches);
  Verb::Attest value;
  value.spec = f.optional_text("spec");
  value.with_coupling = f.flag("with_coupling");
  value.snapshot = f.flag("snapshot");
  value.sign = f.flag("sign");
  // The key and its id are optional whether or not `sign` is set; the three are copied
  // independently of one another.
  value.key = f.optional_path("key");
  value.key_id = f.optional_text("key_id");
  value.json = f.flag("json");
  return f.done(Verb{std::move(value)});
}

std::expected<Verb, MatchError> match_verify_attestation(const ArgMatches& matches) {
  Fields f(matches);
  Verb::VerifyAttestation value;
  value.spec = f.optional_text("spec");
  value.snapshot = f.flag("snapshot");
  value.recompute = f.flag("recompute");
  // `signature` is a flag, whereas the attestation, the public key and the seal are optional
  // paths.
  value.signature = f.flag("signature");
  value.attestation = f.optional_path("attestation");
  value.public_key = f.optional_path("public_key");
  value.seal = f.optional_path("seal");
  value.json = f.flag("json");
  return f.done(Verb{std::move(value)});
}

using VerbMatcher = std::expected<Verb, MatchError> (*)(const ArgMatches&);

// Holds a view of the name, so the text must outlive the table; the string literals used below do.
// The matcher is a plain function pointer, which a lambda converts to only if it captures nothing.
struct VerbMatchEntry {
  std::string_view name;
  VerbMatcher match;
};

// Built once, on the first call, and shared afterwards. The size is written in both array types,
// so a new verb means raising both. Too small a size does not compile, while too large a one
// leaves an entry with an empty name and a null matcher. The names must equal those pushed by
// add_verb_subcommands.
const std::array<VerbMatchEntry, 17>& verb_matchers() {
  static const std::array<VerbMatchEntry, 17> table = {{
      {"capabilities", match_capabilities},
      {"compile", match_compile},
      {"check", match_check},
      {"config", match_config},
      {"content", [](const ArgMatches& m) { return wrap<Verb::Content>(match_content_args(m)); }},
      {"context", [](const ArgMatches& m) { return wrap<Verb::Context>(match_context_args(m)); }},
      {"registry",
       [](const ArgMatches& m) { return wrap<Verb::Registry>(match_registry_args(m)); }},
      {"index", match_index},
      {"interface",
       [](const ArgMatches& m) { return wrap<Verb::Interface>(match_interface_args(m)); }},
      {"scope", [](const ArgMatches& m) { return wrap<Verb::Scope>(match_scope_args(m)); }},
      {"lint", match_lint},
      {"verify", match_verify},
      {"couple", match_couple},
      {"delta", match_delta},
      {"compact", match_compact},
      {"attest", match_attest},
      {"verify-attestation", match_verify_attestation},
  }};
  return table;
}

}  // namespace

// Compares the whole name, case included. The list mirrors the branches of match_index_args: a
// name missing here never reaches its branch through match_index, and a name without a branch ends
// as an unrecognized subcommand.
bool has_index_subcommand(std::string_view name) {
  static constexpr std::array<std::string_view, 6> names = {"check",       "render", "orphans",
                                                            "diagnostics", "owner",  "coverage"};
  for (std::string_view known : names) {
    if (name == known) return true;
  }
  return false;
}

std::expected<Cli, MatchError> match_cli_args(const ArgMatches& matches) {
  std::optional<fs::path> repo;
  // Read directly instead of through Fields, because leaving out the option is no error and simply
  // keeps `repo` empty.
  if (std::optional<std::string> value = matches.get_one("repo")) repo = fs::path(*value);
  auto sub = required_sub(matches);
  if (!sub) return std::unexpected(sub.error());
  for (const VerbMatchEntry& entry : verb_matchers()) {
    if (entry.name != sub->first) continue;
    // Passes the verb's own level down. For `registry show`, the entry found is `registry`, and
    // the level handed over is the one whose subcommand name is `show`.
    auto verb = entry.match(*sub->second);
    if (!verb) return std::unexpected(std::move(verb.error()));
    return Cli{std::move(repo), std::move(*verb)};
  }
  // Reached when the table has no such name, which would include a verb added to the grammar but
  // not to verb_matchers.
  return std::unexpected(invalid_subcommand(sub->first));
}

}  // namespace brackwell
