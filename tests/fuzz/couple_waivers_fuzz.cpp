// The pull-request waiver parser and the clause evaluation: any text parses
// without failing, a parsed set printed as waiver lines reads back the same,
// every violation of a fixed list is cleared at most once, by an effective
// waiver that covers it, and the text report holds no control character,
// nor a character that reorders or breaks a line, but its own line feeds.
//
// The first byte picks the keyword: even, the default; odd, the next bytes
// up to a NUL (used only for the round trip when it is one printable word
// ending in ':'). The rest is the pull-request text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/gates/couple_report.h"
#include "core/gates/waivers.h"
#include "core/support/text.h"
#include "core/workspace/path_bypass.h"
#include "tests/support/terminal_text.h"

namespace {

using namespace brackwell;

bool is_plain_word(std::string_view keyword) {
  if (keyword.empty() || !keyword.ends_with(':')) return false;
  for (unsigned char c : keyword)
    if (c <= ' ' || c >= 0x7f) return false;
  return true;
}

// Nothing a terminal acts on and nothing that reorders or breaks a line but
// the report's own line feeds, in valid UTF-8 throughout.
void require_printable(std::string_view text) {
  if (brackwell::testing::first_raw_control(text)) std::abort();
}

std::vector<Violation> fixed_violations() {
  std::vector<Violation> out;
  for (const char* path : {"src/a.rs", "src/b/c.rs", "docs/x.md", "Cargo.toml", "srcx/a.rs"}) {
    Violation v{"C-001", Severity::Error, "m", std::string(path), {"001-a"}};
    out.push_back(v);
  }
  out.push_back({"C-002", Severity::Error, "m", std::nullopt, {}});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  std::string keyword = "Spec-Drift-Waiver:";
  bool odd = static_cast<unsigned char>(input[0]) % 2 == 1;
  input.remove_prefix(1);
  if (odd) {
    size_t nul = input.find('\0');
    if (nul == std::string_view::npos || nul > 64) return 0;
    keyword = std::string(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }

  const ParsedWaivers parsed = parse_pr_body_waivers(keyword, input);
  if (parsed.waivers.size() + parsed.unattached_waiver_lines.size() > input.size()) std::abort();
  for (const Waiver& waiver : parsed.waivers)
    if (waiver.reason.empty()) std::abort();
  if (is_plain_word(keyword) &&
      parse_pr_body_waivers(keyword, render_waiver_lines(keyword, parsed)) != parsed)
    std::abort();

  WaiverInputs inputs;
  inputs.as_of = "2026-06-01";
  for (const Waiver& waiver : parsed.waivers) {
    if (waiver.since) inputs.ancestry[*waiver.since] = waiver.since->size() % 2 == 0;
    if (waiver.max_uses) inputs.uses[compute_waiver_id(waiver)] = waiver.reason.size() % 3;
  }
  const std::vector<Violation> violations = fixed_violations();
  const std::vector<WaiverReport> reports = evaluate_waivers(parsed.waivers, inputs, violations);
  if (reports.size() != parsed.waivers.size()) std::abort();
  size_t cleared = 0;
  for (const WaiverReport& report : reports) {
    if (!report.clears.empty() && !report.effective) std::abort();
    for (const CoupleViolation& v : report.clears) {
      if (report.scoped) {
        bool covered = false;
        for (const std::string& pattern : report.paths)
          covered = covered || (v.path && match_path_pattern(pattern, *v.path));
        if (!covered) std::abort();
      }
    }
    cleared += report.clears.size();
    (void)serialize_waiver_report(report).dump(-1, ' ', false,
                                               nlohmann::json::error_handler_t::replace);
  }
  if (cleared > violations.size()) std::abort();

  CoupleReport report;
  report.violations = violations;
  report.waivers = reports;
  report.unattached_waiver_lines = parsed.unattached_waiver_lines;
  if (!parsed.waivers.empty()) report.waiver = parsed.waivers.front().reason;
  Config config;
  config.coupling.waiver_keyword = keyword;
  require_printable(render_waiver_report(report));
  for (const std::vector<Violation>& unwaived : {violations, std::vector<Violation>{}}) {
    const CoupleText text = render_couple_text(config, report, unwaived, {}, false);
    require_printable(text.out);
    require_printable(text.err);
  }
  return 0;
}
