/*
 * Reads and writes a package record under one set of JSON keys: the reader runs a table that binds
 * each key to a member, the writer fills an object by hand. The two lists have to change together,
 * since a key known to the writer alone is skipped without an error when the text is read back.
 */
#include "core/records/package_record.h"

#include "core/support/json_members.h"

namespace brackwell {
namespace {

const Record<PackageRecord>& package_record() {
  // Built on the first call and shared by later ones.
  static const Record<PackageRecord> record = Record<PackageRecord>("PackageRecord")
                                                  .required("name", &PackageRecord::name)
                                                  .required("path", &PackageRecord::path)
                                                  .required("kind", &PackageRecord::kind)
                                                  .optional("version", &PackageRecord::version)
                                                  .optional("edition", &PackageRecord::edition)
                                                  .optional("specRef", &PackageRecord::spec_ref)
                                                  .ignore_unknown_keys();
  return record;
}

}  // namespace

ReadStatus read_value(ValueReader& r, PackageRecord& out) {
  return package_record()(r, out);
}

Json serialize_package_record(const PackageRecord& package) {
  Json out = Json::object();
  out["name"] = package.name;
  out["path"] = package.path;
  out["kind"] = name_of(package.kind);
  put_optional(out, "version", package.version);
  put_optional(out, "edition", package.edition);
  put_optional(out, "specRef", package.spec_ref);
  return out;
}

}  // namespace brackwell
