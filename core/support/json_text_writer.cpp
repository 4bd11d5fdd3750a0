#include "core/support/json_text_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/support/utf8.h"

namespace brackwell {
namespace {

// The tree rendering's own message for a text it cannot write.
std::string utf8_failure(std::string_view text) {
  try {
    (void)Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return e.what();
  }
  return "invalid UTF-8";
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Whether one of the eight bytes is a control, a quote or a backslash (the
// classic test for a zero byte, applied to the word and two of its xors).
bool needs_escape(uint64_t word) {
  uint64_t controls = (word - 0x20 * kOnes) & ~word;
  uint64_t quotes = ((word ^ ('"' * kOnes)) - kOnes) & ~(word ^ ('"' * kOnes));
  uint64_t backslashes = ((word ^ ('\\' * kOnes)) - kOnes) & ~(word ^ ('\\' * kOnes));
  return ((controls | quotes | backslashes) & kHighs) != 0;
}

constexpr bool must_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
  }
}

template <class Number>
void append_number(std::string& out, Number value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// What a text's bytes ask of the writer: kEscapes when one needs an escape,
// kAboveAscii when one is above ASCII (then the text's UTF-8 is checked).
constexpr unsigned kEscapes = 1;
constexpr unsigned kAboveAscii = 2;

constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> out{};
  for (unsigned c = 0; c < 256; ++c)
    out[c] = static_cast<uint8_t>((must_escape(static_cast<unsigned char>(c)) ? kEscapes : 0) |
                                  (c >= 0x80 ? kAboveAscii : 0));
  return out;
}();

// The same for the bytes of one word, with the classic test for a zero byte
// applied to the word and two of its xors; it tells exactly whether any
// byte is such, if not which.
// Inlined: called apart, its call would cost as much as its work.
template <class Word>
[[gnu::always_inline]] inline unsigned classify_word(Word word) {
  constexpr auto ones = static_cast<Word>(kOnes);
  constexpr auto highs = static_cast<Word>(kHighs);
  const Word quotes = word ^ static_cast<Word>(ones * '"');
  const Word backslashes = word ^ static_cast<Word>(ones * '\\');
  const Word escapes = ((word - ones * 0x20) & ~word) | ((quotes - ones) & ~quotes) |
                       ((backslashes - ones) & ~backslashes);
  return ((escapes & highs) != 0 ? kEscapes : 0) | ((word & highs) != 0 ? kAboveAscii : 0);
}

template <class Word>
Word load_word(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Sixteen bytes are tested at once while they remain; with an escape the
// rest is not looked at, as the escaping rescans the text. What is left,
// and most texts (keys, ids, words) are short, is tested as two words that
// may overlap, which spares a loop whose varying length is mispredicted at
// nearly every text.
unsigned classify_text(std::string_view text) {
  const char* const at = text.data();
  const size_t n = text.size();
  size_t i = 0;
  unsigned found = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    __m128i bytes_seen = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
      // A byte is a control when the unsigned minimum with 0x1F leaves it.
      const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(block, last_control), block);
      const __m128i escapes = _mm_or_si128(
          controls, _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
      if (_mm_movemask_epi8(escapes) != 0) return kEscapes;
      bytes_seen = _mm_or_si128(bytes_seen, block);
    }
    if (_mm_movemask_epi8(bytes_seen) != 0) found |= kAboveAscii;
  }
#endif
  if (n >= 8) {
    for (; n - i > 16; i += 8) found |= classify_word(load_word<uint64_t>(at + i));
    if (n - i > 8) found |= classify_word(load_word<uint64_t>(at + i));
    if (n > i) found |= classify_word(load_word<uint64_t>(at + n - 8));
  } else if (n >= 4) {
    found |=
        classify_word(load_word<uint32_t>(at)) | classify_word(load_word<uint32_t>(at + n - 4));
  } else {
    for (; i < n; ++i) found |= kByteClass[static_cast<unsigned char>(at[i])];
  }
  return found;
}

// Appends `size` bytes that write(char*) fills, as one growth of the text.
// The size handed to the operation is not relied on: g++ 12's library hands
// over the whole new capacity when the text grows.
template <class Write>
void append_bytes(std::string& out, size_t size, Write write) {
  const size_t start = out.size();
  out.resize_and_overwrite(start + size, [&](char* data, size_t) {
    write(data + start);
    return start + size;
  });
}

char* put(char* at, std::string_view bytes) {
  std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

// The escape scan sees every byte, so it notes whether any is above ASCII:
// only such a text needs its UTF-8 checked.
bool append_escaped_json_text(std::string& out, std::string_view text) {
  const size_t start = out.size();
  uint64_t seen = 0;
  out.push_back('"');
  size_t run = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      seen |= word;
      if (!needs_escape(word)) {
        i += 8;
        continue;
      }
    }
    const size_t stop = std::min(text.size(), i + 8);
    for (; i < stop; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      seen |= c;
      if (!must_escape(c)) continue;
      out.append(text.data() + run, i - run);
      append_escape(out, c);
      run = i + 1;
    }
  }
  if ((seen & kHighs) != 0 && !is_valid_utf8(text)) {
    out.resize(start);
    return false;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
  return true;
}

// A run of spaces long enough for the indent of all but very deep values.
constexpr std::string_view kSpaces =
    "                                                                ";

}  // namespace

