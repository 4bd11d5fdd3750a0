/*
 * Holds the word list of each enumeration and routes both directions through it: readers turn a
 * word into a value, and `name_of` turns a value into its word. Severity is the exception, since
 * its name comes from `severity_name` while its reader uses the list here. A new enumerator needs
 * an entry in its list before it can be read.
 */
#include "core/records/enums.h"

namespace brackwell {

// Built on the first call and shared by every later one, so the returned reference stays valid for
// the rest of the program's normal run.
const Enumeration<PackageKind>& package_kind_words() {
  static const Enumeration<PackageKind> words{{"rust-lib", PackageKind::RustLib},
                                              {"rust-bin", PackageKind::RustBin},
                                              {"rust-lib-bin", PackageKind::RustLibBin},
                                              {"npm-package", PackageKind::NpmPackage},
                                              {"npm-workspace", PackageKind::NpmWorkspace}};
  return words;
}

// "co_authority" takes an underscore where the other lists here join words with a hyphen; the
// spelling is part of the format, so changing it would stop existing records from being read.
const Enumeration<RelationKind>& relation_kind_words() {
  static const Enumeration<RelationKind> words{
      {"establishes", RelationKind::Establishes}, {"extends", RelationKind::Extends},
      {"refines", RelationKind::Refines},         {"supersedes", RelationKind::Supersedes},
      {"amends", RelationKind::Amends},           {"co_authority", RelationKind::CoAuthority},
      {"constrains", RelationKind::Constrains},   {"references", RelationKind::References}};
  return words;
}

const Enumeration<PathSource>& path_source_words() {
  static const Enumeration<PathSource> words{{"spec-edge", PathSource::SpecEdge},
                                             {"manifest-metadata", PathSource::ManifestMetadata},
                                             {"comment-header", PathSource::CommentHeader},
                                             {"multiple", PathSource::Multiple}};
  return words;
}

const Enumeration<Severity>& severity_words() {
  static const Enumeration<Severity> words{
      {"error", Severity::Error}, {"warning", Severity::Warning}, {"info", Severity::Info}};
  return words;
}

std::string_view name_of(PackageKind value) {
  return package_kind_words().name(value);
}
std::string_view name_of(RelationKind value) {
  return relation_kind_words().name(value);
}
std::string_view name_of(PathSource value) {
  return path_source_words().name(value);
}
// These names must match the words in `severity_words`, or a written severity could not be read
// back.
std::string_view name_of(Severity value) {
  return severity_name(value);
}

ReadStatus read_value(ValueReader& r, PackageKind& out) {
  return package_kind_words()(r, out);
}
ReadStatus read_value(ValueReader& r, RelationKind& out) {
  return relation_kind_words()(r, out);
}
ReadStatus read_value(ValueReader& r, PathSource& out) {
  return path_source_words()(r, out);
}
ReadStatus read_value(ValueReader& r, Severity& out) {
  return severity_words()(r, out);
}

}  // namespace brackwell
