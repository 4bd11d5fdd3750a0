/*
 * Joins the compiled-in tables into operation records, with the identity table deciding which
 * operations exist and in what order. For each identity row, start creates the record with its
 * defaults, and the add_ and set_ steps then look up their rows by the operation's name and apply
 * them through the builder. The steps rely on op.name being set and on the defaults being there to
 * override. Sorting comes at the very end, so row order matters only where keys are equal or a
 * later row overrides an earlier one.
 */
#include "core/catalog/operations.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/catalog/compatibility.h"
#include "core/catalog/operation_builder.h"
#include "core/catalog/operation_tables.h"

namespace brackwell {
namespace {

namespace t = catalog_tables;

// Only a view: the table row must outlive its use.
Words span_of(const t::Texts& list) {
  return {list.begin(), list.size()};
}

// The rows of one table that belong to `name`, in table order.
template <class Row>
auto rows_for(std::span<const Row> table, std::string_view name) {
  // Pointers into the table, so no row is copied. A name without rows gives an empty vector, and
  // the loops over it then change nothing.
  std::vector<const Row*> found;
  for (const Row& row : table) {
    if (row.name == name) found.push_back(&row);
  }
  return found;
}

template <class Names>
bool listed(const Names& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The pieces are views into the given text. Two blanks in a row yield an empty piece, unlike
// split_white_space, so the tables must use single blanks: "a b" gives a and b, an empty text
// gives nothing.
std::vector<std::string_view> blank_separated(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    size_t blank = text.find(' ');
    pieces.push_back(text.substr(0, blank));
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return pieces;
}

CatalogOperation start(const t::IdentityRow& identity) {
  std::vector<std::string_view> slugs;
  for (const auto* row : rows_for(t::governed_by_rows(), identity.name)) {
    slugs.insert(slugs.end(), row->slugs.begin(), row->slugs.end());
  }
  // Missing command words mark a library operation, which takes just the first slug and gets no
  // flags.
  if (!identity.command_words) {
    return new_library_operation(identity.name, identity.summary,
                                 slugs.empty() ? std::string_view() : slugs.front());
  }
  CatalogOperation op = new_catalog_operation(identity.name, identity.summary, slugs);
  std::vector<std::string_view> specs;
  for (const auto* row : rows_for(t::flag_spec_rows(), identity.name)) {
    specs.insert(specs.end(), row->specs.begin(), row->specs.end());
  }
  // A row with command words must have an output kind as well, because both are dereferenced here.
  return build_operation_cli(std::move(op), *identity.command_words, *identity.output_kind, specs);
}

CatalogOperation add_effects(CatalogOperation op) {
  // The rows are collected before the first pass, so moving op inside the loop does not disturb
  // the lookup by its name. A row replaces the default reads even when its own list is empty; an
  // operation without a row keeps them.
  for (const auto* row : rows_for(t::effects_rows(), op.name)) {
    op = set_effect_reads(std::move(op), span_of(row->reads));
    op = set_effect_writes(std::move(op), span_of(row->writes));
    if (row->executes.size() == 1 && *row->executes.begin() == "git") {
      op = set_effect_executes_git(std::move(op));
    } else {
      op.effects.executes = normalise_words(span_of(row->executes));
    }
    op = set_effect_authority(std::move(op), span_of(row->authority));
  }
  for (const auto* row : rows_for(t::network_rows(), op.name)) op.effects.network = row->network;
  for (const auto* row : rows_for(t::environment_rows(), op.name)) {
    op = set_effect_environment(std::move(op), row->variable);
  }
  for (const auto* row : rows_for(t::signing_effects_rows(), op.name)) {
    op = push_signing_effects(std::move(op), row->flag, row->authority);
  }
  auto free = t::repository_free_operations();
  if (std::find(free.begin(), free.end(), op.name) != free.end()) {
    // Done before the precondition rows are applied, since clearing afterwards would discard those
    // too.
    op.preconditions.clear();
    // Drops the default outcome for exit code 2 and leaves the rest.
    std::erase_if(op.outcomes, [](const OperationOutcome& o) { return o.exit_code == 2; });
  }
  for (const auto* row : rows_for(t::precondition_rows(), op.name)) {
    op = push_precondition(std::move(op), row->precondition,
                           {row->exit_codes.begin(), row->exit_codes.size()});
  }
  return op;
}

CatalogOperation add_output_schemas(CatalogOperation op) {
  for (const auto* row : rows_for(t::output_schema_rows(), op.name)) {
    // Stays absent when the row names no schema file; otherwise the file name is appended straight
    // to the base address.
    std::optional<std::string> url;
    if (row->schema_file) url = std::string(kSchemaUrlBase) + std::string(*row->schema_file);
    op = push_output_schema(std::move(op), row->when, row->axis, row->document, std::move(url));
  }
  return op;
}

CatalogOperation add_finding_outcome(CatalogOperation op) {
  for (const auto* row : rows_for(t::finding_outcome_rows(), op.name)) {
    // Appended behind the default outcomes; the final sort moves it between 0 and 2.
    if (row->present) op.outcomes.push_back(outcome_name(1, span_of(row->kinds)));
  }
  return op;
}

CatalogOperation set_direct_members(CatalogOperation op) {
  // Here the rows are keyed by member and list their operations, so the whole table is walked. If
  // two rows set the same member for one operation, the later wins, and a member word other than
  // these four has no effect.
  for (const auto& row : t::direct_member_rows()) {
    if (!listed(row.operations, op.name)) continue;
    if (row.member == "request") op.request.kind = row.value;
    if (row.member == "stability") op.stability = row.value;
    if (row.member == "since") op.since = std::string(row.value);
    if (row.member == "pagination") op.pagination = row.value;
  }
  for (const auto* row : rows_for(t::budget_rows(), op.name)) {
    op.budget = OperationBudget{row->max_bytes, row->max_items};
  }
  return op;
}

CatalogOperation add_facades(CatalogOperation op) {
  for (const auto* row : rows_for(t::facade_rows(), op.name)) {
    op = push_facade(std::move(op), row->function, row->selector, row->reads_repository);
  }
  return op;
}

CatalogOperation add_examples(CatalogOperation op) {
  for (const auto* row : rows_for(t::example_rows(), op.name)) {
    auto argv = blank_separated(row->argv);
    // Tests for presence, not content: an empty standard input text still goes through
    // push_stdin_example and is recorded as given.
    if (row->stdin_text) {
      op = push_stdin_example(std::move(op), row->id, row->fixture, argv, *row->stdin_text,
                              row->exit_code, span_of(row->stdout_includes));
    } else {
      op = push_example(std::move(op), row->id, row->fixture, argv, row->exit_code,
                        span_of(row->stdout_includes));
    }
  }
  for (const auto* row : rows_for(t::pin_example_rows(), op.name)) {
    // The id comes from the operation name alone, so a second row for the same operation would
    // repeat it.
    op = push_pin_not_met_example(std::move(op), blank_separated(row->argv));
  }
  return op;
}

}  // namespace

// Takes the steps in a fixed order: start supplies the name the lookups use, and
// finish_catalog_operation must see the complete lists.
std::vector<CatalogOperation> build_catalog_operations() {
  std::vector<CatalogOperation> operations;
  for (const auto& identity : t::identity_rows()) {
    CatalogOperation op = start(identity);
    op = add_effects(std::move(op));
    op = add_output_schemas(std::move(op));
    op = add_finding_outcome(std::move(op));
    op = set_direct_members(std::move(op));
    op = add_facades(std::move(op));
    op = add_examples(std::move(op));
    operations.push_back(finish_catalog_operation(std::move(op)));
  }
  return operations;
}

}  // namespace brackwell
