/*
 * Reads the JSON scope document into a ScopeRequest through two member tables, which the
 * read_value overloads apply. parse_scope_request is the entry that turns a read failure into a
 * usage error and then bounds the number of declared paths. Paths are not checked or normalised at
 * this stage.
 */
#include "core/gates/scope_request.h"

#include "core/support/record_reader.h"
#include "core/support/request_bounds.h"

namespace brackwell {
namespace {

// Indexed by the enumerator's value, so the order must follow ScopeRole and a new role needs an
// entry here.
constexpr std::string_view kScopeRoleNames[] = {"mutable", "shared", "readOnly"};

const Record<SharedPath>& shared_path_record() {
  // Built on the first call and shared by later ones.
  static const Record<SharedPath> record = Record<SharedPath>("SharedPath")
                                               .required("path", &SharedPath::path)
                                               .required("with", &SharedPath::with);
  return record;
}

const Record<ScopeRequest>& scope_request_record() {
  static const Record<ScopeRequest> record = Record<ScopeRequest>("ScopeRequest")
                                                 .optional("id", &ScopeRequest::id)
                                                 .required("ownSpec", &ScopeRequest::own_spec)
                                                 .defaulted("mutable", &ScopeRequest::mutable_paths)
                                                 .defaulted("shared", &ScopeRequest::shared)
                                                 .defaulted("readOnly", &ScopeRequest::read_only);
  return record;
}

}  // namespace

std::string_view scope_role_name(ScopeRole role) {
  return kScopeRoleNames[static_cast<size_t>(role)];
}

ReadStatus read_value(ValueReader& r, SharedPath& out) {
  return shared_path_record()(r, out);
}

ReadStatus read_value(ValueReader& r, ScopeRequest& out) {
  return scope_request_record()(r, out);
}

ReadResult<ScopeRequest> read_scope_request_text(std::string_view text) {
  return read_json_text<ScopeRequest>(text);
}

Result<ScopeRequest> parse_scope_request(std::string_view text) {
  ReadResult<ScopeRequest> request = read_scope_request_text(text);
  if (!request) return fail(CommandError::usage("invalid scope request: " + request.error()));
  // Counts the entries as written, before repeats are merged: one path listed twice counts as two.
  // A request with no paths passes here and is refused by validate_scope_request.
  const size_t paths =
      request->mutable_paths.size() + request->shared.size() + request->read_only.size();
  if (auto counted = check_entry_count(kScopeDocument, "paths", paths, kMaxScopePaths); !counted)
    return fail(std::move(counted.error()));
  return std::move(*request);
}

}  // namespace brackwell
