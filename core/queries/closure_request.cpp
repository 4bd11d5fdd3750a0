/*
 * Declares the JSON shape of a closure request and its section references as field tables, which
 * the read_value overloads apply to a ValueReader to fill the structs.
 */
#include "core/queries/closure_request.h"

#include "core/support/record_reader.h"

namespace brackwell {
namespace {

const Record<SectionRef>& section_ref_record() {
  // Built on the first call and shared afterwards; C++ makes this initialisation of a local static
  // thread-safe.
  static const Record<SectionRef> record = Record<SectionRef>("SectionRef")
                                               .required("spec", &SectionRef::spec)
                                               .required("anchor", &SectionRef::anchor);
  return record;
}

const Record<ClosureRequest>& closure_request_record() {
  // The three lists may be left out, so a request naming nothing can still be read. It is
  // resolve_closure_request that refuses it.
  static const Record<ClosureRequest> record =
      Record<ClosureRequest>("ClosureRequest")
          .defaulted("specs", &ClosureRequest::specs)
          .defaulted("sections", &ClosureRequest::sections)
          .defaulted("obligations", &ClosureRequest::obligations)
          .optional("rationale", &ClosureRequest::rationale);
  return record;
}

}  // namespace

ReadStatus read_value(ValueReader& r, SectionRef& out) {
  return section_ref_record()(r, out);
}

ReadStatus read_value(ValueReader& r, ClosureRequest& out) {
  return closure_request_record()(r, out);
}

ReadResult<ClosureRequest> read_closure_request_text(std::string_view text) {
  return read_json_text<ClosureRequest>(text);
}

}  // namespace brackwell
