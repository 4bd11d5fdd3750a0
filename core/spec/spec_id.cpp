/*
 * Turns the outcome of a match into a Result: the full id, or a not-found error for unknown and
 * ambiguous references alike, with the candidates named in the latter's message.
 */
#include "core/spec/spec_id.h"

namespace brackwell {

CommandError ambiguous_spec_ref_error(std::string_view reference,
                                      const std::vector<std::string>& candidates) {
  return CommandError::not_found(
      unresolved_spec_ref_message(reference, SpecRefAmbiguous{candidates}));
}

Result<std::string> spec_ref_result(std::string_view reference, SpecRefMatch match) {
  // The match is a parameter by value, so its id can be moved out; the message below is built when
  // nothing was moved.
  if (auto* resolved = std::get_if<SpecRefResolved>(&match)) return std::move(resolved->id);
  return fail(CommandError::not_found(unresolved_spec_ref_message(reference, match)));
}

Result<std::string> resolve_spec_ref_owned(std::string_view reference,
                                           std::vector<std::string> ids) {
  return spec_ref_result(reference, match_spec_ref_in_list(reference, ids));
}

}  // namespace brackwell
