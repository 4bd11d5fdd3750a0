#pragma once
// The outcome of one reading step, and the message templates of the typed
// reader. A reading error is one line of text that ends the whole read; the
// JSON text reader appends " at line {} column {}" to it once.
//
// This header (like the whole reading layer) avoids std::expected so that the
// fuzz build, clang with libstdc++, can compile it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace brackwell {

// Success is a null pointer, so passing a status up costs one word.
class [[nodiscard]] ReadStatus {
 public:
  ReadStatus() = default;
  static ReadStatus fail(std::string message);

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // The whole text; only meaningful when !ok().
  const std::string& message() const;
  bool positioned() const { return error_ && error_->positioned; }
  // Appends " at line {} column {}" unless a position is already there.
  void place(uint32_t line, uint32_t column);

 private:
  struct Error {
    std::string message;
    bool positioned = false;
  };
  std::unique_ptr<Error> error_;
};

// A read value or the one error text; what the document readers hand back.
template <class T>
class ReadResult {
 public:
  ReadResult(T value) : value_(std::move(value)) {}
  static ReadResult failure(std::string message) {
    ReadResult r;
    r.error_ = std::move(message);
    return r;
  }
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  ReadResult() = default;
  std::optional<T> value_;
  std::string error_;
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string render_name_list(std::span<const std::string> names);
// "1 element in sequence", "{} elements in sequence".
std::string elements_in_sequence(size_t count);
// "{expecting} with 1 element", "{expecting} with {} elements".
std::string with_elements(std::string_view expecting, size_t count);

// The reading errors, one constructor per template.
ReadStatus invalid_type(std::string_view found, std::string_view expected);
ReadStatus invalid_value(std::string_view found, std::string_view expected);
ReadStatus invalid_length(size_t count, std::string_view expected);
ReadStatus missing_field(std::string_view key);
ReadStatus duplicate_field(std::string_view key);
ReadStatus unknown_field(std::string_view key, std::span<const std::string> expected);
ReadStatus unknown_variant(std::string_view word, std::span<const std::string> expected);
ReadStatus no_variant_matched(std::string_view type_name);
ReadStatus tagged_input_refused();

}  // namespace brackwell
