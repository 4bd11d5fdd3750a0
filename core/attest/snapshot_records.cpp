/*
 * Turns an authority snapshot into JSON and reads one back. Reading is driven by tables that pair
 * each JSON key with a struct member, nested the way the document is; writing is a separate set of
 * functions that spell the same keys out again. A member that is added, renamed or made optional
 * therefore has to change in the struct, its table and the writer together, or a written snapshot
 * no longer reads back as the same value. The canonical bytes are the pretty rendering of the
 * writer's value.
 */
#include "core/attest/snapshot_records.h"

#include "core/support/json_write.h"

namespace brackwell {
namespace {

// The table is a function-local static: it is built on the first call, with thread-safe
// initialisation, and the returned reference stays valid until static destruction. The other
// tables here follow the same pattern.
const Record<SnapshotConfig>& snapshot_config_record() {
  static const Record<SnapshotConfig> record = Record<SnapshotConfig>("SnapshotConfig")
                                                   .required("present", &SnapshotConfig::present)
                                                   .optional("hash", &SnapshotConfig::hash);
  return record;
}

// Every member here is a plain required string. The table lists no accepted versions, so the
// strings are read as stored and any judgement about them belongs to the comparison with a rebuilt
// snapshot.
const Record<SnapshotSchemas>& snapshot_schemas_record() {
  static const Record<SnapshotSchemas> record =
      Record<SnapshotSchemas>("SnapshotSchemas")
          .required("registry", &SnapshotSchemas::registry)
          .required("index", &SnapshotSchemas::index)
          .required("corpusAttestation", &SnapshotSchemas::corpus_attestation)
          .required("specAttestation", &SnapshotSchemas::spec_attestation);
  return record;
}

// The `specs` key here is a count. The top-level `specs` key of the snapshot is the list of spec
// records, so the two must not be mixed up when a table is edited.
const Record<SnapshotCorpus>& snapshot_corpus_record() {
  static const Record<SnapshotCorpus> record =
      Record<SnapshotCorpus>("SnapshotCorpus")
          .required("specs", &SnapshotCorpus::specs)
          .required("inputsManifestHash", &SnapshotCorpus::inputs_manifest_hash)
          .required("registryHash", &SnapshotCorpus::registry_hash);
  return record;
}

// One table serves both the registry and the index tree, so a change to it alters both places in
// the document. The hash is optional because a tree with 0 files has none.
const Record<CommittedTree>& snapshot_committed_tree_record() {
  static const Record<CommittedTree> record =
      Record<CommittedTree>("CommittedTree")
          .required("files", &CommittedTree::files)
          .optional("hash", &CommittedTree::hash)
          .required("matchesRecompute", &CommittedTree::matches_recompute);
  return record;
}

// Calling the inner table function inside this initialiser makes the inner table finish
// construction first and be destroyed last, whatever order the functions are first called in. A
// namespace-scope table reaching into another source file would have no such guarantee.
const Record<SnapshotCommitted>& snapshot_committed_record() {
  static const Record<SnapshotCommitted> record =
      Record<SnapshotCommitted>("SnapshotCommitted")
          .required("registry", &SnapshotCommitted::registry, snapshot_committed_tree_record())
          .required("index", &SnapshotCommitted::index, snapshot_committed_tree_record());
  return record;
}

const Record<SnapshotGovernanceInputs>& snapshot_governance_record() {
  static const Record<SnapshotGovernanceInputs> record =
      Record<SnapshotGovernanceInputs>("SnapshotGovernanceInputs")
          .required("paths", &SnapshotGovernanceInputs::paths)
          .optional("hash", &SnapshotGovernanceInputs::hash);
  return record;
}

// Only the id and status are required. The four optional keys match the four rows of the array in
// snapshot_spec_json; a key present in one place alone would be written and not known to the
// reader, or read and not written.
const Record<SnapshotSpec>& snapshot_spec_record() {
  static const Record<SnapshotSpec> record =
      Record<SnapshotSpec>("SnapshotSpec")
          .required("id", &SnapshotSpec::id)
          .required("status", &SnapshotSpec::status)
          .optional("implementation", &SnapshotSpec::implementation)
          .optional("territoryDigest", &SnapshotSpec::territory_digest)
          .optional("specAttestationHash", &SnapshotSpec::spec_attestation_hash)
          .optional("specAttestationUnavailable", &SnapshotSpec::spec_attestation_unavailable);
  return record;
}

// Of the optional members in the document, stateDir is the one the writer puts out even when
// unset, as null. The three lists are required, so an empty one appears as an empty array and not
// as a missing key.
const Record<SnapshotExclusions>& snapshot_exclusions_record() {
  static const Record<SnapshotExclusions> record =
      Record<SnapshotExclusions>("SnapshotExclusions")
          .required("resolverExclusions", &SnapshotExclusions::resolver_exclusions)
          .optional("stateDir", &SnapshotExclusions::state_dir)
          .required("unwitnessedAllowed", &SnapshotExclusions::unwitnessed_allowed)
          .required("bypassPrefixes", &SnapshotExclusions::bypass_prefixes);
  return record;
}

// The root table, which pulls in the others on its first use. Nested structs described in this
// source pass their own table, and `specs` wraps the single-spec table in list_of. `tool` and
// `verdicts` pass none, since their types come from other headers; for SnapshotVerdicts the reader
// is the read_value overload declared beside it.
const Record<AuthoritySnapshot>& snapshot_record() {
  static const Record<AuthoritySnapshot> record =
      Record<AuthoritySnapshot>("AuthoritySnapshot")
          .required("schemaVersion", &AuthoritySnapshot::schema_version)
          .required("tool", &AuthoritySnapshot::tool)
          .required("digest", &AuthoritySnapshot::digest)
          .required("config", &AuthoritySnapshot::config, snapshot_config_record())
          .required("schemas", &AuthoritySnapshot::schemas, snapshot_schemas_record())
          .required("corpus", &AuthoritySnapshot::corpus, snapshot_corpus_record())
          .required("committed", &AuthoritySnapshot::committed, snapshot_committed_record())
          .required("governanceInputs", &AuthoritySnapshot::governance_inputs,
                    snapshot_governance_record())
          .required("verdicts", &AuthoritySnapshot::verdicts)
          .required("specs", &AuthoritySnapshot::specs, list_of(snapshot_spec_record()))
          .required("exclusions", &AuthoritySnapshot::exclusions, snapshot_exclusions_record());
  return record;
}

// An unset hash adds no key at all, not a null. The difference matters because stored bytes are
// compared with the canonical ones, so `{"present": false}` and `{"present": false, "hash": null}`
// are different documents.
void snapshot_put_hash(Json& out, const std::optional<std::string>& hash) {
  if (hash) out["hash"] = *hash;
}

// A tree with no files, no hash and no match gives files 0 and matchesRecompute false, and nothing
// else.
Json snapshot_committed_tree_json(const CommittedTree& tree) {
  Json out = {{"files", tree.files}, {"matchesRecompute", tree.matches_recompute}};
  snapshot_put_hash(out, tree.hash);
  return out;
}

Json snapshot_spec_json(const SnapshotSpec& spec) {
  Json out = {{"id", spec.id}, {"status", spec.status}};
  // Each pair holds a reference to a member of `spec`, so no string is copied to build the array.
  // The array must not outlive `spec`, which holds here because it is local to the call.
  const std::pair<const char*, const std::optional<std::string>&> optionals[] = {
      {"implementation", spec.implementation},
      {"territoryDigest", spec.territory_digest},
      {"specAttestationHash", spec.spec_attestation_hash},
      {"specAttestationUnavailable", spec.spec_attestation_unavailable}};
  // The test is whether the optional is set, not whether its text is empty: a set but empty string
  // is still written.
  for (const auto& [key, value] : optionals)
    if (value) out[key] = *value;
  return out;
}

}  // namespace

// Writes the value in the state it is given: nothing is sorted, checked or recomputed, and specs
// and paths keep the order of their vectors. Two snapshots with the same specs in another order
// therefore give different bytes, so whoever fills the struct has to settle the order first.
Json serialize_authority_snapshot(const AuthoritySnapshot& s) {
  // config, governance and specs are built ahead of the main expression because they have
  // conditional keys or a loop, which a braced initialiser cannot express. They are moved in below
  // and must not be used afterwards.
  Json config = {{"present", s.config.present}};
  snapshot_put_hash(config, s.config.hash);
  Json governance = {{"paths", s.governance_inputs.paths}};
  snapshot_put_hash(governance, s.governance_inputs.hash);
  // Starting from an explicit array makes a snapshot without specs write an empty list; a
  // default-constructed value would be null, which is not a list.
  Json specs = Json::array();
  for (const SnapshotSpec& spec : s.specs) specs.push_back(snapshot_spec_json(spec));
  const SnapshotExclusions& x = s.exclusions;
  return Json{{"schemaVersion", s.schema_version},
              {"tool", serialize_tool_stamp(s.tool)},
              {"digest", s.digest},
              {"config", std::move(config)},
              {"schemas",
               {{"registry", s.schemas.registry},
                {"index", s.schemas.index},
                {"corpusAttestation", s.schemas.corpus_attestation},
                {"specAttestation", s.schemas.spec_attestation}}},
              {"corpus",
               {{"specs", s.corpus.specs},
                {"inputsManifestHash", s.corpus.inputs_manifest_hash},
                {"registryHash", s.corpus.registry_hash}}},
              {"committed",
               {{"registry", snapshot_committed_tree_json(s.committed.registry)},
                {"index", snapshot_committed_tree_json(s.committed.index)}}},
              {"governanceInputs", std::move(governance)},
              {"verdicts", serialize_snapshot_verdicts(s.verdicts)},
              {"specs", std::move(specs)},
              {"exclusions",
               {{"resolverExclusions", x.resolver_exclusions},
                {"stateDir", x.state_dir ? Json(*x.state_dir) : Json(nullptr)},
                {"unwitnessedAllowed", x.unwitnessed_allowed},
                {"bypassPrefixes", x.bypass_prefixes}}}};
}

// The text depends on the struct alone, which is what lets stored bytes be checked by reading
// them, writing the result again and comparing.
Result<std::string> snapshot_canonical_bytes(const AuthoritySnapshot& snapshot) {
  return render_pretty_json(serialize_authority_snapshot(snapshot));
}

// Checks the shape only. The schema version is read like any other string; accepting or refusing
// it is the job of check_snapshot_schema.
ReadResult<AuthoritySnapshot> deserialize_authority_snapshot(std::string_view text) {
  return read_json_text<AuthoritySnapshot>(text, snapshot_record());
}

}  // namespace brackwell
