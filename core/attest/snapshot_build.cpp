/*
 * Builds an AuthoritySnapshot by compiling the corpus, computing the index and running the lint
 * rules, then deriving the members from those results, the configuration and files on disk. Groups
 * of files become frames keyed by repository-relative path, and a frame's digest stands for its
 * paths and contents together. Failures travel through Result, and the first one ends the build
 * with no partial snapshot. The canonical bytes and their hash come last, once the members are
 * set. The repository is read in several steps, so it has to stay unchanged while a build runs.
 */
#include "core/attest/snapshot_build.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/attest/claimed_links.h"
#include "core/attest/snapshot_verdict_build.h"
#include "core/compile/freshness.h"
#include "core/config/bypass_prefixes.h"
#include "core/derived/listing.h"
#include "core/index/freshness.h"
#include "core/index/index_build.h"
#include "core/index/index_files.h"
#include "core/lint/lint.h"
#include "core/records/shard.h"
#include "core/support/dir_entries.h"
#include "core/support/hash.h"
#include "core/support/schema_version.h"
#include "core/support/text.h"
#include "core/workspace/governed_files.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kConfigDescription = "the snapshot's config";
constexpr std::string_view kIndexDescription = "the committed index";
constexpr std::string_view kGovernanceDescription = "the snapshot's governance inputs";

// Links followed.
bool names_directory(const fs::path& path) {
  // With an error code, a path that is missing or cannot be examined gives false and throws
  // nothing, so callers treat it as absent.
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Keeps an empty frame apart from a hashed one, so a reader need not know a special hash value
// that means nothing was found.
std::optional<std::string> digest_unless_empty(const FrameMap& frame) {
  if (frame.empty()) return std::nullopt;
  return compute_frame_digest(frame);
}

Result<void> add_file(FrameMap& frame, const fs::path& root, const fs::path& path,
                      std::string_view description) {
  std::string key = to_repo_relative(root, path);
  // Looked up before the read, so a file reached twice is read once and its first entry stays.
  if (frame.contains(key)) return {};
  auto bytes = read_file_for_digest(path, description);
  if (!bytes) return fail(std::move(bytes.error()));
  insert_frame_entry(frame, std::move(key), std::move(*bytes));
  return {};
}

CommittedTree committed_tree(const FrameMap& frame, bool matches) {
  return {frame.size(), digest_unless_empty(frame), matches};
}

Result<CommittedTree> committed_registry(const Config& config, const fs::path& root,
                                         const CompiledCorpus& corpus) {
  auto dir = committed_derived_path(config, root, "spec-registry/by-spec");
  if (!dir) return fail(std::move(dir.error()));
  // A missing directory gives a default CommittedTree and not an error; the freshness check is
  // skipped as well.
  if (!names_directory(*dir)) return CommittedTree{};
  FrameMap frame;
  if (auto added = frame_directory_files(root, *dir, frame); !added)
    return fail(std::move(added.error()));
  // The frame says what the committed files are, and this says whether they agree with the shards
  // just compiled; a stale tree is recorded, not refused.
  auto freshness = check_registry_freshness(config, root, corpus.shards);
  if (!freshness) return fail(std::move(freshness.error()));
  return committed_tree(frame, freshness->fresh);
}

Result<CommittedTree> committed_index(const Config& config, const fs::path& root,
                                      const IndexBuildOutput& index) {
  auto dir = committed_derived_path(config, root, kIndexDirName);
  if (!dir) return fail(std::move(dir.error()));
  if (!names_directory(*dir)) return CommittedTree{};
  FrameMap frame;
  // Both shard directories and the slices file go into one frame, so a single count and digest
  // cover the committed index. Keys are paths from the root, which keeps equal file names in the
  // two directories apart.
  for (std::string_view shards : {kSpecShardDir, kPackageShardDir})
    if (auto added = frame_directory_files(root, *dir / shards, frame); !added)
      return fail(std::move(added.error()));
  auto slices =
      committed_derived_path(config, root, fmt::format("{}/{}", kIndexDirName, kSlicesFileName));
  if (!slices) return fail(std::move(slices.error()));
  if (names_regular_file(*slices))
    if (auto added = add_file(frame, root, *slices, kIndexDescription); !added)
      return fail(std::move(added.error()));
  auto differences = compare_committed_index(config, root, index);
  if (!differences) return fail(std::move(differences.error()));
  return committed_tree(frame, differences->empty());
}

Result<SnapshotConfig> snapshot_config(const fs::path& root) {
  const fs::path file = root / kConfigFileName;
  // A repository without the file gets the default SnapshotConfig; otherwise the frame has one
  // entry, so the digest covers the file's path as well as its contents.
  if (!names_regular_file(file)) return SnapshotConfig{};
  FrameMap frame;
  if (auto added = add_file(frame, root, file, kConfigDescription); !added)
    return fail(std::move(added.error()));
  return SnapshotConfig{true, compute_frame_digest(frame)};
}

// The spec's attestation hash, or why none can be built: a claimed file
// that is not UTF-8 text.
Result<void> attest_spec(const Config& config, const fs::path& root, const CompiledCorpus& corpus,
                         const SpecRecord& record, const CodebaseIndex& index,
                         const std::vector<Violation>& findings, SnapshotSpec& out) {
  auto units = hash_spec_units(config, root, record.id, index);
  if (!units) {
    // A refusal is an expected state of one spec: it is written down as the reason, the hash stays
    // unset and the build goes on. An error of another kind ends the build.
    if (units.error().kind() != ErrorKind::Refused) return fail(std::move(units.error()));
    out.spec_attestation_unavailable = std::string(kNonUtf8DirectClaim);
    return {};
  }
  auto source = hash_spec_source(root, record);
  if (!source) return fail(std::move(source.error()));
  auto built = assemble_spec_attestation(config, corpus, record, std::move(*source),
                                         std::move(*units), findings);
  if (!built) return fail(std::move(built.error()));
  out.spec_attestation_hash = std::move(built->attestation_hash);
  return {};
}

// Adds what stands at one location, tried in this order: a link as its target text, a file or
// other non-directory as its bytes, a directory as its empty directories and governed entries. A
// location already in the frame is skipped, which matters when two units name the same file.
Result<void> add_territory_location(const Config& config, const fs::path& root,
                                    const std::string& file, const std::string& description,
                                    FrameMap& frame) {
  const fs::path path = root / file;
  std::string key = to_repo_relative(root, path);
  if (frame.contains(key)) return {};
  auto failure = [&](std::string_view reason) {
    return CommandError::io(fmt::format("read {} for {}: {}", path.string(), description, reason));
  };
  struct stat st;
  // lstat describes the link itself; stat would follow it, and the link branch below would not be
  // reached.
  if (::lstat(path.c_str(), &st) != 0) return fail(failure(std::strerror(errno)));
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    // A target that cannot be read is entered as empty text, so the link still counts in the
    // digest. Lossy decoding keeps a target that is not UTF-8 from failing the build.
    insert_frame_value(frame, std::move(key), FrameTag::Link,
                       ec ? std::string() : decode_utf8_lossy(target.native()));
    return {};
  }
  // A component above the location may still be a link.
  if (auto inside = refuse_escaping_link_on_path(root, file); !inside) return inside;
  if (!S_ISDIR(st.st_mode)) {
    auto bytes = read_file_for_digest(path, description);
    if (!bytes) return fail(std::move(bytes.error()));
    insert_frame_entry(frame, std::move(key), std::move(*bytes));
    return {};
  }
  const auto& exclusions = config.index.resolver_exclusions;
  // A directory with no files has no file key to show it, so it gets an entry of its own; creating
  // or removing one then changes the digest.
  for (const fs::path& empty : collect_empty_directories(path, root, exclusions, config.layout))
    insert_frame_value(frame, to_repo_relative(root, empty), FrameTag::Directory, "");
  for (GovernedEntry& entry : collect_governed_files(path, root, exclusions, config.layout)) {
    if (entry.is_link) {
      // A link is entered by its target text, so pointing it elsewhere changes the digest, while a
      // change to the file behind it does not by itself.
      insert_frame_value(frame, to_repo_relative(root, entry.path), FrameTag::Link,
                         std::move(entry.target));
    } else if (auto added = add_file(frame, root, entry.path, description); !added) {
      return added;
    }
  }
  return {};
}

}  // namespace

