/*
 * Parses the same JSON text twice: the first pass takes the envelope, and the verb found there
 * picks the report shape for the second. Between the passes the tool, the schema version and the
 * match of outcome and exit code are settled. The second pass goes through one shared template,
 * with a small callback per verb that fills in the findings, the spec path or the stale detail. A
 * last check compares these with the outcome and vets the paths. A refusal at any step returns a
 * failure with its message instead of a partly filled verdict.
 */
#include "core/report/verdict_reader.h"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/records/violation_json.h"
#include "core/support/portable_path.h"
#include "core/support/record_reader.h"
#include "core/support/text.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

// What every verdict carries, read first because `report` sorts before
// `verb` and its shape depends on the verb.
struct VerdictHead {
  std::string schema_version;
  std::string tool;
  std::string verb;
  std::string outcome;
  // Kept at 64 bits so that a code beyond one byte is compared with the outcome as written, not
  // after narrowing.
  uint64_t exit_code = 0;
};

// All five keys are required, so a document lacking one fails before its verb is used. Unknown
// keys have to be ignored here because `report` and `error` are still unread at this point.
const Record<VerdictHead>& verdict_head_record() {
  static const Record<VerdictHead> record =
      Record<VerdictHead>("Verdict")
          .required("schemaVersion", &VerdictHead::schema_version)
          .required("tool", &VerdictHead::tool)
          .required("verb", &VerdictHead::verb)
          .required("outcome", &VerdictHead::outcome)
          .required("exitCode", &VerdictHead::exit_code)
          .ignore_unknown_keys()
          .without_list_form();
  return record;
}

// The error half of a verdict. Whether `violations` is empty decides if the error can be turned
// into findings.
struct VerdictErrorPart {
  std::string kind;
  std::string message;
  std::vector<Violation> violations;
};

// A missing `violations` key is accepted and leaves the list empty, which take_verdict_error
// treats as a failed run.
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

// One entry of a waiver's list. Code and path together form the key that couple_findings matches
// against a violation, so an entry without a path matches only a violation without one.
struct ClearedPart {
  std::string code;
  std::optional<std::string> path;
};

struct WaiverPart {
  std::string id;
  std::string reason;
  std::vector<ClearedPart> clears;
};

// Holds both ways a couple report can state a waiver: `waiver` is a bare reason for the whole
// report, while `waivers` have ids and list what they clear.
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

// The nested record is a function-local static, so it is built before this one and stays alive as
// long as the program may use it.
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

// `violations` is required while the waiver keys may be absent: a report that omits its violations
// is refused instead of being read as one that found none.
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

// The spec path is required because it is carried into the result and later checked like the path
// of a finding.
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

// Both digests may be absent even when the registry is stale; the stale detail then says "(not
// given)" in their place.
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
  // Both parts are optional so that a body with both or with neither still parses and
  // read_verdict_of_verb can refuse it with a message of its own.
  std::optional<Report> report;
  std::optional<VerdictErrorPart> error;
};

template <class Report, class R>
ReadResult<VerdictBody<Report>> read_verdict_body(std::string_view text, const R& report_reader) {
  using Body = VerdictBody<Report>;
  // Built anew for each call, unlike the static records above, because it depends on the report
  // reader passed in.
  const Record<Body> record = Record<Body>("Verdict")
                                  .optional("report", &Body::report, report_reader)
                                  .optional("error", &Body::error, verdict_error_record())
                                  .ignore_unknown_keys()
                                  .without_list_form();
  return read_json_text<Body>(text, record);
}

// Wraps violations as findings that no waiver clears, in the same order. Used where the verb has
// no waivers, and for violations that came with an error.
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
    // The bare reason counts only when there are no waiver reports. Once there is one, a violation
    // that none of them lists stays in force, even if `waiver` is set too.
    if (report.waivers.empty()) {
      if (report.waiver) waiver = VerdictWaiver{"", *report.waiver};
    } else {
      for (const WaiverPart& w : report.waivers) {
        // Code and path must both match, and two absent paths are equal. For C1 at a.cc, a waiver
        // listing C1 at b.cc is passed over, and a later one listing C1 at a.cc clears it.
        for (const ClearedPart& c : w.clears)
          if (c.code == v.code && c.path == v.path) waiver = VerdictWaiver{w.id, w.reason};
        // Without this stop a later waiver listing the same violation would overwrite the id and
        // reason of the first.
        if (waiver) break;
      }
    }
    // The violation is moved out only after the matching, which still reads its code and path. A
    // violation that was cleared is kept, with its waiver beside it.
    out.push_back({std::move(v), std::move(waiver)});
  }
  return out;
}

