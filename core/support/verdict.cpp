/*
 * Builds the verdict of an operation, from a report or from an error, and prints it as JSON. The
 * exit code is the source of the outcome word, so the two agree in every envelope built here.
 * Should the JSON fail to render, a failure verdict falls back to plain error lines.
 */
#include "core/support/verdict.h"

#include <fmt/format.h>

#include "core/support/stdout.h"

namespace brackwell {

// Codes 0 to 3 have words of their own; 4 and above all read "failed".
std::string_view outcome_for_exit_code(uint8_t code) {
  switch (code) {
    case 0:
      return "ok";
    case 1:
      return "finding";
    case 2:
      return "refused";
    case 3:
      return "usage";
    default:
      return "failed";
  }
}

std::string_view json_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Config:
      return "config";
    case ErrorKind::Refused:
      return "refused";
    case ErrorKind::Validation:
      return "validation";
    case ErrorKind::NotFound:
      return "not-found";
    case ErrorKind::Stale:
      return "stale";
    case ErrorKind::Io:
      return "io";
    case ErrorKind::Parse:
      // Parse errors share the word of Validation, so the kind in the JSON does not tell them
      // apart.
      return "validation";
    case ErrorKind::Schema:
      return "schema";
    case ErrorKind::Usage:
      return "usage";
    case ErrorKind::Internal:
      return "internal";
  }
  // Reached only by a value that matches no case above. With no default in the switch, compilers
  // can warn when a new enumerator is left out.
  return "internal";
}

VerdictEnvelope make_verdict(std::string_view operation, uint8_t exit_code, Json report) {
  VerdictEnvelope envelope;
  envelope.verb = operation;
  envelope.exit_code = exit_code;
  envelope.outcome = outcome_for_exit_code(exit_code);
  // Operation "check" with exit code 1 gives "check: finding".
  envelope.summary = fmt::format("{}: {}", operation, envelope.outcome);
  envelope.report = std::move(report);
  return envelope;
}

VerdictEnvelope make_error_verdict(std::string_view operation, const CommandError& error) {
  VerdictEnvelope envelope;
  envelope.verb = operation;
  envelope.exit_code = exit_code(error);
  envelope.outcome = outcome_for_exit_code(envelope.exit_code);
  std::string text = format_command_error(error);
  // A copy, because the same text is moved into the error member next.
  envelope.summary = text;
  VerdictError member{std::string(json_kind_name(error.kind())), std::move(text), {}};
  // Tests the kind itself, not its JSON name: a Parse error is also called "validation" but gets
  // no violations.
  if (error.kind() == ErrorKind::Validation) member.violations = error.violations();
  envelope.error = std::move(member);
  return envelope;
}

VerdictEnvelope with_text_field(VerdictEnvelope envelope, std::string_view summary) {
  envelope.summary = summary;
  return envelope;
}

Json verdict_to_json(const VerdictEnvelope& envelope) {
  Json out = Json::object();
  out["schemaVersion"] = envelope.schema_version;
  out["tool"] = envelope.tool;
  out["verb"] = envelope.verb;
  out["outcome"] = envelope.outcome;
  out["exitCode"] = envelope.exit_code;
  out["summary"] = envelope.summary;
  // The report and error keys are written only when set, so a reader must expect them to be absent
  // and not null.
  if (envelope.report) out["report"] = *envelope.report;
  if (envelope.error) {
    Json error = Json::object();
    error["kind"] = envelope.error->kind;
    error["message"] = envelope.error->message;
    if (!envelope.error->violations.empty()) {
      Json list = Json::array();
      for (const Violation& v : envelope.error->violations) list.push_back(violation_to_json(v));
      error["violations"] = std::move(list);
    }
    out["error"] = std::move(error);
  }
  return out;
}

Result<std::string> render_verdict_json(const VerdictEnvelope& envelope) {
  return render_pretty_json(verdict_to_json(envelope));
}

Result<void> print_verdict(const VerdictEnvelope& envelope) {
  auto text = render_verdict_json(envelope);
  // Rendering comes first, so on failure nothing has been printed and no exit status settled, and
  // the caller can still report the error another way.
  if (!text) return fail(std::move(text.error()));
  settle_exit_status(envelope.exit_code);
  print_flush_text(*text);
  return {};
}

void write_failure_verdict(std::string_view operation, const CommandError& error) {
  auto printed = print_verdict(make_error_verdict(operation, error));
  // The original error is printed before the rendering error, so the cause of the failure is not
  // lost when its verdict cannot be rendered.
  if (!printed) {
    print_error_line(render_error_line(error));
    print_error_line("brackwell: (could not render the JSON verdict: " +
                     format_command_error(printed.error()) + ")");
  }
}

}  // namespace brackwell
