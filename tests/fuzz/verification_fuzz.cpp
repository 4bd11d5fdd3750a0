// The verification-block reader and the affected-spec selection on arbitrary
// spec texts. The input is cut at NUL bytes: the first pieces are the spec.md
// texts of the specs 010-a, 020-b, 030-c and 040-d, the last the changed
// paths, one a line. The plans keep their invariants (trimmed commands,
// sorted skipped tags, redirects that lead to another spec of the corpus)
// and the selection names each spec at most once, in order. The section's
// heading, found by a search for its word, is the one a reading line by line
// finds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/gates/affected_selection.h"
#include "core/gates/verification_blocks.h"
#include "core/gates/verification_plans.h"
#include "core/spec/lines.h"
#include "core/support/text.h"
#include "core/support/utf8.h"

namespace {

using namespace brackwell;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_plan(const VerificationPlan& plan) {
  for (const std::string& command : plan.commands) {
    check(!command.empty() && !command.starts_with('#'));
    check(trim_white_space(command) == command);
  }
  for (size_t i = 0; i < plan.skipped.size(); ++i) {
    check(plan.skipped[i].count > 0 && !plan.skipped[i].tag.empty());
    if (i > 0) check(plan.skipped[i - 1].tag < plan.skipped[i].tag);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Spec texts are read as UTF-8; anything else never reaches the reader.
  if (!is_valid_utf8(input)) return 0;

  std::vector<std::string_view> pieces = split_pieces(input, '\0');

  for (std::string_view text : pieces) {
    VerificationPlan plan = collect_verify_blocks("010-a", text);
    check_plan(plan);
    (void)verification_plan_to_json(plan).dump();
    std::optional<size_t> heading;
    for_each_line(text, [&](std::string_view line) {
      if (!heading && is_verification_heading(line))
        heading = static_cast<size_t>(line.data() - text.data());
    });
    if (heading)
      check(collect_verify_blocks("010-a", text.substr(*heading)) == plan);
    else
      check(plan.commands.empty() && plan.skipped.empty());
    if (text.find('\r') == std::string_view::npos) {
      std::string crlf;
      for (char c : text) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
      }
      check(collect_verify_blocks("010-a", crlf) == plan);
    }
    std::string stripped = strip_verification_section(text);
    check(stripped.empty() || stripped.back() == '\n');
    check(count_lines(stripped) <= count_lines(text));
  }

  static const char* const kNames[] = {"010-a", "020-b", "030-c", "040-d"};
  SpecTexts texts;
  std::vector<HeadSpecEntry> entries;
  size_t spec_count = std::min<size_t>(pieces.size() > 1 ? pieces.size() - 1 : 0, 4);
  for (size_t i = 0; i < spec_count; ++i) {
    texts.emplace(kNames[i], std::string(pieces[i]));
    entries.emplace_back(kNames[i], std::string(pieces[i]));
  }
  std::map<std::string, VerificationPlan> plans = collect_spec_plan(texts);
  check(plans.size() == texts.size());
  for (const auto& [name, plan] : plans) {
    check(plan.spec_id == name);
    check_plan(plan);
    if (plan.acceptance_from) {
      check(*plan.acceptance_from != name && texts.contains(*plan.acceptance_from));
    }
    const std::string& used = texts.at(plan.acceptance_from.value_or(name));
    check(collect_verify_blocks(name, used).commands == plan.commands);
  }

  std::vector<std::string> changed;
  for_each_line(pieces.back(), [&](std::string_view line) { changed.emplace_back(line); });
  Config config;
  config.acceptance.select_all_on = {"Cargo.lock", "ci/**/*.yml"};
  auto selected = select_affected_specs(config, entries, changed);
  check(selected.has_value());
  check(selected->corpus_size == entries.size());
  for (size_t i = 0; i < selected->selected.size(); ++i) {
    const AffectedSelection& s = selected->selected[i];
    check(plans.contains(s.id) && plans.at(s.id).commands == s.plan);
    if (i > 0) check(selected->selected[i - 1].id < s.id);
    if (selected->select_all) check(s.rule == AffectedRule::SelectAll);
  }
  if (selected->select_all) check(selected->selected.size() == entries.size());
  for (size_t i = 1; i < selected->changed_paths.size(); ++i) {
    check(selected->changed_paths[i - 1] < selected->changed_paths[i]);
  }
  return 0;
}
