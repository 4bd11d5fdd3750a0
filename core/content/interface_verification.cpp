/*
 * Compares the digests that local specs pin on specs of other corpora with digests recomputed from
 * export directories. verify_interface_references requires a fresh registry, groups the cited spec
 * names by corpus, loads each export, then hands the loaded texts to check_interface_references.
 * Loading settles where a link leads before reading through it. A pin that does not match is an
 * outcome in the report, while an export that cannot be read or leads out of its root is an error
 * that ends the run. Observed specs are cached across references.
 */
#include "core/content/interface_verification.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/compile/body_outline.h"
#include "core/compile/loader.h"
#include "core/queries/closure.h"
#include "core/queries/resolve_spec.h"
#include "core/spec/frontmatter_split.h"
#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// Ends the three malformed cases alike: for `ui` the message is "--export 'ui' has no '=': the
// form is <corpus>=<dir>".
std::string export_form(std::string_view text) {
  return fmt::format("{}: the form is <corpus>=<dir>", text);
}

CommandError escapes_export(std::string_view name, const fs::path& directory,
                            const fs::path& path) {
  return CommandError::refused(fmt::format("export path for '{}' escapes its root {}: {}", name,
                                           directory.string(), path.string()));
}

// The export's brackwell.toml: missing is the defaults; a link is followed
// only to a file inside the export.
Result<Config> load_export_config(std::string_view corpus, const fs::path& directory,
                                  const fs::path& canonical_root) {
  const fs::path file = directory / kConfigFileName;
  const std::string shown = fmt::format("{}/{}", directory.string(), kConfigFileName);
  struct stat info {};
  // lstat sees a link itself, so a dangling link does not pass for ENOENT here. Other failures are
  // errors, because falling back to the defaults could look for specs in the wrong directory.
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return default_config();
    return fail(CommandError::io(fmt::format("read {}: {}", shown, std::strerror(errno))));
  }
  fs::path read_from = file;
  if (S_ISLNK(info.st_mode)) {
    std::error_code ec;
    // The weak form resolves a link whose target does not exist, so containment is decided before
    // existence is asked about.
    read_from = fs::weakly_canonical(file, ec);
    if (ec) return fail(CommandError::io(fmt::format("read {}: {}", shown, ec.message())));
    if (!is_within_directory(canonical_root, read_from)) {
      return fail(CommandError::refused(
          fmt::format("export '{}' configuration {} leads out of its root {}; an export is read "
                      "only below its directory",
                      corpus, shown, directory.string())));
    }
    // A link to a place inside the export where no file exists counts as no configuration.
    if (!fs::exists(read_from, ec)) return default_config();
  }
  auto text = read_utf8_file_text(read_from);
  if (!text) return fail(CommandError::io(fmt::format("read {}: {}", shown, text.error())));
  auto config = parse_config(*text);
  // Among several exports, the one whose configuration is refused (a specs
  // directory outside it among others) is named.
  if (!config && config.error().kind() == ErrorKind::Config) {
    return fail(CommandError::config(
        fmt::format("export '{}' configuration {}: {}", corpus, shown, config.error().message())));
  }
  return config;
}

// The cited spec when it is there, refused when it lies outside the export.
Result<std::optional<ExportedSpec>> load_cited_spec(const fs::path& directory,
                                                    const fs::path& canonical_root,
                                                    const fs::path& specs_root,
                                                    const std::string& name) {
  const fs::path path = specs_root / name / "spec.md";
  struct stat info {};
  // stat follows links, so a dangling spec.md counts as absent. That later becomes a Missing
  // outcome, not an error.
  if (::stat(path.c_str(), &info) != 0) return std::optional<ExportedSpec>();
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return fail(CommandError::io(fmt::format("read {}: {}", path.string(), ec.message())));
  if (!is_within_directory(canonical_root, canonical))
    return fail(escapes_export(name, directory, path));
  // The path proven inside is the one read.
  auto text = read_utf8_file_text(canonical);
  if (!text) return fail(CommandError::io(fmt::format("read {}: {}", path.string(), text.error())));
  // The path kept is the one named below the export, not the link-resolved one, because observe
  // feeds it to the content digest together with the text.
  return std::optional<ExportedSpec>(
      ExportedSpec{to_repo_relative(directory, path), std::move(*text)});
}

