/*
 * Chooses the specs whose verification commands a set of changed paths may affect, and records for
 * each the first rule that chose it. The spec texts are turned into command plans, the paths are
 * put in order, and from those paths come the select-all matches, the changed specs and the
 * changed test targets that each plan is then tested against. Matching is plain text search over
 * the commands, so nothing is run or parsed as shell. The rest turns the result into JSON and a
 * rendered document.
 */
#include "core/gates/affected_selection.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/gates/affected_commands.h"
#include "core/gates/verification_plans.h"
#include "core/spec/spec_ref_match.h"
#include "core/support/glob.h"
#include "core/support/read_document.h"

namespace brackwell {
namespace {

// `id` views a key of the plans map in select_affected_specs, so a ChangedSpec must not outlive
// that map.
struct ChangedSpec {
  std::string_view id;
  std::string_view ordinal;
};

// Unlike std::isalnum this ignores the locale and accepts negative char values. '-' and '_' are
// not included, so the ordinal in "158-name" still counts as a whole token.
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The ordinal as a whole token: no ASCII letter or digit on either side.
bool names_ordinal(std::string_view text, std::string_view ordinal) {
  // A rejected hit does not end the search. For "158" in "1158 158" the hit at 1 fails because a
  // digit stands before it, and the hit at 5 succeeds.
  for (size_t pos = text.find(ordinal); pos != std::string_view::npos;
       pos = text.find(ordinal, pos + 1)) {
    size_t end = pos + ordinal.size();
    if ((pos == 0 || !is_ascii_alnum(text[pos - 1])) &&
        (end == text.size() || !is_ascii_alnum(text[end]))) {
      return true;
    }
  }
  return false;
}

// The id may stand anywhere in the text, while the ordinal must be a whole token. The empty check
// is needed because an empty ordinal is found at every position.
bool names_changed_spec(std::string_view plan_text, const std::vector<ChangedSpec>& changed) {
  return std::any_of(changed.begin(), changed.end(), [&](const ChangedSpec& spec) {
    return plan_text.find(spec.id) != std::string_view::npos ||
           (!spec.ordinal.empty() && names_ordinal(plan_text, spec.ordinal));
  });
}

// Any occurrence counts, even inside a longer word: a changed "src/a.c" also matches a plan that
// names "src/a.cc".
bool names_changed_path(std::string_view plan_text, const std::vector<std::string>& paths) {
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
    return plan_text.find(path) != std::string_view::npos;
  });
}

// Commands are tested one at a time, so a --package or --test in one does not narrow another.
bool names_test_target(const std::vector<std::string>& commands,
                       const std::vector<CargoTestTarget>& targets) {
  for (const std::string& command : commands) {
    for (const CargoTestTarget& target : targets) {
      if (command_runs_test_target(command, target)) return true;
    }
  }
  return false;
}

// "/specs//" becomes "specs", so the prefix built from it has exactly one slash before the spec
// name.
std::string_view strip_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The enum value is the array index, without a bounds check, so the names must stay in the order
// of the enumerators and a new rule needs its name at the same position.
std::string_view affected_rule_name(AffectedRule rule) {
  static constexpr std::string_view kNames[] = {"select-all", "changed-spec", "names-spec",
                                                "names-path", "names-test",   "owns-changed-line"};
  return kNames[static_cast<size_t>(rule)];
}