// Most texts need no escape: those go in whole, quotes and all, in one step.
bool append_json_text(std::string& out, std::string_view text) {
  const unsigned found = classify_text(text);
  if ((found & kEscapes) != 0) return append_escaped_json_text(out, text);
  if ((found & kAboveAscii) != 0 && !is_valid_utf8(text)) return false;
  append_bytes(out, text.size() + 2, [&](char* at) {
    *at++ = '"';
    at = put(at, text);
    *at = '"';
  });
  return true;
}

JsonTextWriter::JsonTextWriter(std::string& out, size_t depth) : out_(out), depth_(depth) {}

JsonTextWriter::JsonTextWriter(JsonEvents& events) : out_(unused_), events_(&events), depth_(0) {}

// What the text would refuse, refused alike when the values are handed on.
void JsonTextWriter::check_text(std::string_view value) {
  if (!error_ && (classify_text(value) & kAboveAscii) != 0 && !is_valid_utf8(value))
    error_ = utf8_failure(value);
}

void JsonTextWriter::newline_and_indent() {
  const size_t width = 2 * depth_;
  if (width <= kSpaces.size()) {
    append_bytes(out_, 1 + width, [&](char* at) {
      *at++ = '\n';
      put(at, kSpaces.substr(0, width));
    });
    return;
  }
  out_.push_back('\n');
  for (size_t n = width; n > 0;) {
    size_t step = std::min(n, kSpaces.size());
    out_.append(kSpaces.substr(0, step));
    n -= step;
  }
}

// A member's value follows its key on the same line; a list element starts
// its own line.
void JsonTextWriter::spill_when(size_t bytes, std::function<void(std::string&)> spill) {
  spill_at_ = bytes;
  spill_ = std::move(spill);
}

void JsonTextWriter::before_value() {
  maybe_spill();
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  newline_and_indent();
}

// A key of plain ASCII, as nearly every key is, goes in with its comma,
// line break and indent as one piece.
void JsonTextWriter::key(std::string_view name) {
  if (events_) {
    check_text(name);
    events_->key(name);
    return;
  }
  maybe_spill();
  const bool comma = has_items_.back();
  has_items_.back() = true;
  after_key_ = true;
  const size_t width = 2 * depth_;
  if (width <= kSpaces.size() && classify_text(name) == 0) {
    append_bytes(out_, comma + 1 + width + name.size() + 4, [&](char* at) {
      if (comma) *at++ = ',';
      *at++ = '\n';
      at = put(at, kSpaces.substr(0, width));
      *at++ = '"';
      at = put(at, name);
      put(at, "\": ");
    });
    return;
  }
  if (comma) out_.push_back(',');
  newline_and_indent();
  if (!append_json_text(out_, name) && !error_) error_ = utf8_failure(name);
  out_ += ": ";
}

void JsonTextWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_items_.push_back(false);
  ++depth_;
}

void JsonTextWriter::close(char bracket) {
  --depth_;
  bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items) newline_and_indent();
  out_.push_back(bracket);
}

void JsonTextWriter::begin_object() {
  if (events_) return events_->begin_object();
  open('{');
}
void JsonTextWriter::end_object() {
  if (events_) return events_->end_object();
  close('}');
}
void JsonTextWriter::begin_array() {
  if (events_) return events_->begin_array();
  open('[');
}
void JsonTextWriter::end_array() {
  if (events_) return events_->end_array();
  close(']');
}

