#pragma once
// The typed-record reader: each type says once how it is read, and the same
// description reads it from JSON text, from a loaded YAML value and from a
// held copy, with the messages, their order and (for JSON) their positions.
//
// Declaring a record (members in declared order; the key policy refuses
// unknown keys unless told otherwise):
//
//   struct Violation {
//     std::string code;
//     Severity severity = Severity::Error;
//     std::string message;
//     std::optional<std::string> path;
//     std::vector<std::string> owners;
//   };
//
//   const Enumeration<Severity>& severity_words() {
//     static const Enumeration<Severity> words{
//         {"error", Severity::Error}, {"warning", Severity::Warning}, {"info", Severity::Info}};
//     return words;
//   }
//   ReadStatus read_value(ValueReader& r, Severity& out) { return severity_words()(r, out); }
//
//   const Record<Violation>& violation_record() {
//     static const Record<Violation> record = Record<Violation>("Violation")  // "struct Violation"
//         .required("code", &Violation::code)
//         .required("severity", &Violation::severity)     // found through read_value
//         .required("message", &Violation::message)
//         .optional("path", &Violation::path)             // null or absent: not given
//         .defaulted("owners", &Violation::owners)        // absent: the member's initialiser
//         .ignore_unknown_keys();
//     return record;
//   }
//   ReadStatus read_value(ValueReader& r, Violation& out) { return violation_record()(r, out); }
//
//   ReadResult<Violation> v = read_json_text<Violation>(text);        // errors end " at line…"
//   ReadResult<Frontmatter> f = read_yaml_value<Frontmatter>(mapping); // no position
//   ReadResult<Frontmatter> g = read_yaml_document<Frontmatter>(doc);  // the same, flat
//
// - A member's reader is found by `read_value(ValueReader&, M&)` (builtins:
//   std::string, bool, uint64_t, int64_t, double, nlohmann::json,
//   std::vector, std::optional, std::map<std::string, …>), or given as the
//   last argument: any callable `ReadStatus(ValueReader&, M&)`, e.g. a
//   Record, Enumeration, Tagged or Untagged object, `list_of(reader)`, or a
//   lambda that reads a text and checks it (`ReadStatus::fail(message)`).
// - `.alias("answered_by")` adds a second key to the member declared last;
//   messages name the main key, and key lists show aliases in their places.
// - `.without_list_form()` refuses the array form (the JSON and held sources
//   offer it otherwise; YAML never does).
// - Tagged unions: Tagged<T>("TraceTarget") with `.variant("unit",
//   Record<UnitTarget>("Unit").required(…))`; the variant records are titled
//   "struct variant TraceTarget::Unit" by the union. T is built from the
//   variant value (T(std::move(v)), e.g. a std::variant) unless a converter
//   is passed.
// - Untagged types: Untagged<T>("MovePaths").form<std::string>()
//   .form<std::vector<std::string>>(); forms are tried in order on a held
//   copy, their errors dropped.
//
// Nothing partly read survives a failure: records and variants are built in
// fresh objects and moved out only when complete.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/describe_value.h"
#include "core/support/read_status.h"
#include "core/support/value.h"
#include "core/support/value_reader.h"
#include "core/support/yaml_document.h"