// A failed run has no findings to show; its error with violations (a
// validation failure) has.
ReadStatus take_verdict_error(const ReadVerdict& verdict, VerdictErrorPart error,
                              std::vector<VerdictFinding>& findings) {
  if (error.violations.empty()) {
    return ReadStatus::fail(
        fmt::format("the verdict reports a failed {} run ({} error), not findings: {}",
                    verdict.verb, escape_control_characters(error.kind), error.message));
  }
  // `findings` is a member of the same object as `verdict`, so it is written only on this branch,
  // where `verdict` is no longer read.
  findings = verdict_unwaived(std::move(error.violations));
  return {};
}

// Runs the second pass for one verb. Exactly one of report and error must be present; `take` is
// called only for a report and moves its parts into the verdict.
template <class Report, class R, class Take>
ReadResult<ReadVerdict> read_verdict_of_verb(std::string_view text, ReadVerdict verdict,
                                             const R& reader, Take take) {
  ReadResult<VerdictBody<Report>> body = read_verdict_body<Report>(text, reader);
  if (!body.ok()) return ReadResult<ReadVerdict>::failure(body.error());
  if (body->report && body->error)
    return ReadResult<ReadVerdict>::failure("the verdict holds both a report and an error");
  if (body->error) {
    // Checked before the error's violations are taken, so that an "ok" verdict with an error is
    // refused whether or not the error lists any.
    if (verdict.outcome == "ok") {
      return ReadResult<ReadVerdict>::failure(
          fmt::format("the verdict says \"ok\" and carries an error ({}): {}",
                      escape_control_characters(body->error->kind),
                      escape_control_characters(body->error->message)));
    }
    // Success here is not yet acceptance: an error with violations under the outcome "failed"
    // passes this step and is refused by check_verdict_agrees, which lets through just "ok" and
    // "finding".
    if (ReadStatus s = take_verdict_error(verdict, std::move(*body->error), verdict.findings); !s)
      return ReadResult<ReadVerdict>::failure(s.message());
    return verdict;
  }
  if (!body->report)
    return ReadResult<ReadVerdict>::failure("the verdict holds neither a report nor an error");
  take(verdict, std::move(*body->report));
  return verdict;
}

// The outcome word a verdict's exit code stands for; any code past the
// four named ones is a failure's.
std::string_view outcome_of_exit_code(uint64_t code) {
  // The comparison has to come before the cast: 256 would narrow to 0 and be given the word for
  // exit code 0.
  return code > 3 ? std::string_view("failed") : outcome_for_exit_code(static_cast<uint8_t>(code));
}

// A path a finding is shown at; a verdict is data from outside, so one that
// would lead out of the repository, or names another file on Windows, is
// refused rather than turned into a location.
ReadStatus check_finding_path(std::string_view code, std::string_view what, std::string_view path) {
  // The check yields a phrase when the path is refused and nothing when it is accepted. The phrase
  // completes the sentence in the message.
  if (auto phrase = check_portable_path(path)) {
    return ReadStatus::fail(fmt::format(
        "finding {} has the {} '{}', which {}: a verdict names "
        "repository-relative paths only",
        escape_control_characters(code), what, escape_control_characters(path), *phrase));
  }
  return {};
}

// An owner's id names the directory its spec.md is shown in.
ReadStatus check_owner(std::string_view code, std::string_view owner) {
  // An owner has to be a single directory name, so "a/b", an empty owner, "." and ".." are refused
  // here, before the general path rules are applied to the rest.
  if (owner.find('/') != std::string_view::npos || owner.empty() || owner == "." || owner == "..")
    return ReadStatus::fail(fmt::format(
        "finding {} has the owner '{}', which is no spec id: an owner names one spec directory",
        escape_control_characters(code), escape_control_characters(owner)));
  return check_finding_path(code, "owner", owner);
}