// What one cited spec shows: its content digest and the digest of the first
// section of each anchor of its body.
struct ObservedSpec {
  std::string digest;
  // Not yet in pinned form; check_reference passes each one through sha256_pin before comparing.
  SectionDigestMap sections;
};

ObservedSpec observe(const ExportedSpec& spec) {
  ObservedSpec observed;
  observed.digest = sha256_pin(digest_corpus_files({{spec.path, spec.text}}));
  // Without a frontmatter block the body is empty and every pinned section
  // missing; the content digest still covers the whole file.
  if (auto parts = locate_frontmatter(spec.text)) {
    std::string_view body = parts->body;
    // Owns the converted text that body then views, so it must outlive the outline_spec_body call.
    // It stays empty when the body has no carriage return and can be viewed in place.
    std::string copied;
    if (body.find('\r') != std::string_view::npos) body = copied = with_lf_line_ends(body);
    observed.sections = outline_spec_body(spec.path, body).section_digests;
  }
  return observed;
}

InterfaceCheck check_reference(const std::string& declared_by, const InterfaceReference& reference,
                               const std::map<std::string, ExportedCorpus>& corpora,
                               std::map<std::pair<std::string, std::string>, ObservedSpec>& seen) {
  InterfaceCheck check{declared_by, reference.corpus, reference.spec, reference.digest};
  auto corpus = corpora.find(reference.corpus);
  if (corpus == corpora.end()) {
    // Without an export for the corpus nothing can be said about the pin. Missing, below, means
    // the corpus was loaded but held no such spec.
    check.outcome = InterfaceOutcome::Unverified;
    return check;
  }
  auto spec = corpus->second.find(reference.spec);
  if (spec == corpus->second.end()) {
    check.outcome = InterfaceOutcome::Missing;
    return check;
  }
  // Several local specs may cite the same one. try_emplace reports an insertion only for the first
  // of them, so a spec is hashed and outlined once per run.
  auto [at, fresh] = seen.try_emplace({reference.corpus, reference.spec});
  if (fresh) at->second = observe(spec->second);
  const ObservedSpec& observed = at->second;
  check.observed_digest = observed.digest;
  // Starts false when no section is pinned; otherwise a reference with a stale digest and no
  // sections would pass as SectionsCurrent.
  bool all_sections_current = !reference.sections.empty();
  for (const PinnedSection& pinned : reference.sections) {
    SectionCheck section{pinned.anchor, pinned.digest};
    auto digest = observed.sections.find(pinned.anchor);
    if (digest == observed.sections.end()) {
      section.outcome = SectionOutcome::Missing;
    } else {
      section.observed_digest = sha256_pin(digest->second.str());
      section.outcome = *section.observed_digest == pinned.digest ? SectionOutcome::Current
                                                                  : SectionOutcome::Stale;
    }
    all_sections_current = all_sections_current && section.outcome == SectionOutcome::Current;
    check.sections.push_back(std::move(section));
  }
  // A matching content digest decides first, whatever the sections say. With a changed digest and
  // two pinned sections, both current gives SectionsCurrent, which still passes; one current and
  // one stale gives Stale.
  check.outcome = observed.digest == reference.digest ? InterfaceOutcome::Current
                  : all_sections_current              ? InterfaceOutcome::SectionsCurrent
                                                      : InterfaceOutcome::Stale;
  return check;
}

}  // namespace

Result<ExportMap> parse_export_map(const std::vector<std::string>& texts) {
  ExportMap exports;
  for (const std::string& text : texts) {
    // Splits at the first '=', so a directory may contain one: `ui=a=b` gives corpus `ui` and
    // directory `a=b`.
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
      return fail(CommandError::usage(export_form(fmt::format("--export '{}' has no '='", text))));
    if (equals == 0)
      return fail(
          CommandError::usage(export_form(fmt::format("--export '{}' names no corpus", text))));
    // For `ui=`, equals is 2 and the size is 3, so nothing is left for the directory.
    if (equals + 1 == text.size()) {
      return fail(
          CommandError::usage(export_form(fmt::format("--export '{}' names no directory", text))));
    }
    std::string corpus = text.substr(0, equals);
    // Tested beforehand because emplace would silently keep the first directory and drop the
    // second.
    if (exports.contains(corpus)) {
      return fail(CommandError::usage(
          fmt::format("--export names corpus '{}' twice: one directory per corpus", corpus)));
    }
    exports.emplace(std::move(corpus), fs::path(text.substr(equals + 1)));
  }
  return exports;
}