Result<void> frame_directory_files(const fs::path& root, const fs::path& dir, FrameMap& frame) {
  auto files = list_dir_entries(dir, LinkEntries::Refuse);
  if (!files) return fail(std::move(files.error()));
  for (DerivedFile& file : *files)
    insert_frame_entry(frame, to_repo_relative(root, dir / file.name), std::move(file.bytes));
  return {};
}

Result<FrameMap> frame_spec_territory(const Config& config, const fs::path& root,
                                      const CodebaseIndex& index, std::string_view spec_id) {
  FrameMap frame;
  const auto& mappings = index.traceability.mappings;
  auto mapping = std::find_if(mappings.begin(), mappings.end(),
                              [&](const TraceMapping& m) { return m.spec_id == spec_id; });
  // A spec without a mapping gives an empty frame, which the build turns into no digest; it is not
  // an error.
  if (mapping == mappings.end()) return frame;
  const std::string description = fmt::format("spec '{}' territory", spec_id);
  for (const ResolvedUnit& unit : mapping->resolved_units) {
    // Units that do not own what they resolve to stay out of the territory.
    if (!unit.ownership) continue;
    for (const ResolvedLocation& location : unit.locations) {
      if (auto added = add_territory_location(config, root, location.file, description, frame);
          !added)
        return fail(std::move(added.error()));
    }
  }
  return frame;
}