// What the envelope says must be what it holds: a log of no results reads
// as "all fixed", so a verdict whose parts disagree is no verdict at all.
ReadStatus check_verdict_agrees(const ReadVerdict& verdict) {
  const std::string_view outcome = verdict.outcome;
  if (outcome == "ok") {
    for (const VerdictFinding& f : verdict.findings) {
      // Only an error without a waiver contradicts "ok"; waived errors and violations of other
      // severities may stand beside it.
      if (f.violation.severity == Severity::Error && !f.waiver) {
        return ReadStatus::fail(
            fmt::format("the verdict says \"ok\" beside the error {} that no waiver cleared",
                        escape_control_characters(f.violation.code)));
      }
    }
    if (verdict.stale_detail)
      return ReadStatus::fail("the verdict says \"ok\" of a stale registry");
  } else if (outcome == "finding") {
    // A stale registry counts as something found, although compile.check reports leave the
    // findings list empty.
    if (verdict.findings.empty() && !verdict.stale_detail)
      return ReadStatus::fail(
          "the verdict says \"finding\" and holds no finding: a log of it would say there is "
          "nothing to fix");
  } else {
    return ReadStatus::fail(
        fmt::format("the verdict reports a {} {} run (exit code {}), not findings",
                    escape_control_characters(outcome), verdict.verb, verdict.exit_code));
  }
  // Paths are checked after the outcome, so a verdict that fails both ways is refused for its
  // outcome.
  if (verdict.spec_path) {
    if (ReadStatus s = check_finding_path("of the spec", "spec path", *verdict.spec_path); !s)
      return s;
  }
  for (const VerdictFinding& f : verdict.findings) {
    const Violation& v = f.violation;
    if (v.path) {
      if (ReadStatus s = check_finding_path(v.code, "path", *v.path); !s) return s;
    }
    for (const std::string& owner : v.owners)
      if (ReadStatus s = check_owner(v.code, owner); !s) return s;
  }
  return {};
}

// Picks the report type, its reader and the step that stores it by verb. A new verb needs a branch
// here, and its report must end up in findings or stale detail, or a "finding" outcome will be
// refused later.
ReadResult<ReadVerdict> read_verdict_findings(std::string_view text, ReadVerdict verdict) {
  if (verdict.verb == "couple") {
    return read_verdict_of_verb<CoupleReportPart>(text, std::move(verdict), couple_report_record(),
                                                  [](ReadVerdict& out, CoupleReportPart report) {
                                                    out.findings =
                                                        couple_findings(std::move(report));
                                                  });
  }
  if (verdict.verb == "lint") {
    // A lint report is a bare list of violations, without an object around it, so it needs no
    // record of its own.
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
          // A fresh registry leaves both the detail and the findings empty, which agrees with "ok"
          // and is refused under "finding".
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

}  // namespace

// The order of the checks matters: the tool and version are confirmed before the outcome is
// interpreted, and the body is parsed only once the envelope holds together.
ReadResult<ReadVerdict> read_verdict_text(std::string_view text) {
  ReadResult<VerdictHead> head = read_json_text<VerdictHead>(text, verdict_head_record());
  if (!head.ok()) return ReadResult<ReadVerdict>::failure(head.error());
  if (head->tool != "brackwell") {
    return ReadResult<ReadVerdict>::failure(
        fmt::format("the document is not a brackwell verdict: its tool is '{}'",
                    escape_control_characters(head->tool)));
  }
  // The dot is part of the prefix: "1.0" and "1.12" pass, while "10.0", "2.0" and a plain "1" are
  // refused.
  if (!head->schema_version.starts_with("1.")) {
    return ReadResult<ReadVerdict>::failure(
        fmt::format("verdict schema version '{}' is not one this reader knows (1.x)",
                    escape_control_characters(head->schema_version)));
  }
  // An outcome of "ok" with exit code 7 stops here, because 7 stands for "failed".
  if (head->outcome != outcome_of_exit_code(head->exit_code)) {
    return ReadResult<ReadVerdict>::failure(
        fmt::format("the verdict's outcome '{}' disagrees with its exit code {}, which is \"{}\"",
                    escape_control_characters(head->outcome), head->exit_code,
                    outcome_of_exit_code(head->exit_code)));
  }
  ReadVerdict verdict;
  verdict.verb = head->verb;
  verdict.outcome = head->outcome;
  verdict.exit_code = head->exit_code;
  ReadResult<ReadVerdict> read = read_verdict_findings(text, std::move(verdict));
  if (!read.ok()) return read;
  // Runs on the finished verdict because it needs the findings, the spec path and the stale detail
  // together.
  if (ReadStatus s = check_verdict_agrees(*read); !s)
    return ReadResult<ReadVerdict>::failure(s.message());
  return read;
}

}  // namespace brackwell