namespace brackwell {

// ---- Readers of the builtin member types -----------------------------------

ReadStatus read_value(ValueReader& r, std::string& out);
ReadStatus read_value(ValueReader& r, bool& out);
ReadStatus read_value(ValueReader& r, uint64_t& out);
ReadStatus read_value(ValueReader& r, int64_t& out);
ReadStatus read_value(ValueReader& r, double& out);
ReadStatus read_value(ValueReader& r, nlohmann::json& out);
template <class E>
ReadStatus read_value(ValueReader& r, std::vector<E>& out);
template <class E>
ReadStatus read_value(ValueReader& r, std::optional<E>& out);
template <class E, class Compare, class Alloc>
ReadStatus read_value(ValueReader& r, std::map<std::string, E, Compare, Alloc>& out);

// The reader a member gets when none is given.
struct DefaultReader {
  template <class M>
  ReadStatus operator()(ValueReader& r, M& out) const {
    return read_value(r, out);
  }
};

// A list whose elements are read by `element`.
template <class R>
struct ListOf {
  R element;
  template <class E>
  ReadStatus operator()(ValueReader& r, std::vector<E>& out) const;
};
template <class R>
ListOf<R> list_of(R element) {
  return {std::move(element)};
}

// A text-keyed map whose values are read by `value` (a repeated key keeps
// the later value).
template <class R>
struct MapOf {
  R value;
  template <class E, class Compare, class Alloc>
  ReadStatus operator()(ValueReader& r, std::map<std::string, E, Compare, Alloc>& out) const;
};
template <class R>
MapOf<R> map_of(R value) {
  return {std::move(value)};
}

// Null (where it means "not given") or a value read by `inner`.
template <class R>
struct OptionalOf {
  R inner;
  template <class E>
  ReadStatus operator()(ValueReader& r, std::optional<E>& out) const {
    bool was_null = false;
    if (auto s = r.read_null(was_null); !s) return s;
    if (was_null) {
      out.reset();
      return {};
    }
    E value{};
    if (auto s = inner(r, value); !s) return s;
    out = std::move(value);
    return {};
  }
};
template <class R>
OptionalOf<R> optional_of(R inner) {
  return {std::move(inner)};
}

// ---- Engine (shared by every record) ---------------------------------------

namespace detail {

class FieldSink {
 public:
  virtual ReadStatus read_field(size_t field, ValueReader& reader) = 0;

 protected:
  ~FieldSink() = default;
};

// The field pass over a map and the list form; what every record runs.
ReadStatus read_record_entries(const RecordShape& shape, MapAccess& map, FieldSink& sink);
ReadStatus read_record_elements(const RecordShape& shape, SeqAccess& seq, FieldSink& sink);

class RecordRun final : public RecordVisitor {
 public:
  RecordRun(const RecordShape& shape, FieldSink& sink) : shape_(shape), sink_(sink) {}
  ReadStatus visit_map(MapAccess& map) override { return read_record_entries(shape_, map, sink_); }
  ReadStatus visit_seq(SeqAccess& seq) override { return read_record_elements(shape_, seq, sink_); }

 private:
  const RecordShape& shape_;
  FieldSink& sink_;
};

template <class T>
struct Construct {
  template <class V>
  T operator()(V&& v) const {
    return T(std::forward<V>(v));
  }
};

class DocumentRead {
 public:
  virtual ReadStatus read(ValueReader& reader) = 0;

 protected:
  ~DocumentRead() = default;
};

ReadStatus read_json_document(std::string_view text, DocumentRead& read);

}  // namespace detail

// ---- Records ---------------------------------------------------------------

template <class T>
class Record {
 public:
  // Expecting text "struct {name}".
  explicit Record(std::string name) : name_(std::move(name)) { retitle("struct " + name_); }

  template <class M, class R = DefaultReader>
  Record& required(std::string key, M T::*member, R reader = {}) {
    add(std::move(key), true,
        [member, reader](ValueReader& r, T& object) { return reader(r, object.*member); });
    return *this;
  }

  // Absent or null: not given (the member stays empty).
  template <class M, class R = DefaultReader>
  Record& optional(std::string key, std::optional<M> T::*member, R reader = {}) {
    OptionalOf<R> read{std::move(reader)};
    add(std::move(key), false,
        [member, read](ValueReader& r, T& object) { return read(r, object.*member); });
    return *this;
  }

