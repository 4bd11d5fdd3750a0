#include "core/records/enums.h"

namespace brackwell {

const Enumeration<ObligationKind>& obligation_kind_words() {
  static const Enumeration<ObligationKind> words{{"requirement", ObligationKind::Requirement},
                                                 {"invariant", ObligationKind::Invariant},
                                                 {"verification", ObligationKind::Verification}};
  return words;
}

const Enumeration<Status>& status_words() {
  static const Enumeration<Status> words{{"draft", Status::Draft},
                                         {"approved", Status::Approved},
                                         {"superseded", Status::Superseded},
                                         {"retired", Status::Retired}};
  return words;
}

const Enumeration<Risk>& risk_words() {
  static const Enumeration<Risk> words{{"low", Risk::Low},
                                       {"medium", Risk::Medium},
                                       {"high", Risk::High},
                                       {"critical", Risk::Critical}};
  return words;
}

const Enumeration<Implementation>& implementation_words() {
  static const Enumeration<Implementation> words{
      {"pending", Implementation::Pending},   {"in-progress", Implementation::InProgress},
      {"complete", Implementation::Complete}, {"n-a", Implementation::NotApplicable},
      {"n/a", Implementation::NotApplicable}, {"deferred", Implementation::Deferred}};
  return words;
}

const Enumeration<ConflictResolution>& conflict_resolution_words() {
  static const Enumeration<ConflictResolution> words{{"deliberate", ConflictResolution::Deliberate},
                                                     {"unresolved", ConflictResolution::Unresolved},
                                                     {"pending", ConflictResolution::Pending}};
  return words;
}

const Enumeration<ImpactNature>& impact_nature_words() {
  static const Enumeration<ImpactNature> words{{"refines", ImpactNature::Refines},
                                               {"extends", ImpactNature::Extends},
                                               {"supersedes", ImpactNature::Supersedes},
                                               {"informs", ImpactNature::Informs}};
  return words;
}

const Enumeration<TraceRelationKind>& trace_relation_kind_words() {
  static const Enumeration<TraceRelationKind> words{
      {"implemented-by", TraceRelationKind::ImplementedBy},
      {"tested-by", TraceRelationKind::TestedBy},
      {"enforced-by", TraceRelationKind::EnforcedBy},
      {"documented-by", TraceRelationKind::DocumentedBy},
      {"produced-by", TraceRelationKind::ProducedBy},
      {"consumed-by", TraceRelationKind::ConsumedBy}};
  return words;
}

const Enumeration<PackageKind>& package_kind_words() {
  static const Enumeration<PackageKind> words{{"rust-lib", PackageKind::RustLib},
                                              {"rust-bin", PackageKind::RustBin},
                                              {"rust-lib-bin", PackageKind::RustLibBin},
                                              {"npm-package", PackageKind::NpmPackage},
                                              {"npm-workspace", PackageKind::NpmWorkspace}};
  return words;
}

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

const Enumeration<SupersedeScope>& supersede_scope_words() {
  static const Enumeration<SupersedeScope> words{{"full", SupersedeScope::Full},
                                                 {"partial", SupersedeScope::Partial}};
  return words;
}

const Enumeration<Severity>& severity_words() {
  static const Enumeration<Severity> words{
      {"error", Severity::Error}, {"warning", Severity::Warning}, {"info", Severity::Info}};
  return words;
}

std::string_view name_of(ObligationKind value) {
  return obligation_kind_words().name(value);
}
std::string_view name_of(Status value) {
  return status_words().name(value);
}
std::string_view name_of(Risk value) {
  return risk_words().name(value);
}
std::string_view name_of(Implementation value) {
  return implementation_words().name(value);
}
std::string_view name_of(ConflictResolution value) {
  return conflict_resolution_words().name(value);
}
std::string_view name_of(ImpactNature value) {
  return impact_nature_words().name(value);
}
std::string_view name_of(TraceRelationKind value) {
  return trace_relation_kind_words().name(value);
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
std::string_view name_of(SupersedeScope value) {
  return supersede_scope_words().name(value);
}
std::string_view name_of(Severity value) {
  return severity_name(value);
}

ReadStatus read_value(ValueReader& r, ObligationKind& out) {
  return obligation_kind_words()(r, out);
}
ReadStatus read_value(ValueReader& r, Status& out) {
  return status_words()(r, out);
}
ReadStatus read_value(ValueReader& r, Risk& out) {
  return risk_words()(r, out);
}
ReadStatus read_value(ValueReader& r, Implementation& out) {
  return implementation_words()(r, out);
}
ReadStatus read_value(ValueReader& r, ConflictResolution& out) {
  return conflict_resolution_words()(r, out);
}
ReadStatus read_value(ValueReader& r, ImpactNature& out) {
  return impact_nature_words()(r, out);
}
ReadStatus read_value(ValueReader& r, TraceRelationKind& out) {
  return trace_relation_kind_words()(r, out);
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
ReadStatus read_value(ValueReader& r, SupersedeScope& out) {
  return supersede_scope_words()(r, out);
}
ReadStatus read_value(ValueReader& r, Severity& out) {
  return severity_words()(r, out);
}

}  // namespace brackwell
