#pragma once
// Canonical pretty JSON written straight into a string: the same bytes as
// rendering a value tree with render_pretty_json (two-space indent, members
// bytewise by key), without building the tree. Members are handed over in
// key order; JsonObjectText sorts them for writers that list them otherwise.
//
// Texts must be UTF-8. The first one that is not makes the writer failed,
// with the message the tree rendering gives; what it wrote is then garbage.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_write.h"

namespace brackwell {

// The values a writer is given, handed on in the same order in place of
// being written as text: for a reader that would otherwise parse the text
// straight back. Keys come in the order the text would hold them.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void text(std::string_view value) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
  virtual void integer(int64_t value) = 0;
  virtual void unsigned_integer(uint64_t value) = 0;
  // A number of another kind (a float), as the library prints it.
  virtual void other_number(std::string_view printed) = 0;
};

class JsonTextWriter {
 public:
  // `depth`: the nesting level the first value stands at, for a value
  // written into place inside a larger document.
  explicit JsonTextWriter(std::string& out, size_t depth = 0);
  // Hands every value to `events` instead; error() says the same.
  explicit JsonTextWriter(JsonEvents& events);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Inside an object, before each member's value.
  void key(std::string_view name);

  void text(std::string_view value);
  void boolean(bool value);
  void null();
  void integer(int64_t value);
  void unsigned_integer(uint64_t value);
  void json(const Json& value);
  void text_list(const std::vector<std::string>& values);

  // Before a value or key once the text holds `bytes` or more, the text is
  // handed to `spill`, which takes it and leaves it empty: a large document
  // is then written out as it is made instead of held whole.
  void spill_when(size_t bytes, std::function<void(std::string&)> spill);

  // The first failure (invalid UTF-8), as render_pretty_json words it.
  const std::optional<std::string>& error() const { return error_; }

 private:
  void before_value();
  void maybe_spill() {
    if (spill_ && out_.size() >= spill_at_) spill_(out_);
  }
  void newline_and_indent();
  void open(char bracket);
  void close(char bracket);

  void check_text(std::string_view value);

  std::string unused_;  // the text of a writer that hands on events
  std::string& out_;
  JsonEvents* events_ = nullptr;
  size_t depth_;
  std::vector<bool> has_items_;  // per open container
  bool after_key_ = false;
  std::optional<std::string> error_;
  std::function<void(std::string&)> spill_;
  size_t spill_at_ = 0;
};

// The members of one object, added in any order and written in key order
// by write(); a key added twice keeps its later value, as in a tree. What a
// member refers to must outlive write().
class JsonObjectText {
 public:
  explicit JsonObjectText(JsonTextWriter& writer) : writer_(writer) {}

  void text(std::string_view key, std::string_view value);
  void boolean(std::string_view key, bool value);
  // Left out when absent.
  void optional_text(std::string_view key, const std::optional<std::string>& value);
  // Left out when empty.
  void text_list(std::string_view key, const std::vector<std::string>& values);
  // Written by Write(writer, value).
  template <auto Write, class T>
  void record(std::string_view key, const T& value) {
    add(key, &value, [](JsonTextWriter& w, const void* p) { Write(w, *static_cast<const T*>(p)); });
  }
  // Each item by Write, in list order; left out when empty.
  template <auto Write, class T>
  void records(std::string_view key, const std::vector<T>& items) {
    if (items.empty()) return;
    add(key, &items, [](JsonTextWriter& w, const void* p) {
      w.begin_array();
      for (const T& item : *static_cast<const std::vector<T>*>(p)) Write(w, item);
      w.end_array();
    });
  }

  void write();

  // Members are kept by reference: a temporary would be gone by write().
  void optional_text(std::string_view key, std::optional<std::string>&& value) = delete;
  void text_list(std::string_view key, std::vector<std::string>&& values) = delete;
  template <auto Write, class T>
  void record(std::string_view key, T&& value) = delete;
  template <auto Write, class T>
  void records(std::string_view key, std::vector<T>&& items) = delete;

 private:
  using Emit = void (*)(JsonTextWriter&, const void*);
  enum class Kind : uint8_t { Text, Boolean, Custom };
  // Trivial, so that the array below costs nothing until used.
  struct Member {
    std::string_view key;
    Kind kind;
    bool boolean;
    std::string_view text;
    const void* data;
    Emit emit;
  };
  void add(std::string_view key, const void* data, Emit emit);
  Member& push(std::string_view key, Kind kind);

  static constexpr size_t kCapacity = 48;
  JsonTextWriter& writer_;
  Member members_[kCapacity];
  size_t count_ = 0;
};

// `"` + the escaped text + `"`: quote, backslash and controls escaped as the
// tree rendering does. False, with nothing appended, when the text is not
// UTF-8.
bool append_json_text(std::string& out, std::string_view text);

}  // namespace brackwell