  // Absent: the member keeps its default initialiser. Null is read like any
  // other value (and so refused by most readers).
  template <class M, class R = DefaultReader>
  Record& defaulted(std::string key, M T::*member, R reader = {}) {
    add(std::move(key), false,
        [member, reader](ValueReader& r, T& object) { return reader(r, object.*member); });
    shape_.fields.back().defaulted = true;
    return *this;
  }

  // A second key for the member declared last.
  Record& alias(std::string key) {
    if (shape_.fields.empty()) throw std::logic_error("alias before any member");
    note_key(key);
    shape_.fields.back().aliases.push_back(key);
    shape_.key_list.push_back(std::move(key));
    return *this;
  }

  Record& ignore_unknown_keys() {
    shape_.refuse_unknown = false;
    return *this;
  }

  Record& without_list_form() {
    shape_.list_form = false;
    return *this;
  }

  // An expecting text other than "struct {name}".
  Record& expecting(std::string text) {
    retitle(std::move(text));
    return *this;
  }

  const std::string& name() const { return name_; }
  const RecordShape& shape() const { return shape_; }

  ReadStatus operator()(ValueReader& r, T& out) const {
    T fresh{};
    Sink sink(*this, fresh);
    detail::RecordRun run(shape_, sink);
    if (auto s = r.read_record(shape_, run); !s) return s;
    out = std::move(fresh);
    return {};
  }

 private:
  template <class>
  friend class Tagged;

  using FieldRead = std::function<ReadStatus(ValueReader&, T&)>;

  class Sink final : public detail::FieldSink {
   public:
    Sink(const Record& record, T& object) : record_(record), object_(object) {}
    ReadStatus read_field(size_t field, ValueReader& reader) override {
      return record_.reads_[field](reader, object_);
    }

   private:
    const Record& record_;
    T& object_;
  };

  void add(std::string key, bool required, FieldRead read) {
    if (shape_.fields.size() == 64) throw std::logic_error("a record holds at most 64 members");
    note_key(key);
    shape_.key_list.push_back(key);
    shape_.fields.push_back(FieldShape{std::move(key), {}, required});
    reads_.push_back(std::move(read));
    shape_.list_expecting = with_elements(shape_.expecting, shape_.fields.size());
  }

  void note_key(const std::string& key) {
    for (const std::string& known : shape_.key_list)
      if (known == key) shape_.distinct_keys = false;
  }

  void retitle(std::string expecting) {
    shape_.expecting = std::move(expecting);
    shape_.list_expecting = with_elements(shape_.expecting, shape_.fields.size());
  }

  std::string name_;
  RecordShape shape_;
  std::vector<FieldRead> reads_;
};

// ---- Enumerations ----------------------------------------------------------

template <class E>
class Enumeration {
 public:
  // Spellings in declared order; a value may have several ("n-a", "n/a").
  // Values are numbered in the order they first appear.
  Enumeration(std::initializer_list<std::pair<std::string_view, E>> spellings) {
    for (const auto& [spelling, value] : spellings) {
      size_t index = values_.size();
      for (size_t i = 0; i < values_.size(); ++i)
        if (values_[i] == value) index = i;
      if (index == values_.size()) {
        values_.push_back(value);
        names_.emplace_back(spelling);
      }
      words_.add(std::string(spelling), index);
    }
  }

  ReadStatus operator()(ValueReader& r, E& out) const {
    size_t value = 0;
    if (auto s = r.read_enumeration(words_, value); !s) return s;
    out = values_[value];
    return {};
  }

  // The written form: the value's first spelling.
  std::string_view name(E value) const {
    for (size_t i = 0; i < values_.size(); ++i)
      if (values_[i] == value) return names_[i];
    return {};
  }
  const WordList& words() const { return words_; }

 private:
  WordList words_;
  std::vector<E> values_;
  std::vector<std::string> names_;
};

// ---- Tagged unions ---------------------------------------------------------

template <class T>
class Tagged {
 public:
  explicit Tagged(std::string name, std::string tag_key = "kind") {
    shape_.name = std::move(name);
    shape_.expecting = "internally tagged enum " + shape_.name;
    shape_.tag_key = std::move(tag_key);
  }

