#pragma once
// Reading from a held copy of a node: every node kind, every entry in order
// with duplicates, nothing interpreted until a typed reader asks. Keys may
// name fields by position, a tag word may be a position, and an enumeration
// word takes the text form or the single-entry map form.

#include <span>
#include <vector>

#include "core/support/describe_value.h"
#include "core/support/value.h"
#include "core/support/value_reader.h"

namespace brackwell {

class HeldReader final : public ValueReader {
 public:
  HeldReader(const Value& node, Flavour flavour);
  // The entries of a tagged map other than its tag.
  HeldReader(std::span<const MapEntry* const> entries, Flavour flavour);
  // The elements after a tagged list's word.
  HeldReader(std::span<const Value> elements, Flavour flavour);

  ReadStatus read_text(std::string& out) override;
  ReadStatus read_bool(bool& out) override;
  ReadStatus read_u64(uint64_t& out) override;
  ReadStatus read_i64(int64_t& out) override;
  ReadStatus read_f64(double& out) override;
  ReadStatus read_null(bool& was_null) override;
  ReadStatus read_list(ListVisitor& visitor) override;
  ReadStatus read_map(MapVisitor& visitor) override;
  ReadStatus read_record(const RecordShape& shape, RecordVisitor& visitor) override;
  ReadStatus read_enumeration(const WordList& words, size_t& value) override;
  ReadStatus read_tagged(const TaggedShape& shape, TaggedVisitor& visitor) override;
  ReadStatus read_held(HeldVisitor& visitor) override;
  ReadStatus read_json(nlohmann::json& out) override;
  ReadStatus skip() override { return {}; }

  // Whether read_text would take the value: a form can be ruled out before
  // it is tried, without the error text of a failed read.
  bool holds_text() const;

 private:
  enum class Form : uint8_t { Node, Entries, Elements };

  bool is_map() const;
  bool is_seq() const;
  size_t map_size() const;
  const MapEntry& entry(size_t i) const;
  std::span<const Value> elements() const;
  std::string describe() const;
  ReadStatus wrong_type(std::string_view expected) const;

  Form form_;
  Flavour flavour_;
  const Value* node_ = nullptr;
  std::span<const MapEntry* const> entries_;
  std::span<const Value> elements_;
};

// A variant word in a held value: a text, or a position among the values.
ReadStatus read_held_variant_word(const Value& node, const WordList& words, Flavour flavour,
                                  size_t& value);
// A held node as a JSON value (keys must be texts).
ReadStatus held_to_json(const Value& node, Flavour flavour, nlohmann::json& out);

}  // namespace brackwell