Result<ExportedCorpus> load_exported_corpus(std::string_view corpus, const fs::path& directory,
                                            const std::set<std::string>& cited) {
  std::error_code ec;
  // Must exist, since this resolved root is what the later containment tests measure against.
  const fs::path canonical_root = fs::canonical(directory, ec);
  if (ec) {
    return fail(
        CommandError::io(fmt::format("read export root {}: {}", directory.string(), ec.message())));
  }
  auto config = load_export_config(corpus, directory, canonical_root);
  if (!config) return fail(std::move(config.error()));
  const fs::path specs_root = directory / config->layout.specs_dir;
  // The specs directory may be a link; one that leaves the export is not followed.
  const fs::path resolved_specs = fs::weakly_canonical(specs_root, ec);
  if (ec)
    return fail(CommandError::io(fmt::format("read {}: {}", specs_root.string(), ec.message())));
  // Tested even when no spec is cited. A specs directory that does not exist passes, and each
  // cited spec then turns out absent.
  if (!is_within_directory(canonical_root, resolved_specs)) {
    return fail(CommandError::refused(
        fmt::format("export '{}' specs directory {} leads out of its root {}; an export is read "
                    "only below its directory",
                    corpus, specs_root.string(), directory.string())));
  }
  ExportedCorpus exported;
  for (const std::string& name : cited) {
    auto spec = load_cited_spec(directory, canonical_root, specs_root, name);
    if (!spec) return fail(std::move(spec.error()));
    // An absent spec leaves no entry, which check_reference reads as Missing; only a real failure
    // returns early.
    if (*spec) exported.emplace(name, std::move(**spec));
  }
  return exported;
}

Result<InterfaceReport> check_interface_references(
    const RegistryDocument& registry, const std::map<std::string, ExportedCorpus>& corpora,
    const std::optional<std::string>& spec_filter) {
  // Resolved before the loop, so a filter that names no spec returns the resolver's error instead
  // of an empty report that would pass.
  std::optional<std::string> selected;
  if (spec_filter) {
    auto record = resolve_spec(registry, *spec_filter);
    if (!record) return fail(std::move(record.error()));
    selected = (*record)->id;
  }
  InterfaceReport report;
  std::map<std::pair<std::string, std::string>, ObservedSpec> seen;
  for (const SpecRecord& record : registry.specs) {
    if (selected && record.id != *selected) continue;
    for (const InterfaceReference& reference : record.interface_references) {
      report.references.push_back(check_reference(record.id, reference, corpora, seen));
      count_interface_outcome(report.summary, report.references.back().outcome);
    }
  }
  // Stable, so references that agree on all three keys keep the order in which their spec declares
  // them. The summary is already counted and does not depend on order.
  std::stable_sort(report.references.begin(), report.references.end(),
                   [](const InterfaceCheck& a, const InterfaceCheck& b) {
                     return std::tie(a.declared_by, a.corpus, a.spec) <
                            std::tie(b.declared_by, b.corpus, b.spec);
                   });
  return report;
}

Result<InterfaceReport> verify_interface_references(const Config& config, const fs::path& root,
                                                    const ExportMap& exports,
                                                    const std::optional<std::string>& spec_filter) {
  // The references come from the committed registry once it is proven to be
  // what the corpus compiles to.
  if (auto fresh = fresh_registry_shard_hashes(config, root); !fresh)
    return fail(std::move(fresh.error()));
  auto registry = load_registry(config, root);
  if (!registry) return fail(std::move(registry.error()));

  // Gathered from every record, whatever the filter selects. The set drops repeated citations, so
  // a spec's file is loaded once.
  std::map<std::string, std::set<std::string>> cited;
  for (const SpecRecord& record : registry->specs)
    for (const InterfaceReference& reference : record.interface_references)
      cited[reference.corpus].insert(reference.spec);

  std::map<std::string, ExportedCorpus> corpora;
  // Stands in for an export that no reference cites. Its root, configuration and specs directory
  // are still checked, and a failure there ends the run.
  static const std::set<std::string> kNone;
  for (const auto& [corpus, directory] : exports) {
    auto names = cited.find(corpus);
    auto loaded =
        load_exported_corpus(corpus, directory, names == cited.end() ? kNone : names->second);
    if (!loaded) return fail(std::move(loaded.error()));
    corpora.emplace(corpus, std::move(*loaded));
  }
  return check_interface_references(*registry, corpora, spec_filter);
}

}  // namespace brackwell