  // The variant named `word`, its members described by `record` (whose
  // name is the variant's, e.g. "Unit").
  template <class V, class Convert = detail::Construct<T>>
  Tagged& variant(std::string word, Record<V> record, Convert convert = {}) {
    record.retitle("struct variant " + shape_.name + "::" + record.name());
    shape_.words.add(std::move(word), variants_.size());
    variants_.push_back([record = std::move(record), convert](ValueReader& r, T& out) {
      V value{};
      if (auto s = record(r, value); !s) return s;
      out = convert(std::move(value));
      return ReadStatus{};
    });
    return *this;
  }

  const TaggedShape& shape() const { return shape_; }

  ReadStatus operator()(ValueReader& r, T& out) const {
    Run run(*this, out);
    return r.read_tagged(shape_, run);
  }

 private:
  using VariantRead = std::function<ReadStatus(ValueReader&, T&)>;

  class Run final : public TaggedVisitor {
   public:
    Run(const Tagged& tagged, T& out) : tagged_(tagged), out_(out) {}
    ReadStatus visit_variant(size_t variant, ValueReader& members) override {
      return tagged_.variants_[variant](members, out_);
    }

   private:
    const Tagged& tagged_;
    T& out_;
  };

  TaggedShape shape_;
  std::vector<VariantRead> variants_;
};

// ---- Untagged values -------------------------------------------------------

// Runs `visit(held)` on a held copy of the value; for types whose forms need
// a rule of their own (a blank-path check that decides before other forms).
template <class F>
ReadStatus read_held(ValueReader& r, F visit) {
  struct Run final : HeldVisitor {
    explicit Run(F& f) : f_(f) {}
    ReadStatus visit_held(HeldReader& held) override { return f_(held); }
    F& f_;
  } run(visit);
  return r.read_held(run);
}

template <class T>
class Untagged {
 public:
  explicit Untagged(std::string name) : name_(std::move(name)) {}

  // A form read as V (by `reader`) and made into T by `convert`.
  template <class V = T, class R = DefaultReader, class Convert = detail::Construct<T>>
  Untagged& form(R reader = {}, Convert convert = {}) {
    forms_.push_back([reader, convert](ValueReader& r, T& out) {
      V value{};
      if (auto s = reader(r, value); !s) return s;
      out = convert(std::move(value));
      return ReadStatus{};
    });
    return *this;
  }

  const std::string& name() const { return name_; }

  ReadStatus operator()(ValueReader& r, T& out) const {
    return read_held(r, [&](ValueReader& held) -> ReadStatus {
      for (const auto& form : forms_)
        if (form(held, out)) return {};
      return no_variant_matched(name_);
    });
  }

 private:
  std::string name_;
  std::vector<std::function<ReadStatus(ValueReader&, T&)>> forms_;
};

// ---- Documents -------------------------------------------------------------

// One JSON document: the value read as T, then only white space.
template <class T, class R = DefaultReader>
ReadResult<T> read_json_text(std::string_view text, R reader = {}) {
  T value{};
  struct Read final : detail::DocumentRead {
    Read(R& r, T& v) : reader_(r), value_(v) {}
    ReadStatus read(ValueReader& source) override { return reader_(source, value_); }
    R& reader_;
    T& value_;
  } read(reader, value);
  if (auto s = detail::read_json_document(text, read); !s)
    return ReadResult<T>::failure(s.message());
  return ReadResult<T>(std::move(value));
}

// A loaded YAML value read directly as T.
template <class T, class R = DefaultReader>
ReadResult<T> read_yaml_value(const Value& node, R reader = {});
// The root of a flat YAML document read as T, as read_yaml_value reads the
// same document loaded.
template <class T, class R = DefaultReader>
ReadResult<T> read_yaml_document(const YamlDocument& document, R reader = {});

// A held node read as T.
template <class T, class R = DefaultReader>
ReadResult<T> read_held_value(const Value& node, Flavour flavour, R reader = {});

}  // namespace brackwell

