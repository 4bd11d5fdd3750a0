#include "core/report/verdict_reader.h"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/records/violation_json.h"
#include "core/support/record_reader.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// What every verdict carries, read first because `report` sorts before
// `verb` and its shape depends on the verb.
struct VerdictHead {
  std::string schema_version;
  std::string tool;
  std::string verb;
  uint64_t exit_code = 0;
};

const Record<VerdictHead>& verdict_head_record() {
  static const Record<VerdictHead> record =
      Record<VerdictHead>("Verdict")
          .required("schemaVersion", &VerdictHead::schema_version)
          .required("tool", &VerdictHead::tool)
          .required("verb", &VerdictHead::verb)
          .required("exitCode", &VerdictHead::exit_code)
          .ignore_unknown_keys()
          .without_list_form();
  return record;
}

struct VerdictErrorPart {
  std::string kind;
  std::string message;
  std::vector<Violation> violations;
};

const Record<VerdictErrorPart>& verdict_error_record() {
  static const Record<VerdictErrorPart> record =
      Record<VerdictErrorPart>("VerdictError")
          .required("kind", &VerdictErrorPart::kind)
          .required("message", &VerdictErrorPart::message)
          .defaulted("violations", &VerdictErrorPart::violations)
          .ignore_unknown_keys()
          .without_list_form();
  return record;
}

struct ClearedPart {
  std::string code;
  std::optional<std::string> path;
};

struct WaiverPart {
  std::string id;
  std::string reason;
  std::vector<ClearedPart> clears;
};

struct CoupleReportPart {
  uint64_t checked_paths = 0;
  std::vector<Violation> violations;
  std::optional<std::string> waiver;
  std::vector<WaiverPart> waivers;
};

const Record<ClearedPart>& cleared_record() {
  static const Record<ClearedPart> record = Record<ClearedPart>("CoupleViolation")
                                                .required("code", &ClearedPart::code)
                                                .optional("path", &ClearedPart::path)
                                                .ignore_unknown_keys()
                                                .without_list_form();
  return record;
}

const Record<WaiverPart>& waiver_record() {
  static const Record<WaiverPart> record =
      Record<WaiverPart>("WaiverReport")
          .required("id", &WaiverPart::id)
          .required("reason", &WaiverPart::reason)
          .required("clears", &WaiverPart::clears, list_of(cleared_record()))
          .ignore_unknown_keys()
          .without_list_form();
  return record;
}

const Record<CoupleReportPart>& couple_report_record() {
  static const Record<CoupleReportPart> record =
      Record<CoupleReportPart>("CoupleReport")
          .required("checkedPaths", &CoupleReportPart::checked_paths)
          .required("violations", &CoupleReportPart::violations)
          .optional("waiver", &CoupleReportPart::waiver)
          .defaulted("waivers", &CoupleReportPart::waivers, list_of(waiver_record()))
          .ignore_unknown_keys()
          .without_list_form();
  return record;
}

struct SpecReportPart {
  bool passed = false;
  std::string spec_id;
  std::string spec_path;
  std::vector<Violation> violations;
};

const Record<SpecReportPart>& spec_report_record() {
  static const Record<SpecReportPart> record =
      Record<SpecReportPart>("CompileSpecVerdict")
          .required("passed", &SpecReportPart::passed)
          .required("specId", &SpecReportPart::spec_id)
          .required("specPath", &SpecReportPart::spec_path)
          .required("violations", &SpecReportPart::violations)
          .ignore_unknown_keys()
          .without_list_form();
  return record;
}

struct CheckReportPart {
  bool fresh = false;
  std::optional<std::string> expected;
  std::optional<std::string> actual;
};

const Record<CheckReportPart>& check_report_record() {
  static const Record<CheckReportPart> record =
      Record<CheckReportPart>("CompileCheckVerdict")
          .required("fresh", &CheckReportPart::fresh)
          .optional("expected", &CheckReportPart::expected)
          .optional("actual", &CheckReportPart::actual)
          .ignore_unknown_keys()
          .without_list_form();
  return record;
}

// The whole verdict again, its report read as the verb's.
template <class Report>
struct VerdictBody {
  std::optional<Report> report;
  std::optional<VerdictErrorPart> error;
};

template <class Report, class R>
ReadResult<VerdictBody<Report>> read_verdict_body(std::string_view text, const R& report_reader) {
  using Body = VerdictBody<Report>;
  const Record<Body> record = Record<Body>("Verdict")
                                  .optional("report", &Body::report, report_reader)
                                  .optional("error", &Body::error, verdict_error_record())
                                  .ignore_unknown_keys()
                                  .without_list_form();
  return read_json_text<Body>(text, record);
}

std::vector<VerdictFinding> verdict_unwaived(std::vector<Violation> violations) {
  std::vector<VerdictFinding> out;
  for (Violation& v : violations) out.push_back({std::move(v), std::nullopt});
  return out;
}

