/*
 * Fills an operation record step by step from plain words. A record starts with default effects
 * and outcomes, passes by move through functions that replace or append one aspect, and is put in
 * a fixed order at the end. Flags and command words are parsed here from compact text, and exit
 * codes and axes are turned into outcome names and versions. No state is shared between calls, so
 * a result depends on the arguments and the constant tables alone.
 */
#include "core/catalog/operation_builder.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/catalog/compatibility.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

std::optional<std::string> copy(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::vector<std::string> copy_words(Words list) {
  return {list.begin(), list.end()};
}

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes one code point of well-formed UTF-8 at `at`; returns its length.
size_t decode(std::string_view text, size_t at, char32_t& out) {
  // The lead byte gives the length and, after masking, the top bits. For the bytes E2 80 83 the
  // length is 3, the mask 0xFF >> 4 is 0x0F, and the loop builds 0x02, 0x80, then 0x2003, which is
  // white space.
  auto byte = static_cast<unsigned char>(text[at]);
  size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text is taken as a single byte, so the loop below does
  // not read past the end.
  if (at + length > text.size()) length = 1;
  out = length == 1 ? byte : byte & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    out = (out << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return length;
}

// Splits at runs of white space. Leading, trailing and repeated blanks give no empty pieces,
// because a piece is stored only when it holds something.
std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  for (size_t at = 0; at < text.size();) {
    char32_t c = 0;
    size_t length = decode(text, at, c);
    if (is_white_space(c)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied explicitly before the next
      // piece.
      current.clear();
    } else {
      current.append(text.substr(at, length));
    }
    at += length;
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace

std::vector<std::string> normalise_words(Words list) {
  std::vector<std::string> result = copy_words(list);
  // Sorting must come first, since std::unique drops only neighbouring equals: usage, io, usage
  // becomes io, usage, usage and then io, usage.
  std::stable_sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

OperationEffects make_none_catalog_entry() {
  return OperationEffects{};
}

CatalogOperation new_catalog_operation(std::string_view name, std::string_view summary,
                                       Words governed_by) {
  CatalogOperation op;
  op.name = name;
  op.summary = summary;
  op.governed_by = normalise_words(governed_by);
  op.effects = make_none_catalog_entry();
  // Defaults for a command: a later set_effect_reads replaces these three reads entirely, while
  // push_precondition adds to the two preconditions below.
  op.effects.reads = {"config", "corpus", "derived-ledger"};
  op.preconditions = {{"config-loadable", {2}}, {"version-pin-met", {2}}};
  // There is no outcome for exit code 1 here; an operation that can end with it has to have it
  // appended.
  op.outcomes = {outcome_name(0, {}), outcome_name(2, words({"config", "refused"})),
                 outcome_name(3, words({"usage"})),
                 outcome_name(4, words({"internal", "io", "schema"}))};
  return op;
}

CatalogOperation new_library_operation(std::string_view name, std::string_view summary,
                                       std::string_view governed_by) {
  CatalogOperation op;
  op.name = name;
  op.summary = summary;
  op.governed_by = {std::string(governed_by)};
  op.effects = make_none_catalog_entry();
  // A library operation starts without preconditions, reads or command-line outcomes such as
  // usage.
  op.outcomes = {outcome_name(0, {}), outcome_name(2, words({"config"})),
                 outcome_name(4, words({"internal"}))};
  return op;
}

// Example: --expect=PIN!* sets repeatable from the star, then required from the exclamation mark,
// and leaves the name --expect with the value name PIN.
CatalogFlag parse_flag_spec(std::string_view spec) {
  CatalogFlag flag;
  // The marks may come in either order. They are stripped before the split at the equals sign, or
  // they would end up in the value name.
  while (!spec.empty() && (spec.back() == '!' || spec.back() == '*')) {
    (spec.back() == '!' ? flag.required : flag.repeatable) = true;
    spec.remove_suffix(1);
  }
  std::string_view raw = spec;
  if (auto eq = spec.find('='); eq != std::string_view::npos) {
    raw = spec.substr(0, eq);
    flag.value_name = std::string(spec.substr(eq + 1));
  }
  // Tested before the brackets are removed, because the opening bracket is what tells a positional
  // argument from an option.
  flag.positional = !raw.empty() && raw.front() == '<';
  while (!raw.empty() && raw.front() == '<') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == '>') raw.remove_suffix(1);
  flag.name = raw;
  return flag;
}

CatalogOperation build_operation_cli(CatalogOperation op, std::string_view command_words,
                                     std::string_view output_kind, Words flag_specs) {
  OperationCli cli;
  for (std::string_view spec : flag_specs) cli.flags.push_back(parse_flag_spec(spec));
  // Added before sorting so that it takes its place among the others; a spec list that also names
  // it would give the flag twice.
  cli.flags.push_back(parse_flag_spec("--repo=DIR"));
  // Names compare bytewise, and a dash sorts before letters, so --repo comes ahead of a positional
  // called path.
  std::stable_sort(cli.flags.begin(), cli.flags.end(),
                   [](const CatalogFlag& a, const CatalogFlag& b) { return a.name < b.name; });
  cli.argv = split_white_space(command_words);
  cli.output = output_kind;
  op.cli = std::move(cli);
  return op;
}

CatalogOperation set_effect_reads(CatalogOperation op, Words list) {
  op.effects.reads = normalise_words(list);
  return op;
}

CatalogOperation set_effect_writes(CatalogOperation op, Words list) {
  op.effects.writes = normalise_words(list);
  return op;
}

CatalogOperation set_effect_authority(CatalogOperation op, Words list) {
  op.effects.authority = normalise_words(list);
  return op;
}

CatalogOperation set_effect_executes_git(CatalogOperation op) {
  // Replaces whatever was listed before, as the other setters do.
  op.effects.executes = {"git"};
  return op;
}

CatalogOperation set_effect_environment(CatalogOperation op, std::string_view word) {
  op.effects.environment = {std::string(word)};
  return op;
}

CatalogOperation push_facade(CatalogOperation op, std::string_view function,
                             std::optional<std::string_view> selector, bool reads_repository) {
  op.facade.push_back({std::string(function), copy(selector), reads_repository});
  return op;
}

CatalogOperation push_precondition(CatalogOperation op, std::string_view name,
                                   std::span<const uint8_t> exit_codes) {
  op.preconditions.push_back({std::string(name), {exit_codes.begin(), exit_codes.end()}});
  return op;
}

CatalogOperation push_signing_effects(CatalogOperation op, std::string_view flag,
                                      std::string_view authority) {
  // The key read and the authority belong to this entry alone; the operation's unconditional
  // effects stay as they were.
  ConditionalEffects entry;
  entry.flag = flag;
  entry.effects.reads = {"key-material"};
  entry.effects.authority = {std::string(authority)};
  op.effects_when.push_back(std::move(entry));
  return op;
}

CatalogOperation push_output_schema(CatalogOperation op, std::optional<std::string_view> when,
                                    std::string_view axis, std::string_view document,
                                    std::optional<std::string> schema) {
  // The version is looked up from the axis and is empty when the axis has no row, as with the
  // unversioned marker.
  op.response.push_back({copy(when), std::string(axis), axis_version(axis), std::string(document),
                         std::move(schema)});
  return op;
}

OperationOutcome outcome_name(uint8_t exit_code, Words kinds) {
  return {exit_code, std::string(outcome_for_exit_code(exit_code)), normalise_words(kinds)};
}

CatalogOperation push_example(CatalogOperation op, std::string_view id,
                              std::optional<std::string_view> fixture, Words argv,
                              uint8_t exit_code, Words stdout_includes) {
  // The argument words keep their order and repeats, since both matter on a command line; the
  // expected output fragments are a set and are normalised. Standard input stays absent here.
  op.examples.push_back({std::string(id), copy(fixture), copy_words(argv), std::nullopt, exit_code,
                         normalise_words(stdout_includes)});
  return op;
}

CatalogOperation push_stdin_example(CatalogOperation op, std::string_view id,
                                    std::optional<std::string_view> fixture, Words argv,
                                    std::string_view stdin_text, uint8_t exit_code,
                                    Words stdout_includes) {
  op = push_example(std::move(op), id, fixture, argv, exit_code, stdout_includes);
  // push_example appends, so the last element is the example just added. This holds only until
  // finish_catalog_operation sorts the list.
  op.examples.back().stdin_text = std::string(stdin_text);
  return op;
}

CatalogOperation push_pin_not_met_example(CatalogOperation op, Words argv) {
  // Built in its own statement because op is moved in the call below, and the order in which
  // arguments are evaluated is not fixed. An operation named check gets the id check-pin-not-met.
  std::string id = op.name + "-pin-not-met";
  return push_example(std::move(op), id, "pinned", argv, 2, {});
}

CatalogOperation finish_catalog_operation(CatalogOperation op) {
  // Equal keys keep the order in which they were pushed. In the paired keys an absent optional
  // sorts before any text, so a facade without a selector precedes the same function with one.
  std::stable_sort(op.facade.begin(), op.facade.end(), [](const auto& a, const auto& b) {
    return std::tie(a.function, a.selector) < std::tie(b.function, b.selector);
  });
  std::stable_sort(op.response.begin(), op.response.end(), [](const auto& a, const auto& b) {
    return std::tie(a.when, a.axis) < std::tie(b.when, b.axis);
  });
  std::stable_sort(op.effects_when.begin(), op.effects_when.end(),
                   [](const auto& a, const auto& b) { return a.flag < b.flag; });
  std::stable_sort(op.preconditions.begin(), op.preconditions.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  // This puts an outcome appended late into place: 0, 2, 3, 4, 1 becomes 0, 1, 2, 3, 4.
  std::stable_sort(op.outcomes.begin(), op.outcomes.end(),
                   [](const auto& a, const auto& b) { return a.exit_code < b.exit_code; });
  std::stable_sort(op.examples.begin(), op.examples.end(),
                   [](const auto& a, const auto& b) { return a.id < b.id; });
  return op;
}

}  // namespace brackwell
