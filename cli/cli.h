/*
 * Holds one parsed invocation as plain nested data, with no parsing or checking of its own. Cli
 * wraps a Verb, whose variant names the chosen command and carries its options; a command with
 * sub-verbs carries another struct whose own variant picks again, as in Verb::Registry and then
 * RegistryVerb::Show. An unset optional means the option was not given, and flags start false.
 * Combinations that make no sense can still be stored here, so the runners that receive these
 * fields have to refuse them.
 */
#pragma once
// The typed command line: one value per verb, filled from the parse by id.
// Variant names repeat across enumerations (Verify, Check, Show), so they
// are always written qualified: Verb::Verify, IndexVerb::Check.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brackwell {

struct CapabilitiesVerb {
  struct Verify {
    // Raw option text. parse_expect_values turns it into pins when the verb runs, so a malformed
    // entry can get as far as this field.
    std::vector<std::string> expect;
    bool json = false;
    bool operator==(const Verify&) const = default;
  };
  // A variant even with one alternative, so that another sub-verb can be added without changing
  // how the choice is held or compared.
  std::variant<Verify> value;
  bool operator==(const CapabilitiesVerb&) const = default;
};

struct ConfigVerb {
  struct Show {
    bool json = false;
    bool operator==(const Show&) const = default;
  };
  std::variant<Show> value;
  bool operator==(const ConfigVerb&) const = default;
};

// The fields of `content select` and `context packet`.
struct SnapshotRequest {
  std::filesystem::path request;
  std::string repository;
  std::optional<std::string> revision;
  bool json = false;
  bool operator==(const SnapshotRequest&) const = default;
};

struct ContentVerb {
  // Adds no fields and declares no equality: two Select values compare through the base's
  // operator==, which sees the base's fields alone. A field added here would be left out of that
  // comparison until Select declares its own.
  struct Select : SnapshotRequest {};
  std::variant<Select> value;
  bool operator==(const ContentVerb&) const = default;
};

struct ContextVerb {
  // A type of its own although it has the same fields as ContentVerb::Select, so one request
  // cannot be passed where the other is expected.
  struct Packet : SnapshotRequest {};
  std::variant<Packet> value;
  bool operator==(const ContextVerb&) const = default;
};

struct InterfaceVerb {
  struct Verify {
    std::vector<std::string> exports;
    std::optional<std::string> spec;
    bool json = false;
    bool operator==(const Verify&) const = default;
  };
  std::variant<Verify> value;
  bool operator==(const InterfaceVerb&) const = default;
};

struct RegistryVerb {
  struct List {
    std::optional<std::string> status;
    bool json = false;
    bool ids_only = false;
    bool operator==(const List&) const = default;
  };
  struct Show {
    std::string id;
    bool json = false;
    bool operator==(const Show&) const = default;
  };
  struct StatusReport {
    bool json = false;
    bool nonzero_only = false;
    bool operator==(const StatusReport&) const = default;
  };
  struct Relationships {
    std::string id;
    bool json = false;
    bool operator==(const Relationships&) const = default;
  };
  struct Obligation {
    std::string reference;
    bool json = false;
    bool operator==(const Obligation&) const = default;
  };
  struct Closure {
    std::string request;
    bool json = false;
    bool operator==(const Closure&) const = default;
  };
  struct Impacts {
    // Independent filters: neither, one or both may be set, and the struct gives no precedence
    // between them.
    std::optional<std::string> target;
    std::optional<std::string> declared_by;
    bool json = false;
    bool operator==(const Impacts&) const = default;
  };
  struct Traceability {
    std::optional<std::string> declared_by;
    std::optional<std::string> obligation;
    std::optional<std::string> state;
    bool json = false;
    bool operator==(const Traceability&) const = default;
  };
  struct Moves {
    std::optional<std::string> path;
    bool json = false;
    bool operator==(const Moves&) const = default;
  };
  struct Plan {
    bool json = false;
    bool next = false;
    bool operator==(const Plan&) const = default;
  };
  // List comes first, so a default-constructed RegistryVerb holds a List. Reordering the
  // alternatives changes that default and the variant's index() values, but not code that selects
  // by type.
  std::variant<List, Show, StatusReport, Relationships, Obligation, Closure, Impacts, Traceability,
               Moves, Plan>
      value;
  bool operator==(const RegistryVerb&) const = default;
};

struct IndexVerb {
  struct Check {
    std::optional<std::string> slice;
    bool fail_on_unresolved = false;
    bool json = false;
    bool operator==(const Check&) const = default;
  };
  struct Render {
    // No options, so two Render values are equal by definition; the type alone carries the choice.
    bool operator==(const Render&) const = default;
  };
  struct Orphans {
    bool json = false;
    bool operator==(const Orphans&) const = default;
  };
  struct Diagnostics {
    bool json = false;
    bool operator==(const Diagnostics&) const = default;
  };
  struct Owner {
    std::string path;
    bool json = false;
    bool operator==(const Owner&) const = default;
  };
  struct Coverage {
    bool json = false;
    bool fail_on_untraced = false;
    std::optional<std::filesystem::path> paths_from;
    bool operator==(const Coverage&) const = default;
  };
  std::variant<Check, Render, Orphans, Diagnostics, Owner, Coverage> value;
  bool operator==(const IndexVerb&) const = default;
};