// As the gate decides what stays in force: without waiver reports, a
// `waiver` reason clears everything; with them, each violation is cleared
// by the first waiver that lists it.
std::vector<VerdictFinding> couple_findings(CoupleReportPart report) {
  std::vector<VerdictFinding> out;
  for (Violation& v : report.violations) {
    std::optional<VerdictWaiver> waiver;
    if (report.waivers.empty()) {
      if (report.waiver) waiver = VerdictWaiver{"", *report.waiver};
    } else {
      for (const WaiverPart& w : report.waivers) {
        for (const ClearedPart& c : w.clears)
          if (c.code == v.code && c.path == v.path) waiver = VerdictWaiver{w.id, w.reason};
        if (waiver) break;
      }
    }
    out.push_back({std::move(v), std::move(waiver)});
  }
  return out;
}

// A failed run has no findings to show; its error with violations (a
// validation failure) has.
ReadStatus take_verdict_error(const ReadVerdict& verdict, VerdictErrorPart error,
                              std::vector<VerdictFinding>& findings) {
  if (error.violations.empty()) {
    return ReadStatus::fail(fmt::format(
        "the verdict reports a failed {} run ({} error), not findings: {}", verdict.verb,
        escape_control_characters(error.kind), error.message));
  }
  findings = verdict_unwaived(std::move(error.violations));
  return {};
}

template <class Report, class R, class Take>
ReadResult<ReadVerdict> read_verdict_of_verb(std::string_view text, ReadVerdict verdict,
                                             const R& reader, Take take) {
  ReadResult<VerdictBody<Report>> body = read_verdict_body<Report>(text, reader);
  if (!body.ok()) return ReadResult<ReadVerdict>::failure(body.error());
  if (body->report && body->error)
    return ReadResult<ReadVerdict>::failure("the verdict holds both a report and an error");
  if (body->error) {
    if (ReadStatus s = take_verdict_error(verdict, std::move(*body->error), verdict.findings); !s)
      return ReadResult<ReadVerdict>::failure(s.message());
    return verdict;
  }
  if (!body->report)
    return ReadResult<ReadVerdict>::failure("the verdict holds neither a report nor an error");
  take(verdict, std::move(*body->report));
  return verdict;
}

}  // namespace

ReadResult<ReadVerdict> read_verdict_text(std::string_view text) {
  ReadResult<VerdictHead> head = read_json_text<VerdictHead>(text, verdict_head_record());
  if (!head.ok()) return ReadResult<ReadVerdict>::failure(head.error());
  if (head->tool != "brackwell") {
    return ReadResult<ReadVerdict>::failure(
        fmt::format("the document is not a brackwell verdict: its tool is '{}'",
                    escape_control_characters(head->tool)));
  }
  if (!head->schema_version.starts_with("1.")) {
    return ReadResult<ReadVerdict>::failure(
        fmt::format("verdict schema version '{}' is not one this reader knows (1.x)",
                    escape_control_characters(head->schema_version)));
  }
  ReadVerdict verdict;
  verdict.verb = head->verb;
  verdict.exit_code = head->exit_code;
  if (verdict.verb == "couple") {
    return read_verdict_of_verb<CoupleReportPart>(text, std::move(verdict), couple_report_record(),
                                                  [](ReadVerdict& out, CoupleReportPart report) {
                                                    out.findings =
                                                        couple_findings(std::move(report));
                                                  });
  }
  if (verdict.verb == "lint") {
    return read_verdict_of_verb<std::vector<Violation>>(
        text, std::move(verdict), DefaultReader{},
        [](ReadVerdict& out, std::vector<Violation> report) {
          out.findings = verdict_unwaived(std::move(report));
        });
  }
  if (verdict.verb == "compile.spec") {
    return read_verdict_of_verb<SpecReportPart>(
        text, std::move(verdict), spec_report_record(),
        [](ReadVerdict& out, SpecReportPart report) {
          out.spec_path = std::move(report.spec_path);
          out.findings = verdict_unwaived(std::move(report.violations));
        });
  }
  if (verdict.verb == "compile.check") {
    return read_verdict_of_verb<CheckReportPart>(
        text, std::move(verdict), check_report_record(),
        [](ReadVerdict& out, CheckReportPart report) {
          if (!report.fresh) {
            out.stale_detail =
                fmt::format("expected {}, actual {}", report.expected.value_or("(not given)"),
                            report.actual.value_or("(not given)"));
          }
        });
  }
  return ReadResult<ReadVerdict>::failure(fmt::format(
      "a verdict of '{}' holds no findings this reader knows: give the --json verdict of couple, "
      "compile --check, compile --spec or lint",
      escape_control_characters(verdict.verb)));
}

}  // namespace brackwell
