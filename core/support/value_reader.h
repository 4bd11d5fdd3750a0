#pragma once
// The interface between the typed-record reader and the places a value is
// read from. Three sources implement it, each with the rules of its context:
//
// - JsonTextReader (json_source.h): straight from JSON text, one pass;
//   errors get " at line {} column {}".
// - YamlValueReader (yaml_source.h): a loaded YAML value; YAML tags are
//   looked through on records, keys, texts, booleans and lists, name the word
//   of an enumeration, and are refused where a value must be held.
// - HeldReader (held_source.h): a held copy of a node, taken where a value is
//   read more than once (untagged values, the members of a tagged value).
//
// Record, enumeration, tagged and untagged descriptions (record_reader.h) call
// these operations; a caller rarely implements or calls them directly, except
// in a custom reader for a type with a rule of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/read_status.h"

namespace brackwell {

class ValueReader;
class HeldReader;

// A map key as handed to a record: a text, or (in a held value) a whole
// number >= 0 that names a field by its position.
struct MapKey {
  std::string_view text;
  bool is_index = false;
  uint64_t index = 0;
};

class MapAccess {
 public:
  // The next key, or has == false after the last entry.
  virtual ReadStatus next_key(bool& has, MapKey& key) = 0;
  // The reader of the current key's value; call once per key, or skip_value.
  virtual ReadStatus value(ValueReader*& reader) = 0;
  virtual ReadStatus skip_value() = 0;

 protected:
  ~MapAccess() = default;
};

class SeqAccess {
 public:
  // The reader of the next element, or has == false after the last one.
  virtual ReadStatus next(bool& has, ValueReader*& element) = 0;
  // How many elements are left, where the source knows it without reading
  // them (0 where it does not), so that a list can take its room at once.
  virtual size_t remaining_hint() const { return 0; }

 protected:
  ~SeqAccess() = default;
};

// The words of an enumeration or of a tag, in declared order. Several
// spellings may name one value ("n-a" and "n/a"); messages list spellings,
// positions count values.
struct WordList {
  std::vector<std::string> spellings;
  std::vector<size_t> value_of;  // per spelling
  size_t value_count = 0;

  void add(std::string spelling, size_t value);
  // The value spelled `word`, or -1.
  long find(std::string_view word) const;
};

struct FieldShape {
  std::string key;
  std::vector<std::string> aliases;
  bool required = false;
  // May be left off a list form before a later required member (an optional
  // member may not: the list must give it, null included).
  bool defaulted = false;
};

// What the engine and the sources need to know of a record.
struct RecordShape {
  std::string expecting;       // "struct Violation", "struct variant TraceTarget::Unit"
  std::string list_expecting;  // "struct Violation with 5 elements"
  std::vector<FieldShape> fields;
  std::vector<std::string> key_list;  // every key and alias in declared order
  bool refuse_unknown = true;
  bool list_form = true;
  // No key or alias names two fields (what a declaration does unless it
  // errs), so that any field found to carry a key is the first one.
  bool distinct_keys = true;

  // The field a key text names, or -1.
  long find(std::string_view key) const;
  // The same, looked for from `expected` on: keys mostly come in declared
  // order, so the field after the last one found is usually the one.
  long find(std::string_view key, size_t expected) const;

 private:
  bool names(size_t field, std::string_view key) const;
};

struct TaggedShape {
  std::string name;       // "TraceTarget"
  std::string expecting;  // "internally tagged enum TraceTarget"
  std::string tag_key = "kind";
  WordList words;
};

class RecordVisitor {
 public:
  virtual ReadStatus visit_map(MapAccess& map) = 0;
  virtual ReadStatus visit_seq(SeqAccess& seq) = 0;

 protected:
  ~RecordVisitor() = default;
};

class ListVisitor {
 public:
  virtual ReadStatus visit_seq(SeqAccess& seq) = 0;

 protected:
  ~ListVisitor() = default;
};

// Keys of a map read this way are texts only.
class MapVisitor {
 public:
  virtual ReadStatus visit_map(MapAccess& map) = 0;

 protected:
  ~MapVisitor() = default;
};

class TaggedVisitor {
 public:
  // `members` reads the entries other than the tag (or the list elements
  // after the word) as the chosen variant's record.
  virtual ReadStatus visit_variant(size_t variant, ValueReader& members) = 0;

 protected:
  ~TaggedVisitor() = default;
};

class HeldVisitor {
 public:
  // `held` may be read any number of times.
  virtual ReadStatus visit_held(HeldReader& held) = 0;

 protected:
  ~HeldVisitor() = default;
};

class ValueReader {
 public:
  virtual ~ValueReader() = default;

  virtual ReadStatus read_text(std::string& out) = 0;  // "a string"
  virtual ReadStatus read_bool(bool& out) = 0;         // "a boolean"
  virtual ReadStatus read_u64(uint64_t& out) = 0;      // "u64"
  virtual ReadStatus read_i64(int64_t& out) = 0;       // "i64"
  virtual ReadStatus read_f64(double& out) = 0;        // "f64"
  // For an optional member: when the value is a null that means "not given"
  // it is consumed and was_null is set; otherwise nothing is consumed.
  virtual ReadStatus read_null(bool& was_null) = 0;
  virtual ReadStatus read_list(ListVisitor& visitor) = 0;  // "a sequence"
  virtual ReadStatus read_map(MapVisitor& visitor) = 0;    // "a map"
  virtual ReadStatus read_record(const RecordShape& shape, RecordVisitor& visitor) = 0;
  // The position of the value among shape's values.
  virtual ReadStatus read_enumeration(const WordList& words, size_t& value) = 0;
  virtual ReadStatus read_tagged(const TaggedShape& shape, TaggedVisitor& visitor) = 0;
  // Takes a held copy of the whole value (refusing YAML tags) and hands it on.
  virtual ReadStatus read_held(HeldVisitor& visitor) = 0;
  virtual ReadStatus read_json(nlohmann::json& out) = 0;
  virtual ReadStatus skip() = 0;
};

}  // namespace brackwell