#include "core/support/held_source.h"
#include "core/support/yaml_source.h"

namespace brackwell {

template <class E>
ReadStatus read_value(ValueReader& r, std::vector<E>& out) {
  return ListOf<DefaultReader>{}(r, out);
}

template <class E>
ReadStatus read_value(ValueReader& r, std::optional<E>& out) {
  return OptionalOf<DefaultReader>{}(r, out);
}

template <class E, class Compare, class Alloc>
ReadStatus read_value(ValueReader& r, std::map<std::string, E, Compare, Alloc>& out) {
  return MapOf<DefaultReader>{}(r, out);
}

template <class R>
template <class E>
ReadStatus ListOf<R>::operator()(ValueReader& r, std::vector<E>& out) const {
  struct Run final : ListVisitor {
    Run(const R& element, std::vector<E>& items) : element_(element), items_(items) {}
    ReadStatus visit_seq(SeqAccess& seq) override {
      // A short list takes its room at once; a long one still grows, so
      // that a huge list whose first element fails costs no huge block.
      constexpr size_t kReservedItems = 64;
      items_.reserve(std::min(seq.remaining_hint(), kReservedItems));
      for (;;) {
        bool has = false;
        ValueReader* reader = nullptr;
        if (auto s = seq.next(has, reader); !s) return s;
        if (!has) return {};
        E item{};
        if (auto s = element_(*reader, item); !s) return s;
        items_.push_back(std::move(item));
      }
    }
    const R& element_;
    std::vector<E>& items_;
  };
  std::vector<E> items;
  Run run(element, items);
  if (auto s = r.read_list(run); !s) return s;
  out = std::move(items);
  return {};
}

template <class R>
template <class E, class Compare, class Alloc>
ReadStatus MapOf<R>::operator()(ValueReader& r,
                                std::map<std::string, E, Compare, Alloc>& out) const {
  using Map = std::map<std::string, E, Compare, Alloc>;
  struct Run final : MapVisitor {
    Run(const R& value, Map& entries) : value_(value), entries_(entries) {}
    ReadStatus visit_map(MapAccess& map) override {
      for (;;) {
        bool has = false;
        MapKey key;
        if (auto s = map.next_key(has, key); !s) return s;
        if (!has) return {};
        std::string text(key.text);
        ValueReader* reader = nullptr;
        if (auto s = map.value(reader); !s) return s;
        E item{};
        if (auto s = value_(*reader, item); !s) return s;
        entries_.insert_or_assign(std::move(text), std::move(item));
      }
    }
    const R& value_;
    Map& entries_;
  };
  Map entries;
  Run run(value, entries);
  if (auto s = r.read_map(run); !s) return s;
  out = std::move(entries);
  return {};
}

template <class T, class R>
ReadResult<T> read_yaml_value(const Value& node, R reader) {
  T value{};
  YamlValueReader source(node);
  if (auto s = reader(source, value); !s) return ReadResult<T>::failure(s.message());
  return ReadResult<T>(std::move(value));
}

template <class T, class R>
ReadResult<T> read_yaml_document(const YamlDocument& document, R reader) {
  T value{};
  YamlReader<FlatYamlNode> source(FlatYamlNode(document, document.root));
  if (auto s = reader(source, value); !s) return ReadResult<T>::failure(s.message());
  return ReadResult<T>(std::move(value));
}

template <class T, class R>
ReadResult<T> read_held_value(const Value& node, Flavour flavour, R reader) {
  T value{};
  HeldReader source(node, flavour);
  if (auto s = reader(source, value); !s) return ReadResult<T>::failure(s.message());
  return ReadResult<T>(std::move(value));
}

}  // namespace brackwell
