#pragma once
// The compiled-in description of every operation, one table per aspect.
// Rows are keyed by operation name; operations.cpp assembles them.
// Every text here reaches a pinned digest: change nothing by accident.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/catalog/records.h"

namespace brackwell::catalog_tables {

// A short list held in its row. Rows of std::initializer_list members were
// built by a static initialiser at every start of every program, whatever
// the verb; rows of these are constant data laid down by the compiler. The
// tables are constexpr, so a list longer than its room does not compile.
template <class T, size_t Room>
class List {
 public:
  constexpr List() = default;
  constexpr List(std::initializer_list<T> items) : size_(items.size()) {
    if (items.size() > Room) throw std::length_error("a table list is longer than its room");
    std::copy(items.begin(), items.end(), items_.begin());
  }
  constexpr const T* begin() const { return items_.data(); }
  constexpr const T* end() const { return items_.data() + size_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }

 private:
  std::array<T, Room> items_{};
  size_t size_ = 0;
};

using Texts = List<std::string_view, 8>;
using Text = std::optional<std::string_view>;

// Identity and command words; a library operation has neither command words
// nor an output kind.
struct IdentityRow {
  std::string_view name;
  Text command_words;
  Text output_kind;
  std::string_view summary;
};

struct GovernedByRow {
  std::string_view name;
  Texts slugs;
};

// Flag specs in the order passed; "--repo=DIR" is added by the builder.
struct FlagSpecRow {
  std::string_view name;
  Texts specs;
};

// A member set directly: `member` is "request", "stability", "since" or
// "pagination".
struct DirectMemberRow {
  std::string_view member;
  std::string_view value;
  List<std::string_view, 16> operations;
};

struct BudgetRow {
  std::string_view name;
  BudgetLimit max_bytes;
  BudgetLimit max_items;
};

struct EffectsRow {
  std::string_view name;
  Texts reads;
  Texts writes;
  Texts executes;
  Texts authority;
};

struct NetworkRow {
  std::string_view name;
  std::string_view network;
};

struct EnvironmentRow {
  std::string_view name;
  std::string_view variable;
};

// Added with push_signing_effects, which supplies the "key-material" read.
struct SigningEffectsRow {
  std::string_view name;
  std::string_view flag;
  std::string_view authority;
};

struct PreconditionRow {
  std::string_view name;
  std::string_view precondition;
  List<uint8_t, 8> exit_codes;
};

// The exit-code-1 ("finding") outcome; `present` is false for an operation
// that never exits with 1.
struct FindingOutcomeRow {
  std::string_view name;
  bool present;
  Texts kinds;
};

// `version` is the version this build is expected to give the axis; the
// builder computes it from compatibility() and a test compares the two.
struct OutputSchemaRow {
  std::string_view name;
  Text when;
  std::string_view axis;
  std::string_view version;
  std::string_view document;
  Text schema_file;
};

struct FacadeRow {
  std::string_view name;
  std::string_view function;
  Text selector;
  bool reads_repository;
};

// `argv` holds the argument words separated by single blanks.
struct ExampleRow {
  std::string_view name;
  std::string_view id;
  Text fixture;
  std::string_view argv;
  Text stdin_text;
  uint8_t exit_code;
  Texts stdout_includes;
};

struct PinExampleRow {
  std::string_view name;
  std::string_view argv;
};

std::span<const IdentityRow> identity_rows();
std::span<const GovernedByRow> governed_by_rows();
std::span<const FlagSpecRow> flag_spec_rows();
std::span<const DirectMemberRow> direct_member_rows();
std::span<const BudgetRow> budget_rows();

std::span<const EffectsRow> effects_rows();
std::span<const NetworkRow> network_rows();
std::span<const EnvironmentRow> environment_rows();
std::span<const SigningEffectsRow> signing_effects_rows();
// Operations that need no repository: no preconditions, no "refused" outcome.
std::span<const std::string_view> repository_free_operations();
std::span<const PreconditionRow> precondition_rows();
std::span<const FindingOutcomeRow> finding_outcome_rows();

std::span<const OutputSchemaRow> output_schema_rows();
std::span<const FacadeRow> facade_rows();

std::span<const ExampleRow> example_rows();
std::span<const PinExampleRow> pin_example_rows();

}  // namespace brackwell::catalog_tables
