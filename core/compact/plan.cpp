/*
 * Turns the YAML text of a plan into a CompactPlan. Each record below maps the keys of one mapping
 * to the fields of one struct, and the larger records are built from the smaller ones, from unit
 * actions up to the whole plan. parse_compact_plan loads the text into a Value, runs the plan
 * record over it and gives both kinds of failure the same prefix. Whether the named specs and
 * paths exist is not looked at here.
 */
#include "core/compact/plan.h"

#include "core/support/record_reader.h"
#include "core/support/yaml_loader.h"
#include "core/support/yaml_source.h"

namespace brackwell {
namespace {

// Built on the first call and kept until the process ends, so a reference to it stays valid; the
// other tables and records here work the same way.
const Enumeration<Renumber>& renumber_words() {
  static const Enumeration<Renumber> words{{"contiguous", Renumber::Contiguous},
                                           {"none", Renumber::None}};
  return words;
}

const Enumeration<RetireKind>& retire_kind_words() {
  static const Enumeration<RetireKind> words{{"file", RetireKind::File},
                                             {"directory", RetireKind::Directory}};
  return words;
}

const Enumeration<UnitActionKind>& unit_action_words() {
  static const Enumeration<UnitActionKind> words{{"withdraw", UnitActionKind::Withdraw},
                                                 {"retarget", UnitActionKind::Retarget}};
  return words;
}

// The one record here that ignores unknown keys, so an extra key in a `remove` entry is no error.
const Record<RemoveEntry>& remove_entry_record() {
  static const Record<RemoveEntry> record = Record<RemoveEntry>("RemoveEntry")
                                                .required("spec", &RemoveEntry::spec)
                                                .required("answered_by", &RemoveEntry::answered_by)
                                                .ignore_unknown_keys()
                                                .without_list_form();
  return record;
}

// `to` is optional whatever the action; that a retarget needs it and a withdrawal may not have it
// is left to check_units in the planning.
const Record<UnitAction>& unit_action_record() {
  static const Record<UnitAction> record =
      Record<UnitAction>("UnitAction")
          .required("spec", &UnitAction::spec)
          .required("edge", &UnitAction::edge)
          .required("action", &UnitAction::action, unit_action_words())
          .optional("to", &UnitAction::to)
          .defaulted("acknowledge_approved", &UnitAction::acknowledge_approved)
          .without_list_form();
  return record;
}

// `path` is the only key an entry must have. Without a `kind` it stays at File, the initializer in
// RetireEntry.
const Record<RetireEntry>& retire_entry_record() {
  static const Record<RetireEntry> record =
      Record<RetireEntry>("RetireEntry")
          .required("path", &RetireEntry::path)
          .defaulted("kind", &RetireEntry::kind, retire_kind_words())
          .defaulted("forms", &RetireEntry::forms)
          .defaulted("units", &RetireEntry::units, list_of(unit_action_record()))
          .defaulted("historical_files", &RetireEntry::historical_files)
          .defaulted("historical_sections", &RetireEntry::historical_sections)
          .without_list_form();
  return record;
}

// No key is required: what a plan leaves out keeps its initializer in CompactPlan, so numbering is
// contiguous unless the plan says `none`.
const Record<CompactPlan>& compact_plan_record() {
  static const Record<CompactPlan> record =
      Record<CompactPlan>("CompactPlan")
          .defaulted("remove", &CompactPlan::remove, list_of(remove_entry_record()))
          .defaulted("renumber", &CompactPlan::renumber, renumber_words())
          .defaulted("foreign_projects", &CompactPlan::foreign_projects)
          .defaulted("retire", &CompactPlan::retire, list_of(retire_entry_record()))
          .without_list_form();
  return record;
}

CommandError plan_error(std::string_view message) {
  return CommandError::config("compact plan: " + std::string(message));
}

}  // namespace

std::vector<std::string> default_foreign_projects() {
  return {"QRM"};
}

Result<CompactPlan> parse_compact_plan(std::string_view text) {
  // Scalars are read as written (`spec: 042` is the text 042) and a key given
  // twice reaches the records, which name it.
  Value document;
  if (auto loaded = load_yaml(text, document, YamlLimits{},
                              YamlKeep{.repeated_keys = true, .scalar_text = true});
      !loaded)
    return fail(plan_error(loaded.message()));
  // Filled by the reader as it goes; placed_message below needs this same object to say where the
  // bad value stands.
  YamlPlace place;
  YamlValueReader reader(document, YamlReading{.written_text = true}, &place);
  CompactPlan plan;
  if (auto read = compact_plan_record()(reader, plan); !read)
    return fail(plan_error(placed_message(place, read.message())));
  return plan;
}

}  // namespace brackwell