Result<SnapshotGovernanceInputs> collect_governance_inputs(const Config& config,
                                                           const fs::path& root) {
  FrameMap frame;
  if (const fs::path file = root / kConfigFileName; names_regular_file(file))
    if (auto added = add_file(frame, root, file, kGovernanceDescription); !added)
      return fail(std::move(added.error()));
  for (const std::string& pattern : config.index.extra_hashed_inputs) {
    for (const fs::path& path : glob_repository_files(root, pattern)) {
      std::string key = to_repo_relative(root, path);
      // Tested before the read: files in the state directory stay out, and a file matched by two
      // patterns, or the configuration added above, is not read again.
      if (config.layout.is_in_state_dir(key) || frame.contains(key)) continue;
      auto bytes = read_file_for_digest(path, kGovernanceDescription);
      if (!bytes) return fail(std::move(bytes.error()));
      insert_frame_entry(frame, std::move(key), std::move(*bytes));
    }
  }
  SnapshotGovernanceInputs out;
  // The paths are taken from the frame that is hashed, so the list and the hash name the same
  // files.
  for (const auto& entry : frame) out.paths.push_back(entry.first);
  out.hash = digest_unless_empty(frame);
  return out;
}

SnapshotExclusions collect_snapshot_exclusions(const Config& config) {
  SnapshotExclusions out;
  out.resolver_exclusions = config.index.resolver_exclusions;
  if (!is_blank(config.layout.state_dir)) out.state_dir = config.layout.state_dir;
  out.unwitnessed_allowed = config.lint.unwitnessed_allowed;
  for (const BypassPrefix& prefix : effective_bypass_prefixes(config))
    out.bypass_prefixes.push_back(prefix.prefix);
  return out;
}

Result<Built<AuthoritySnapshot>> build_authority_snapshot(const Config& config,
                                                          const fs::path& root) {
  auto corpus = compile_corpus(root, config);
  if (!corpus) return fail(std::move(corpus.error()));
  // Runs before the index, the lint and the territories are worked out, so claims that lead out of
  // the repository stop the build early.
  if (auto inside = refuse_claims_led_out(root, corpus->document.specs); !inside)
    return fail(std::move(inside.error()));
  auto index = build_codebase_index(config, root);
  if (!index) return fail(std::move(index.error()));
  auto findings = run_lint_rules(root, config);
  if (!findings) return fail(std::move(findings.error()));
  AuthoritySnapshot s;
  auto snapshot_config_member = snapshot_config(root);
  if (!snapshot_config_member) return fail(std::move(snapshot_config_member.error()));
  s.config = std::move(*snapshot_config_member);
  auto registry = committed_registry(config, root, *corpus);
  if (!registry) return fail(std::move(registry.error()));
  s.committed.registry = std::move(*registry);
  auto committed = committed_index(config, root, *index);
  if (!committed) return fail(std::move(committed.error()));
  s.committed.index = std::move(*committed);
  auto governance = collect_governance_inputs(config, root);
  if (!governance) return fail(std::move(governance.error()));
  s.governance_inputs = std::move(*governance);
  auto verdicts = build_snapshot_verdicts(config, root, *corpus, index->index, *findings);
  if (!verdicts) return fail(std::move(verdicts.error()));
  s.verdicts = std::move(*verdicts);

  for (const SpecRecord& record : corpus->document.specs) {
    // The reference holds until the next emplace_back, which may move the elements, so it is used
    // within this pass and not kept.
    SnapshotSpec& spec = s.specs.emplace_back();
    spec.id = record.id;
    auto territory = frame_spec_territory(config, root, index->index, record.id);
    if (!territory) return fail(std::move(territory.error()));
    spec.territory_digest = digest_unless_empty(*territory);
    // Fills in either the hash or the reason there is none; the index and findings are shared by
    // the specs and not computed again.
    if (auto attested = attest_spec(config, root, *corpus, record, index->index, *findings, spec);
        !attested)
      return fail(std::move(attested.error()));
    spec.status = std::string(name_of(record.status));
    if (record.implementation) spec.implementation = std::string(name_of(*record.implementation));
  }

  s.schema_version = std::string(kSnapshotSchemaVersion);
  s.tool = ToolStamp{config.branding.compiler_id, std::string(kRunningVersion)};
  s.digest = std::string(kSnapshotDigestScheme);
  s.schemas = {std::string(kRegistrySchema.version), std::string(kIndexSchema.version),
               std::string(kAttestationSchema.version),
               std::string(kSpecAttestationSchema.version)};
  s.corpus = {corpus->document.specs.size(), corpus->document.build.content_hash,
              sha256_hex(corpus->document_text)};
  s.exclusions = collect_snapshot_exclusions(config);

  // Has to follow the last assignment to s, since a member set later would be missing from both
  // the bytes and the hash.
  auto bytes = snapshot_canonical_bytes(s);
  if (!bytes) return fail(std::move(bytes.error()));
  std::string hash = sha256_hex(*bytes);
  return Built<AuthoritySnapshot>{std::move(s), std::move(*bytes), std::move(hash)};
}

}  // namespace brackwell
