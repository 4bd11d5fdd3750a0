/*
 * Turns a Cargo manifest into a PackageRecord. Reading from disk goes through UTF-8 loading and
 * TOML parsing, then hands the root table to the same builder that accepts an already parsed
 * document. The package kind depends on both the manifest and the files beside it, so the
 * directory must be reachable when the record is built. An unreadable file or a manifest without a
 * named package gives nullopt silently; a parse failure also adds a diagnostic.
 */
#include <fmt/format.h>

#include "core/support/dir_entries.h"
#include "core/support/file_text.h"
#include "core/support/toml_diagnostic.h"
#include "core/support/toml_parser.h"
#include "core/workspace/package_discovery.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// Accepts a null table, so callers can pass the result of a failed lookup straight in. A value of
// another type counts as absent: `edition = 2021`, an integer, gives none.
std::optional<std::string> string_member(const Value* table, std::string_view key) {
  const Value* value = table ? find_member(*table, key) : nullptr;
  if (!value || !value->is_string()) return std::nullopt;
  return value->text;
}

// A declared target counts without a look at the disk; the conventional source file is checked
// just for the target left undeclared. With `[lib]` alone, an existing src/main.rs makes the
// package RustLibBin.
PackageKind cargo_kind(const Value& manifest, const fs::path& dir) {
  const bool lib = find_member(manifest, "lib") != nullptr;
  const bool bin = find_member(manifest, "bin") != nullptr;
  if (lib && bin) return PackageKind::RustLibBin;
  if (lib)
    return names_regular_file(dir / "src/main.rs") ? PackageKind::RustLibBin : PackageKind::RustLib;
  if (bin)
    return names_regular_file(dir / "src/lib.rs") ? PackageKind::RustLibBin : PackageKind::RustBin;
  // With neither target declared, a missing src/main.rs means RustLib, even if src/lib.rs is
  // missing too.
  if (!names_regular_file(dir / "src/main.rs")) return PackageKind::RustLib;
  return names_regular_file(dir / "src/lib.rs") ? PackageKind::RustLibBin : PackageKind::RustBin;
}

}  // namespace

// Shared with discovery, which has the workspace manifest parsed already.
std::optional<PackageRecord> cargo_package_from(const fs::path& root, const fs::path& manifest,
                                                const Value& document,
                                                std::string_view metadata_namespace) {
  const Value* package = find_member(document, "package");
  // A manifest that holds just a `[workspace]` table stops here, since it describes no package.
  if (!package || !package->is_mapping()) return std::nullopt;
  std::optional<std::string> name = string_member(package, "name");
  if (!name) return std::nullopt;
  const Value* metadata = find_member(*package, "metadata");
  const Value* ours = metadata ? find_member(*metadata, metadata_namespace) : nullptr;
  // The parent of a bare "Cargo.toml" is the empty path; root stands in for it below.
  fs::path dir = manifest.parent_path();
  return PackageRecord{
      .name = std::move(*name),
      .path = to_repo_relative(root, dir.empty() ? root : dir),
      .kind = cargo_kind(document, dir.empty() ? root : dir),
      .version = string_member(package, "version"),
      .edition = string_member(package, "edition"),
      .spec_ref = string_member(ours, "spec"),
  };
}

std::optional<PackageRecord> read_cargo_package(const fs::path& root, const fs::path& manifest,
                                                std::string_view metadata_namespace,
                                                std::vector<Diagnostic>& diagnostics) {
  auto text = read_utf8_file(manifest);
  if (!text) return std::nullopt;
  TomlDocument document = parse_toml(*text);
  if (!document.ok()) {
    const TomlError& error = *document.error;
    std::string reason = render_toml_diagnostic(*text, error.start, error.end, error.message);
    // Drops one trailing newline so the diagnostic message does not end in a line break.
    if (reason.ends_with('\n')) reason.pop_back();
    diagnostics.push_back({"I-001", fmt::format("cannot parse {}: {}", manifest.string(), reason),
                           to_repo_relative(root, manifest)});
    return std::nullopt;
  }
  return cargo_package_from(root, manifest, document.root, metadata_namespace);
}

}  // namespace brackwell
