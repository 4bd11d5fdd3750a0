#pragma once
// Whether a committed file holds the bytes it should: compared whole, or a
// piece at a time on both sides for a file too large to hold.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "core/support/command_error.h"

namespace brackwell {

// How the committed side is read; the expected side is always taken as it is.
enum class LineEnds : uint8_t {
  Exact,
  // A CR LF reads as LF, so that a checkout that turned LF into CR LF is
  // still equal; a lone CR stays. The expected bytes hold no CR LF of their
  // own (the writers make none), else whole texts and pieces could differ.
  CrLfAsLf,
};

// The committed bytes as the rule reads them, given a raw piece at a time.
class CommittedText {
 public:
  explicit CommittedText(LineEnds rule) : rule_(rule) {}

  // The raw piece as the rule reads it, valid until the next call; an empty
  // piece is the end of the file. A CR last in a piece waits for the first
  // byte of the next.
  std::string_view read(std::string_view raw) {
    return rule_ == LineEnds::Exact ? raw : read_crlf_as_lf(raw);
  }

 private:
  std::string_view read_crlf_as_lf(std::string_view raw);

  LineEnds rule_;
  std::string normal_;
  bool held_cr_ = false;
};

// Compares the committed file, pulled a raw piece at a time from `next`
// (a callable giving Result<std::string_view>, empty at the end), with the
// expected bytes, given a piece at a time. The file is read only as far as
// the comparison needs.
template <class Next>
class CommittedComparison {
 public:
  CommittedComparison(LineEnds rule, Next next) : text_(rule), next_(std::move(next)) {}

  // Whether the file goes on with these bytes; once false, it stays so.
  Result<bool> expect(std::string_view bytes) {
    while (!bytes.empty()) {
      if (left_.empty()) {
        if (ended_) return false;
        if (auto pulled = pull(); !pulled) return fail(std::move(pulled.error()));
        continue;
      }
      const size_t n = std::min(left_.size(), bytes.size());
      if (std::memcmp(left_.data(), bytes.data(), n) != 0) return false;
      left_.remove_prefix(n);
      bytes.remove_prefix(n);
    }
    return true;
  }

  // Whether the file ends where the expected bytes did.
  Result<bool> ends() {
    while (left_.empty() && !ended_)
      if (auto pulled = pull(); !pulled) return fail(std::move(pulled.error()));
    return left_.empty();
  }

  // Reads the rest of the file, for a caller that must fail to read exactly
  // when reading the file whole would.
  Result<void> read_to_end() {
    while (!ended_)
      if (auto pulled = pull(); !pulled) return fail(std::move(pulled.error()));
    left_ = {};
    return {};
  }

 private:
  Result<void> pull() {
    auto raw = next_();
    if (!raw) return fail(std::move(raw.error()));
    ended_ = raw->empty();
    left_ = text_.read(*raw);
    return {};
  }

  CommittedText text_;
  Next next_;
  std::string_view left_;
  bool ended_ = false;
};

// The same for two whole texts.
bool committed_equals(LineEnds rule, std::string_view committed, std::string_view expected);

}  // namespace brackwell
