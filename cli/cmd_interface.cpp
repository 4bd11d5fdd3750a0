/*
 * Checks interface references against the exports given on the command line, and returns 1 when
 * the report fails, 0 when it does not. Exports, configuration and verification are handled in
 * that order, and the first error ends the run.
 */
#include "cli/read_answers.h"
#include "cli/runners.h"
#include "core/config/config.h"
#include "core/content/interface_verification.h"
#include "core/support/read_document.h"
#include "core/support/stdout.h"

namespace brackwell {

RunResult run_interface_verify(const std::filesystem::path& root,
                               const InterfaceVerb::Verify& verify) {
  // Before the configuration, so that a malformed export is reported even
  // where the configuration is broken.
  auto exports = parse_export_map(verify.exports);
  if (!exports) return fail(std::move(exports.error()));
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  auto report = verify_interface_references(*config, root, *exports, verify.spec);
  if (!report) return fail(std::move(report.error()));
  const uint8_t code = interface_report_fails(*report) ? 1 : 0;
  settle_exit_status(code);
  if (verify.json) {
    // The envelope is built whole before anything is printed, so a document that cannot be made
    // leaves standard output empty.
    auto document = read_document_envelope(write_interface_report(*report));
    if (!document) return fail(std::move(document.error()));
    print_flush_text(*document);
  } else {
    print_lines(render_interface_report(*report));
  }
  return code;
}

}  // namespace brackwell