void JsonTextWriter::text(std::string_view value) {
  if (events_) {
    check_text(value);
    events_->text(value);
    return;
  }
  before_value();
  if (!append_json_text(out_, value) && !error_) error_ = utf8_failure(value);
}

void JsonTextWriter::boolean(bool value) {
  if (events_) return events_->boolean(value);
  before_value();
  out_ += value ? std::string_view("true") : std::string_view("false");
}

void JsonTextWriter::null() {
  if (events_) return events_->null();
  before_value();
  out_ += std::string_view("null");
}

void JsonTextWriter::integer(int64_t value) {
  if (events_) return events_->integer(value);
  before_value();
  append_number(out_, value);
}

void JsonTextWriter::unsigned_integer(uint64_t value) {
  if (events_) return events_->unsigned_integer(value);
  before_value();
  append_number(out_, value);
}

void JsonTextWriter::text_list(const std::vector<std::string>& values) {
  begin_array();
  for (const std::string& value : values) text(value);
  end_array();
}

void JsonTextWriter::json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      null();
      return;
    case Json::value_t::boolean:
      boolean(value.get<bool>());
      return;
    case Json::value_t::number_integer:
      integer(value.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      unsigned_integer(value.get<uint64_t>());
      return;
    case Json::value_t::string:
      text(value.get_ref<const std::string&>());
      return;
    case Json::value_t::array:
      begin_array();
      for (const Json& item : value) json(item);
      end_array();
      return;
    case Json::value_t::object:
      begin_object();
      for (auto it = value.begin(); it != value.end(); ++it) {
        key(it.key());
        json(it.value());
      }
      end_object();
      return;
    default:
      break;
  }
  // Floats (and kinds no record holds) as the library prints them; the
  // pretty text of a scalar has no line break to indent.
  if (!events_) before_value();
  try {
    std::string printed = value.dump(2, ' ', false, Json::error_handler_t::strict);
    if (events_)
      events_->other_number(printed);
    else
      out_ += printed;
  } catch (const Json::exception& e) {
    if (!error_) error_ = e.what();
  }
}

}  // namespace brackwell

namespace brackwell {

JsonObjectText::Member& JsonObjectText::push(std::string_view key, Kind kind) {
  if (count_ == kCapacity) throw std::length_error("JsonObjectText: too many members");
  Member& member = members_[count_++];
  member = Member{};
  member.key = key;
  member.kind = kind;
  return member;
}

void JsonObjectText::text(std::string_view key, std::string_view value) {
  push(key, Kind::Text).text = value;
}

void JsonObjectText::boolean(std::string_view key, bool value) {
  push(key, Kind::Boolean).boolean = value;
}

void JsonObjectText::optional_text(std::string_view key, const std::optional<std::string>& value) {
  if (value) text(key, *value);
}

void JsonObjectText::text_list(std::string_view key, const std::vector<std::string>& values) {
  if (values.empty()) return;
  add(key, &values, [](JsonTextWriter& w, const void* p) {
    w.text_list(*static_cast<const std::vector<std::string>*>(p));
  });
}

void JsonObjectText::add(std::string_view key, const void* data, Emit emit) {
  Member& member = push(key, Kind::Custom);
  member.data = data;
  member.emit = emit;
}

namespace {

// Bytewise order, as std::string_view compares, worked out in place: keys
// are short and nearly always differ in their first bytes, where a call to
// memcmp for each comparison of the sort costs more than the comparing.
int compare_keys(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

void JsonObjectText::write() {
  // Few members: an insertion sort, stable so that a repeated key's later
  // value comes last.
  for (size_t i = 1; i < count_; ++i) {
    Member moving = members_[i];
    size_t j = i;
    for (; j > 0 && compare_keys(moving.key, members_[j - 1].key) < 0; --j)
      members_[j] = members_[j - 1];
    members_[j] = moving;
  }
  writer_.begin_object();
  for (size_t i = 0; i < count_; ++i) {
    const Member& member = members_[i];
    if (i + 1 < count_ && compare_keys(members_[i + 1].key, member.key) == 0) continue;
    writer_.key(member.key);
    switch (member.kind) {
      case Kind::Text:
        writer_.text(member.text);
        break;
      case Kind::Boolean:
        writer_.boolean(member.boolean);
        break;
      case Kind::Custom:
        member.emit(writer_, member.data);
        break;
    }
  }
  writer_.end_object();
  count_ = 0;
}

}  // namespace brackwell