Result<AffectedSpecs> select_affected_specs(const Config& config,
                                            const std::vector<HeadSpecEntry>& entries,
                                            std::vector<std::string> changed_paths,
                                            const std::set<std::string>& owners) {
  SpecTexts texts;
  // This runs before the select-all test, so one unreadable spec.md fails the call even when every
  // spec would have been chosen.
  for (const auto& [name, text] : entries) {
    if (!text) {
      return fail(CommandError::not_found(fmt::format(
          "cannot read the plan of {}: its spec.md was not readable at the head, so the selector "
          "cannot rule it out (spec 158 §3.2)",
          name)));
    }
    texts.emplace(name, *text);
  }
  std::map<std::string, VerificationPlan> plans = collect_spec_plan(texts);

  AffectedSpecs out;
  out.corpus_size = entries.size();
  // An empty path would be found in every plan text and select every spec by names-path.
  std::erase_if(changed_paths, [](const std::string& path) { return path.empty(); });
  // The binary search for changed spec.md files further down relies on this order, and
  // select_all_paths inherits it.
  std::sort(changed_paths.begin(), changed_paths.end());
  changed_paths.erase(std::unique(changed_paths.begin(), changed_paths.end()), changed_paths.end());
  out.changed_paths = std::move(changed_paths);
  const std::vector<std::string>& changed = out.changed_paths;

  std::vector<GlobPattern> select_all_on;
  for (const std::string& pattern : config.acceptance.select_all_on) {
    // Every pattern is compiled before any path is matched, so a bad entry is reported even when
    // another entry would have matched.
    auto glob = GlobPattern::compile(pattern);
    if (!glob) {
      return fail(CommandError::config(fmt::format(
          "[acceptance] select_all_on entry '{}' is not a glob: {}", pattern, glob.error())));
    }
    select_all_on.push_back(std::move(*glob));
  }
  for (const std::string& path : changed) {
    if (std::any_of(select_all_on.begin(), select_all_on.end(),
                    [&](const GlobPattern& glob) { return glob.matches(path); })) {
      out.select_all_paths.push_back(path);
    }
  }
  out.select_all = !out.select_all_paths.empty();

  std::string prefix = std::string(strip_slashes(config.layout.specs_dir)) + "/";
  std::vector<ChangedSpec> changed_specs;
  for (const auto& [name, plan] : plans) {
    // With a specs directory of "specs" and a spec "012-x" this looks up "specs/012-x/spec.md".
    // Only specs with a plan at the head are tried, so one that the change removed is not in
    // changed_specs.
    if (std::binary_search(changed.begin(), changed.end(), prefix + name + "/spec.md")) {
      changed_specs.push_back({name, spec_ordinal(name)});
    }
  }
  std::vector<CargoTestTarget> targets;
  for (const std::string& path : changed) {
    if (auto target = test_target_of(path)) targets.push_back(std::move(*target));
  }

  std::string plan_text;
  for (const auto& entry : plans) {
    const std::string& name = entry.first;
    const VerificationPlan& plan = entry.second;
    plan_text.clear();
    for (const std::string& command : plan.commands) {
      plan_text.append(command);
      // The line break keeps text from matching across two commands: "15" at the end of one and
      // "8" at the start of the next do not make "158".
      plan_text.push_back('\n');
    }
    std::optional<AffectedRule> rule;
    // The chain's order is the precedence: a spec whose spec.md changed and which also owns a
    // changed line is reported as changed-spec.
    if (out.select_all) {
      rule = AffectedRule::SelectAll;
    } else if (std::any_of(changed_specs.begin(), changed_specs.end(),
                           [&](const ChangedSpec& spec) { return spec.id == name; })) {
      rule = AffectedRule::ChangedSpec;
    } else if (names_changed_spec(plan_text, changed_specs)) {
      rule = AffectedRule::NamesSpec;
    } else if (names_changed_path(plan_text, changed)) {
      rule = AffectedRule::NamesPath;
    } else if (names_test_target(plan.commands, targets)) {
      rule = AffectedRule::NamesTest;
    } else if (owners.contains(name)) {
      rule = AffectedRule::OwnsChangedLine;
    }
    if (rule) out.selected.push_back({name, plan.commands, *rule});
  }
  return out;
}

Json affected_plan_to_json(const AffectedPlan& plan) {
  Json selected = Json::array();
  for (const AffectedSelection& selection : plan.specs.selected) {
    // The rule goes out as its name rather than its number, so readers do not depend on the enum's
    // values.
    selected.push_back({{"id", selection.id},
                        {"plan", selection.plan},
                        {"rule", affected_rule_name(selection.rule)}});
  }
  return {{"base", plan.base},
          {"head", plan.head},
          {"mergeBase", plan.merge_base},
          {"changedPaths", plan.specs.changed_paths},
          {"corpusSize", plan.specs.corpus_size},
          {"selectAll", plan.specs.select_all},
          {"selectAllPaths", plan.specs.select_all_paths},
          {"selected", std::move(selected)}};
}

Result<std::string> render_affected_plan(const AffectedPlan& plan) {
  return read_document_envelope(affected_plan_to_json(plan));
}

}  // namespace brackwell