struct ScopeVerb {
  struct Evaluate {
    std::string scope;
    bool json = false;
    bool operator==(const Evaluate&) const = default;
  };
  struct Compare {
    std::string a;
    std::string b;
    bool json = false;
    bool operator==(const Compare&) const = default;
  };
  std::variant<Evaluate, Compare> value;
  bool operator==(const ScopeVerb&) const = default;
};

struct Verb {
  struct Capabilities {
    bool json = false;
    std::optional<std::string> operation;
    // Absent when no sub-verb was given. operation and verb can both be set here;
    // run_capabilities_command refuses that pair.
    std::optional<CapabilitiesVerb> verb;
    bool operator==(const Capabilities&) const = default;
  };
  struct Compile {
    bool check = false;
    bool json = false;
    std::optional<std::string> spec;
    bool fail_on_warn = false;
    bool operator==(const Compile&) const = default;
  };
  struct Check {
    // Matters once the index is fresh and has no unresolved claims; before that, run_check_verb
    // already fails the index half.
    bool fail_on_unresolved = false;
    bool fail_on_warn = false;
    bool json = false;
    bool operator==(const Check&) const = default;
  };
  struct Config {
    ConfigVerb verb;
    bool operator==(const Config&) const = default;
  };
  struct Content {
    ContentVerb verb;
    bool operator==(const Content&) const = default;
  };
  struct Context {
    ContextVerb verb;
    bool operator==(const Context&) const = default;
  };
  struct Registry {
    RegistryVerb verb;
    bool operator==(const Registry&) const = default;
  };
  struct Index {
    std::optional<IndexVerb> verb;  // absent: build
    bool operator==(const Index&) const = default;
  };
  struct Interface {
    InterfaceVerb verb;
    bool operator==(const Interface&) const = default;
  };
  struct Scope {
    ScopeVerb verb;
    bool operator==(const Scope&) const = default;
  };
  struct Lint {
    bool fail_on_warn = false;
    bool fail_on_info = false;
    bool json = false;
    bool operator==(const Lint&) const = default;
  };
  struct Verify {
    std::optional<std::string> id;
    bool plan = false;
    std::optional<std::string> affected_by;
    std::optional<std::string> head;  // absent: the runner uses "HEAD"
    bool json = false;
    bool operator==(const Verify&) const = default;
  };
  struct Couple {
    // base and head are plain strings, so there is no way to say that one was not given, unlike
    // Verify::head, which may be absent.
    std::string base;
    std::string head;
    std::optional<std::filesystem::path> pr_body;
    std::optional<std::filesystem::path> paths_from;
    bool include_uncommitted = false;
    std::optional<std::string> waiver_as_of;
    std::vector<std::string> waiver_uses;
    bool json = false;
    bool operator==(const Couple&) const = default;
  };
  struct Delta {
    std::string base;
    std::string head;
    bool json = false;
    bool operator==(const Delta&) const = default;
  };
  struct Compact {
    // plan_file is the document to read, while plan asks for a run that applies nothing. The names
    // are close but the settings are separate.
    std::filesystem::path plan_file;
    bool plan = false;
    bool force = false;
    // Not optional even with plan set: run_compact checks this destination on such a run as well.
    std::filesystem::path map_out;
    bool operator==(const Compact&) const = default;
  };
  // The struct admits combinations that run_attest turns down: snapshot with spec or
  // with_coupling, spec with with_coupling, and sign without key.
  struct Attest {
    std::optional<std::string> spec;
    bool with_coupling = false;
    bool snapshot = false;
    bool sign = false;
    std::optional<std::filesystem::path> key;
    // When absent, the seal's key id is the signing key's public key in hex. Without sign, both
    // key and key_id are ignored.
    std::optional<std::string> key_id;
    bool json = false;
    bool operator==(const Attest&) const = default;
  };
  struct VerifyAttestation {
    std::optional<std::string> spec;
    bool snapshot = false;
    bool recompute = false;
    bool signature = false;
    std::optional<std::filesystem::path> attestation;
    std::optional<std::filesystem::path> public_key;
    std::optional<std::filesystem::path> seal;
    bool json = false;
    bool operator==(const VerifyAttestation&) const = default;
  };

  std::variant<Capabilities, Compile, Check, Config, Content, Context, Registry, Index, Interface,
               Scope, Lint, Verify, Couple, Delta, Compact, Attest, VerifyAttestation>
      value;
  // The variant compares which alternative is held before its fields, so a Compile and a Check
  // that both have just json set are unequal.
  bool operator==(const Verb&) const = default;
};

struct Cli {
  std::optional<std::filesystem::path> repo;
  Verb verb;
  bool operator==(const Cli&) const = default;
};

}  // namespace brackwell
