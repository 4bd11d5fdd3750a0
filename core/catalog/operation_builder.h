/*
 * Offers the steps that turn plain words into a finished operation record. A new_ function starts
 * the record, set_ functions replace a whole list, push_ functions append one entry, and
 * finish_catalog_operation comes last because later pushes would land out of order. Callers move
 * the record into each step and take back the result.
 */
#pragma once
// The builder operations from which every catalog operation is assembled.
// Each takes the record by value and returns it, so a table row reads as one
// chain; word lists are normalised (sorted bytewise, duplicates dropped) as
// they are set.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/records.h"

namespace brackwell {

using Words = std::span<const std::string_view>;

// The span points into the braced list's temporary array, which lives until the end of the full
// expression. Use it directly as an argument; a named variable holding the result would dangle.
inline Words words(std::initializer_list<std::string_view> list) {
  return {list.begin(), list.size()};
}

// An empty list gives an empty result.
std::vector<std::string> normalise_words(Words list);

OperationEffects make_none_catalog_entry();

// For an operation with a command line: brings default reads, preconditions and outcomes 0, 2, 3
// and 4.
CatalogOperation new_catalog_operation(std::string_view name, std::string_view summary,
                                       Words governed_by);
// For an operation without a command line; it takes one governing slug and leaves cli unset.
CatalogOperation new_library_operation(std::string_view name, std::string_view summary,
                                       std::string_view governed_by);

// The form is NAME or NAME=VALUE, with the name in angle brackets for a positional, followed by an
// exclamation mark for required and a star for repeatable.
CatalogFlag parse_flag_spec(std::string_view spec);
// Replaces any earlier cli as a whole and adds the --repo flag itself, so the specs should leave
// it out.
CatalogOperation build_operation_cli(CatalogOperation op, std::string_view command_words,
                                     std::string_view output_kind, Words flag_specs);

CatalogOperation set_effect_reads(CatalogOperation op, Words list);
CatalogOperation set_effect_writes(CatalogOperation op, Words list);
CatalogOperation set_effect_authority(CatalogOperation op, Words list);
CatalogOperation set_effect_executes_git(CatalogOperation op);
CatalogOperation set_effect_environment(CatalogOperation op, std::string_view word);

CatalogOperation push_facade(CatalogOperation op, std::string_view function,
                             std::optional<std::string_view> selector, bool reads_repository);
// The exit codes are kept in the order given.
CatalogOperation push_precondition(CatalogOperation op, std::string_view name,
                                   std::span<const uint8_t> exit_codes);
CatalogOperation push_signing_effects(CatalogOperation op, std::string_view flag,
                                      std::string_view authority);
// No version parameter: it is derived from the axis, so the two cannot disagree.
CatalogOperation push_output_schema(CatalogOperation op, std::optional<std::string_view> when,
                                    std::string_view axis, std::string_view document,
                                    std::optional<std::string> schema);

// The outcome text comes from the exit code; only the kinds are free.
OperationOutcome outcome_name(uint8_t exit_code, Words kinds);

CatalogOperation push_example(CatalogOperation op, std::string_view id,
                              std::optional<std::string_view> fixture, Words argv,
                              uint8_t exit_code, Words stdout_includes);
CatalogOperation push_stdin_example(CatalogOperation op, std::string_view id,
                                    std::optional<std::string_view> fixture, Words argv,
                                    std::string_view stdin_text, uint8_t exit_code,
                                    Words stdout_includes);
// The example uses the pinned fixture, expects exit code 2 and names no output fragments.
CatalogOperation push_pin_not_met_example(CatalogOperation op, Words argv);

// Sorts facades, output schemas, conditional effects, preconditions,
// outcomes and examples by their keys (stable).
CatalogOperation finish_catalog_operation(CatalogOperation op);

}  // namespace brackwell
