/*
 * Composes libyaml's events into a flat YamlDocument, resolving scalars by the YAML core schema on
 * the way. Composer handles one event at a time: a finished node is appended to the document and
 * delivered to the innermost open collection, or becomes the root. Children of open collections
 * wait on one shared pending list until their collection closes and moves them into the document's
 * child array. Bad tags, recursive or undefined aliases, a second document, excess depth or
 * repetition and, unless kept, repeated keys end the load with a failed status. load_yaml takes
 * the same path, then copies the root out as a Value.
 */
#include "core/support/yaml_loader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <yaml.h>

#include "core/support/describe_value.h"

namespace brackwell {
namespace {

using Index = YamlDocument::Index;
using YamlNode = YamlDocument::Node;

// libyaml expands the "!!" shorthand before it reports a tag, so !!int arrives here as this prefix
// followed by int.
constexpr std::string_view kCorePrefix = "tag:yaml.org,2002:";
constexpr std::string_view kSecondDocument =
    "deserializing from YAML containing more than one document is not supported";

Mark mark_of(const yaml_mark_t& m) {
  return {static_cast<uint32_t>(m.line + 1), static_cast<uint32_t>(m.column + 1)};
}

// The last character of an event whose end mark is exclusive.
Mark end_mark_of(const yaml_mark_t& m) {
  // The exclusive end column counted from 0 is the last character's column counted from 1, so only
  // the line is raised. The scalar abc at the start of a line ends at libyaml column 3, which is
  // where c stands. An end mark at the very start of a line gives column 0.
  return {static_cast<uint32_t>(m.line + 1), static_cast<uint32_t>(m.column)};
}

ReadStatus at(std::string_view message, Mark m) {
  return ReadStatus::fail(fmt::format("{} at line {} column {}", message, m.line, m.column));
}

ReadStatus at(std::string_view message, const yaml_mark_t& m) {
  return at(message, mark_of(m));
}

// The tag as written: core tags in their "!!" short form, local tags as they
// are, anything else verbatim.
void append_written_tag(std::string& out, std::string_view tag) {
  if (tag.starts_with(kCorePrefix)) {
    out += "!!";
    out += tag.substr(kCorePrefix.size());
  } else if (tag.starts_with('!')) {
    out += tag;
  } else {
    out += "!<";
    out += tag;
    out += '>';
  }
}

std::string written_tag(std::string_view tag) {
  std::string out;
  append_written_tag(out, tag);
  return out;
}

// Empty text counts as null, which is how a key with nothing after its colon loads. Spellings are
// matched exactly, so nULL is not a null.
bool is_null_word(std::string_view s) {
  switch (s.size()) {
    case 0:
      return true;
    case 1:
      return s[0] == '~';
    case 4:
      return s == "null" || s == "Null" || s == "NULL";
    default:
      return false;
  }
}

// An empty optional means the text is no boolean, which callers must keep apart from a held false.
// The words yes, no, on and off are not booleans here and stay strings when plain.
std::optional<bool> bool_word(std::string_view s) {
  if (s.size() == 4 && (s == "true" || s == "True" || s == "TRUE")) return true;
  if (s.size() == 5 && (s == "false" || s == "False" || s == "FALSE")) return false;
  return std::nullopt;
}

bool all_of(std::string_view s, bool (*pred)(char)) {
  // Without this, a bare sign or a bare 0x would pass as a number with no digits.
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

bool is_dec(char c) {
  return c >= '0' && c <= '9';
}
bool is_oct(char c) {
  return c >= '0' && c <= '7';
}
bool is_hex(char c) {
  return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Values above INT64_MAX become UInt, the rest Int.
YamlNode unsigned_node(uint64_t u) {
  if (u <= static_cast<uint64_t>(INT64_MAX))
    return YamlNode{.kind = ValueKind::Int, .integer = static_cast<int64_t>(u)};
  return YamlNode{.kind = ValueKind::UInt, .unsigned_integer = u};
}

// An integer of the core schema; nullopt when the text is not one or does
// not fit in 64 bits.
std::optional<YamlNode> core_integer(std::string_view s) {
  // The prefix is looked for before a sign is, so 0x1F is 31 and 0o17 is 15, while -0x10 fails the
  // decimal check further down and, when plain, ends as a string.
  if (s.starts_with("0o") || s.starts_with("0x")) {
    bool hex = s[1] == 'x';
    std::string_view digits = s.substr(2);
    if (!all_of(digits, hex ? is_hex : is_oct)) return std::nullopt;
    uint64_t value = 0;
    auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 8);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return unsigned_node(value);
  }
  bool negative = false;
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Leading zeros have no meaning of their own: 010 is ten, not eight.
  if (!all_of(digits, is_dec)) return std::nullopt;
  uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // A decimal beyond 64 bits, such as 18446744073709551616, is refused here; as a plain scalar it
  // then goes on to core_float and becomes a Float.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  if (!negative) return unsigned_node(magnitude);
  if (magnitude == 0) return YamlNode{.kind = ValueKind::Int};
  // The negative side reaches one further than the positive: -9223372036854775808 is an integer,
  // -9223372036854775809 is not.
  if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
  // The magnitude 2^63 does not fit in int64_t, so it cannot be cast and negated like the others
  // and is mapped to INT64_MIN directly.
  const int64_t value = magnitude == static_cast<uint64_t>(INT64_MAX) + 1
                            ? INT64_MIN
                            : -static_cast<int64_t>(magnitude);
  return YamlNode{.kind = ValueKind::Int, .integer = value};
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_core_float_text(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t int_digits = 0;
  while (i < s.size() && is_dec(s[i])) ++i, ++int_digits;
  size_t frac_digits = 0;
  bool point = false;
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && is_dec(s[i])) ++i, ++frac_digits;
  }
  // A digit is needed on at least one side of the point: "1." and ".5" pass, "." alone does not.
  if (int_digits == 0 && !(point && frac_digits > 0)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_dec(s[i])) ++i, ++exp_digits;
    // An exponent letter must be followed by digits: 1e5 passes, 1e and 1e+ do not.
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

std::optional<double> core_float(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Infinity is compared without its sign, so -.inf and +.inf are taken. The not-a-number words
  // are compared with the sign still on, so -.nan is refused and, when plain, stays a string.
  if (body.size() == 4 && body[0] == '.') {
    if (body == ".inf" || body == ".Inf" || body == ".INF")
      return negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  }
  if (!is_core_float_text(s)) return std::nullopt;
  // from_chars takes neither a leading '+' nor a bare trailing '.'.
  std::string text(body);
  // The text check has ensured at least one digit, so the string is not empty here. "1." becomes
  // "1".
  if (text.back() == '.') text.pop_back();
  // A point standing right before the exponent is dropped as well: 1.e5 is parsed as 1e5, while
  // 1.5e5 is left as it is.
  size_t exponent = text.find_first_of("eE");
  if (exponent != std::string::npos && exponent > 0 && text[exponent - 1] == '.')
    text.erase(exponent - 1, 1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = std::strtod(text.c_str(), nullptr);  // overflow gives inf, underflow 0
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // The sign was cut off with the body and is put back here, which also turns -0.0 into a negative
  // zero.
  return negative ? -value : value;
}

// The document's texts grow as scalars and tags are met; a node keeps where
// its own lie.
void set_text(YamlDocument& document, YamlNode& node, std::string_view text) {
  node.kind = ValueKind::String;
  // An offset is stored rather than a pointer because later appends may move the buffer. It has to
  // be read before the text is appended.
  node.text = document.texts.size();
  node.text_size = text.size();
  document.texts += text;
}

void set_tag(YamlDocument& document, YamlNode& node, std::string_view raw_tag) {
  node.tagged = true;
  node.tag = document.texts.size();
  append_written_tag(document.texts, raw_tag);
  // The size is measured from the buffer since the written form differs in length from the raw
  // tag: the core prefix shrinks to two characters, and a verbatim tag gains its brackets.
  node.tag_size = document.texts.size() - node.tag;
}

// A plain scalar by its first character: every null and boolean of the
// core schema starts with a letter of its own, every number with a sign, a
// point or a digit, so at most one family of words is tried.
void resolve_plain(YamlDocument& document, std::string_view s, YamlNode& out) {
  if (s.empty()) {
    out = YamlNode{};
    return;
  }
  switch (s[0]) {
    case '~':
    case 'n':
    case 'N':
      if (is_null_word(s)) {
        out = YamlNode{};
        return;
      }
      break;
    case 't':
    case 'T':
    case 'f':
    case 'F':
      if (auto b = bool_word(s)) {
        out = YamlNode{.kind = ValueKind::Bool, .boolean = *b};
        return;
      }
      break;
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      // Integers go first because a decimal integer also passes as a float: 12 has to become Int,
      // and only what core_integer refuses, such as 1.5, gets to the float test.
      if (auto i = core_integer(s)) {
        out = *i;
        return;
      }
      if (auto f = core_float(s)) {
        out = YamlNode{.kind = ValueKind::Float, .number = *f};
        return;
      }
      break;
    default:
      break;
  }
  // Words that merely begin like a null, boolean or number, such as nobody, -x or 1.2.3, come out
  // of the switch and are kept as text.
  set_text(document, out, s);
}

void resolve_untagged(YamlDocument& document, std::string_view text, bool plain, YamlNode& out) {
  // Quoted and block scalars skip the schema, so a quoted 12 is a string.
  if (plain)
    resolve_plain(document, text, out);
  else
    set_text(document, out, text);
}

// A scalar event's node, or the refusal of a core tag that does not fit.
ReadStatus resolve_scalar(YamlDocument& document, const yaml_event_t& event, YamlNode& out) {
  std::string_view text(reinterpret_cast<const char*>(event.data.scalar.value),
                        event.data.scalar.length);
  const bool plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
  const char* raw_tag = reinterpret_cast<const char*>(event.data.scalar.tag);
  std::string_view tag = raw_tag ? std::string_view(raw_tag) : std::string_view();
  if (tag.empty()) {
    resolve_untagged(document, text, plain, out);
    return {};
  }
  // The bare "!" forces text, so a plain 12 under it is a string, and the tag itself is not
  // recorded on the node.
  if (tag == "!") {
    set_text(document, out, text);
    return {};
  }
  // A core tag handled in this block settles the kind and is not stored: !!str 12 gives an
  // untagged String. A core name not listed here falls through, is resolved as if untagged and
  // keeps its tag.
  if (tag.starts_with(kCorePrefix)) {
    std::string_view name = tag.substr(kCorePrefix.size());
    auto refuse = [&] {
      return at(fmt::format("invalid value {} for tag !!{}", describe_string(text), name),
                event.start_mark);
    };
    if (name == "str") {
      set_text(document, out, text);
      return {};
    }
    if (name == "null") {
      if (!is_null_word(text)) return refuse();
      out = YamlNode{};
      return {};
    }
    if (name == "bool") {
      auto b = bool_word(text);
      if (!b) return refuse();
      out = YamlNode{.kind = ValueKind::Bool, .boolean = *b};
      return {};
    }
    if (name == "int") {
      auto i = core_integer(text);
      if (!i) return refuse();
      out = *i;
      return {};
    }
    if (name == "float") {
      std::optional<double> f = core_float(text);
      if (!f) {
        // core_float already accepts decimal integers, so this fallback serves the prefixed forms:
        // !!float 0x10 gives 16.
        if (auto i = core_integer(text))
          f = i->kind == ValueKind::UInt ? static_cast<double>(i->unsigned_integer)
                                         : static_cast<double>(i->integer);
      }
      if (!f) return refuse();
      out = YamlNode{.kind = ValueKind::Float, .number = *f};
      return {};
    }
    if (name == "seq" || name == "map")
      return at(fmt::format("tag !!{} does not apply to a scalar", name), event.start_mark);
  }
  resolve_untagged(document, text, plain, out);
  // The tag has to be set last, because resolve_plain may replace the whole node and would wipe a
  // tag stored before it.
  set_tag(document, out, tag);
  return {};
}

bool is_scalar_kind(ValueKind kind) {
  return kind != ValueKind::Sequence && kind != ValueKind::Mapping;
}

// The scalar contents of two nodes of one kind. Keys are mostly short
// texts of a few lengths, so the first byte is looked at before the rest.
bool same_scalar_contents(const YamlDocument& document, const YamlNode& a, const YamlNode& b) {
  switch (a.kind) {
    case ValueKind::Null:
    case ValueKind::Bool:
    case ValueKind::Int:
    case ValueKind::UInt:
    case ValueKind::Float:
      return brackwell::same_scalar_contents(a, b,
                                             [&](const YamlNode& n) { return document.text(n); });
    default: {
      const std::string_view x = document.text(a);
      const std::string_view y = document.text(b);
      return x.size() == y.size() && (x.empty() || x[0] == y[0]) && x == y;
    }
  }
}

// Compares two keys by structure, for keys that are collections. Equal indexes mean the very same
// node, as when one anchor is aliased twice, so the walk ends at once. Children are compared in
// order: {a: 1, b: 2} and {b: 2, a: 1} are different keys here.
bool same_value(const YamlDocument& document, Index a, Index b) {
  if (a == b) return true;
  const YamlNode& x = document.node(a);
  const YamlNode& y = document.node(b);
  if (x.kind != y.kind || document.tag(x) != document.tag(y)) return false;
  if (is_scalar_kind(x.kind)) return same_scalar_contents(document, x, y);
  std::span<const Index> xs = document.children_of(x);
  std::span<const Index> ys = document.children_of(y);
  if (xs.size() != ys.size()) return false;
  for (size_t i = 0; i < xs.size(); ++i)
    if (!same_value(document, xs[i], ys[i])) return false;
  return true;
}

// Two scalar keys alike: one kind, one tag (or none), one content.
bool same_scalar_key(const YamlDocument& document, const YamlNode& a, const YamlNode& b) {
  if (a.kind != b.kind || a.tagged != b.tagged) return false;
  if (a.tagged && document.tag(a) != document.tag(b)) return false;
  return same_scalar_contents(document, a, b);
}

// A scalar key as one string, so that repeated keys are found by hashing;
// equal exactly when same_scalar_key holds.
std::string key_fingerprint(const YamlDocument& document, const YamlNode& key) {
  // The form is tag, separator, kind letter, content. The letter keeps kinds apart: the integer 5
  // ends in i5 and the string "5" in s5, so both may be keys of one mapping.
  std::string out(document.tag(key).value_or(""));
  out += '\x1f';
  switch (key.kind) {
    case ValueKind::Null:
      out += 'n';
      break;
    case ValueKind::Bool:
      out += key.boolean ? "bt" : "bf";
      break;
    case ValueKind::Int:
      out += 'i' + std::to_string(key.integer);
      break;
    case ValueKind::UInt:
      out += 'u' + std::to_string(key.unsigned_integer);
      break;
    case ValueKind::Float:
      out += 'f';
      // Positive and negative zero share one fingerprint, and so do NaNs of either sign.
      out += key.number == 0 ? "0" : std::isnan(key.number) ? "nan" : format_float(key.number);
      break;
    default:
      out += 's';
      out += document.text(key);
      break;
  }
  return out;
}

std::string describe_key(const YamlDocument& document, const YamlNode& key) {
  switch (key.kind) {
    case ValueKind::String:
      return fmt::format("with key \"{}\"", document.text(key));
    case ValueKind::Bool:
      return fmt::format("with key {}", key.boolean ? "true" : "false");
    case ValueKind::Int:
      return fmt::format("with key {}", key.integer);
    case ValueKind::UInt:
      return fmt::format("with key {}", key.unsigned_integer);
    case ValueKind::Float:
      return fmt::format("with key {}", format_float(key.number));
    case ValueKind::Null:
      return "with key null";
    // Collections have no short form, so the message reads "duplicate entry in YAML map" and the
    // position has to identify the key.
    default:
      return "in YAML map";
  }
}

// What an alias needs to know about its target without walking it. The count includes the node
// itself and counts targets of inner aliases at each use: [1, 2] is 3 nodes, and a sequence of two
// aliases to it is 7.
struct Anchored {
  Index node = 0;
  size_t height = 0;  // levels of collections inside, 0 for a scalar
  size_t nodes = 1;
};

// A sequence or mapping still open; its children so far are the top of the
// composer's pending list, from `pending` on.
struct Open {
  YamlNode node;
  std::optional<std::string> anchor;
  // An empty collection is one level high. Each delivered child can raise this to its own height
  // plus one, so the outer sequence of [[1]] ends at 2.
  size_t height = 1;
  size_t nodes = 1;
  size_t pending = 0;
  // Stays empty until the mapping outgrows kScannedKeys; from then on it holds the fingerprints of
  // its scalar keys.
  std::unordered_set<std::string> scalar_keys;
  std::vector<size_t> complex_keys;  // entry positions
};

// The composer's own lists, kept per thread from one document to the next.
struct ComposerLists {
  std::vector<Open> stack;  // frames stay constructed; `depth` of them are in use
  std::vector<Index> pending;
};

// Serves a single run: anchors, root, document count and alias total start fresh with the object
// and are not reset by run. The limits, document and lists are held by reference and must outlive
// it.
class Composer {
 public:
  Composer(const YamlLimits& limits, const YamlKeep& keep, YamlDocument& document,
           ComposerLists& lists)
      : limits_(limits),
        keep_(keep),
        document_(document),
        stack_(lists.stack),
        pending_(lists.pending) {}

  ReadStatus run(std::string_view text) {
    document_.clear();
    pending_.clear();
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return ReadStatus::fail("cannot start the YAML parser");
    // The parser reads the caller's text in place, so the text must stay alive and unchanged until
    // the parser is deleted.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    // With the encoding fixed, the parser does not choose one from a byte order mark.
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    // The status is held until the parser has been deleted, so that success and failure both
    // release it.
    ReadStatus status = events(parser);
    yaml_parser_delete(&parser);
    if (!status) return status;
    // An empty text, or one holding nothing but comments, delivers no node; a null node is added
    // so that a loaded document has a valid root.
    if (!root_) root_ = add(YamlNode{});
    document_.root = *root_;
    return {};
  }

 private:
  ReadStatus events(yaml_parser_t& parser) {
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) return parser_error(parser);
      ReadStatus status = handle(event);
      // Read before yaml_event_delete, which clears the event and its type with it.
      const bool done = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      if (!status) return status;
      if (done) return {};
    }
  }

  static ReadStatus parser_error(const yaml_parser_t& parser) {
    std::string problem = parser.problem ? parser.problem : "invalid YAML";
    // Bytes that cannot be decoded are reported by offset, since the reader fails before it has
    // characters to count in lines and columns.
    if (parser.error == YAML_READER_ERROR)
      return ReadStatus::fail(fmt::format("{} at byte offset {}", problem, parser.problem_offset));
    std::string message = fmt::format("{} at line {} column {}", problem,
                                      parser.problem_mark.line + 1, parser.problem_mark.column + 1);
    if (parser.context)
      message += fmt::format(", {} at line {} column {}", parser.context,
                             parser.context_mark.line + 1, parser.context_mark.column + 1);
    return ReadStatus::fail(std::move(message));
  }

  // The name is copied because the event that owns it is deleted as soon as handle returns.
  static std::optional<std::string> anchor_of(const yaml_char_t* anchor) {
    if (!anchor) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(anchor));
  }

  // Callers pass nodes around by the returned index, which stays valid when the array grows and
  // moves.
  Index add(const YamlNode& node) {
    document_.nodes.push_back(node);
    return static_cast<Index>(document_.nodes.size() - 1);
  }

  ReadStatus handle(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        // The count is raised after the test: the first document sees 0 and passes, the second
        // sees 1 and fails.
        if (documents_++ > 0) return ReadStatus::fail(std::string(kSecondDocument));
        return {};
      case YAML_SCALAR_EVENT: {
        YamlNode node;
        if (auto s = resolve_scalar(document_, event, node); !s) return s;
        // A String already has its text stored. Other kinds get theirs on request, so 0x1F can be
        // kept as written beside the integer 31. This must follow resolve_scalar, which may
        // replace the node.
        if (keep_.scalar_text && node.kind != ValueKind::String) {
          node.text = document_.texts.size();
          node.text_size = event.data.scalar.length;
          document_.texts.append(reinterpret_cast<const char*>(event.data.scalar.value),
                                 event.data.scalar.length);
        }
        node.start = mark_of(event.start_mark);
        node.end = end_mark_of(event.end_mark);
        return deliver(add(node), anchor_of(event.data.scalar.anchor), 0, 1, node.start);
      }
      case YAML_SEQUENCE_START_EVENT:
        return open(ValueKind::Sequence, event.data.sequence_start.tag,
                    anchor_of(event.data.sequence_start.anchor), "seq", event.start_mark);
      case YAML_MAPPING_START_EVENT:
        return open(ValueKind::Mapping, event.data.mapping_start.tag,
                    anchor_of(event.data.mapping_start.anchor), "map", event.start_mark);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        return close(event.end_mark);
      case YAML_ALIAS_EVENT:
        return alias(event);
      default:
        return {};
    }
  }

  ReadStatus open(ValueKind kind, const yaml_char_t* raw_tag, std::optional<std::string> anchor,
                  std::string_view own_core_tag, const yaml_mark_t& where) {
    // Tested before the new level is counted: with a limit of 2, [[]] loads and [[[]]] is refused.
    if (depth_ >= limits_.max_depth) return at("recursion limit exceeded", where);
    YamlNode node{.kind = kind};
    if (raw_tag) {
      std::string_view tag(reinterpret_cast<const char*>(raw_tag));
      // A collection's own core tag says nothing new and is dropped, while !!map on a sequence or
      // !!seq on a mapping is refused. Other tags, except the bare "!", are stored as written.
      if (tag.starts_with(kCorePrefix) &&
          (tag.substr(kCorePrefix.size()) == "seq" || tag.substr(kCorePrefix.size()) == "map")) {
        if (tag.substr(kCorePrefix.size()) != own_core_tag)
          return at(fmt::format("tag {} does not apply to a {}", written_tag(tag),
                                own_core_tag == "seq" ? "sequence" : "mapping"),
                    where);
      } else if (tag != "!") {
        set_tag(document_, node, tag);
      }
    }
    node.start = mark_of(where);
    // The frames are kept from one collection (and document) to the next,
    // their sets and lists emptied rather than freed.
    if (depth_ == stack_.size()) stack_.emplace_back();
    // Taken after the stack may have grown, since growth moves the frames and would leave an
    // earlier reference dangling.
    Open& frame = stack_[depth_++];
    frame.node = node;
    frame.anchor = std::move(anchor);
    frame.height = 1;
    frame.nodes = 1;
    // Children of this collection start here; those of the collections around it lie below and are
    // left untouched.
    frame.pending = pending_.size();
    frame.scalar_keys.clear();
    frame.complex_keys.clear();
    return {};
  }

  ReadStatus close(const yaml_mark_t& end_mark) {
    // The depth drops before deliver is called, so that deliver finds the enclosing collection on
    // top rather than this one.
    Open& frame = stack_[--depth_];
    YamlNode node = frame.node;
    node.end = end_mark_of(end_mark);
    node.first = static_cast<Index>(document_.children.size());
    node.count = static_cast<Index>(pending_.size() - frame.pending);
    // For [a, [b, c]] the pending list holds a, b, c when the inner sequence closes. b and c move
    // to the child array, the list shrinks back to a, and deliver then pushes the inner sequence
    // behind it. The children of one node thus end up side by side.
    document_.children.insert(document_.children.end(),
                              pending_.begin() + static_cast<ptrdiff_t>(frame.pending),
                              pending_.end());
    pending_.resize(frame.pending);
    std::optional<std::string> anchor = std::move(frame.anchor);
    frame.anchor.reset();
    return deliver(add(node), std::move(anchor), frame.height, frame.nodes, node.start);
  }

  ReadStatus alias(const yaml_event_t& event) {
    std::string_view name(reinterpret_cast<const char*>(event.data.alias.anchor));
    // An anchor on a node still open is the node being defined: recursion.
    for (size_t i = 0; i < depth_; ++i)
      if (stack_[i].anchor == name)
        return at(fmt::format("recursive alias *{}", name), event.start_mark);
    auto found = anchors_.find(std::string(name));
    if (found == anchors_.end())
      return at(fmt::format("undefined alias *{}", name), event.start_mark);
    const Anchored anchored = found->second;
    // The target counts as if it were written out here: one of height 3 used inside two open
    // collections reaches level 5.
    if (depth_ + anchored.height > limits_.max_depth)
      return at("recursion limit exceeded", event.start_mark);
    // Sharing a node costs the document nothing, but yaml_node_value copies it at each alias, so
    // the full size is charged each time. With a as [1, 2] and b as [*a, *a], the two aliases to a
    // add 3 each and one alias to b adds 7, 13 in all.
    alias_nodes_ += anchored.nodes;
    if (alias_nodes_ > limits_.max_alias_nodes)
      return at("repetition limit exceeded", event.start_mark);
    return deliver(anchored.node, std::nullopt, anchored.height, anchored.nodes,
                   mark_of(event.start_mark));
  }

  // A complete node goes into its parent (or becomes the root).
  ReadStatus deliver(Index node, std::optional<std::string> anchor, size_t height, size_t nodes,
                     Mark where) {
    // A name used again replaces the earlier entry, so a later alias gets the node most recently
    // completed under it.
    if (anchor) anchors_[*anchor] = Anchored{node, height, nodes};
    if (depth_ == 0) {
      root_ = node;
      return {};
    }
    Open& parent = stack_[depth_ - 1];
    parent.height = std::max(parent.height, height + 1);
    parent.nodes += nodes;
    // An even number of waiting children means that each key so far has its value, so the next
    // node is a key.
    const bool awaits_key =
        parent.node.kind == ValueKind::Mapping && (pending_.size() - parent.pending) % 2 == 0;
    if (awaits_key && !keep_.repeated_keys)
      if (auto s = check_new_key(parent, node, where); !s) return s;
    pending_.push_back(node);
    return {};
  }

  // Small mappings, the usual kind, are searched in place; a large one
  // keeps the fingerprints of its scalar keys in a set.
  static constexpr size_t kScannedKeys = 16;

  ReadStatus check_new_key(Open& map, Index key, Mark where) {
    const size_t entries = (pending_.size() - map.pending) / 2;
    // Keys and values alternate on the pending list: in a mapping that starts at position 10, the
    // key of entry 3 is at 16.
    auto key_at = [&](size_t entry) { return pending_[map.pending + 2 * entry]; };
    const YamlNode& key_node = document_.node(key);
    auto duplicate = [&] {
      return at(fmt::format("duplicate entry {}", describe_key(document_, key_node)), where);
    };
    if (is_scalar_kind(key_node.kind)) {
      if (entries < kScannedKeys) {
        for (size_t i = 0; i < entries; ++i) {
          const YamlNode& other = document_.node(key_at(i));
          if (is_scalar_kind(other.kind) && same_scalar_key(document_, other, key_node))
            return duplicate();
        }
        return {};
      }
      // The first scalar key past the threshold enters the fingerprints of the scalar keys before
      // it. Its own is inserted right after, so the set is no longer empty and this filling
      // happens once per mapping.
      if (map.scalar_keys.empty())
        for (size_t i = 0; i < entries; ++i) {
          const YamlNode& other = document_.node(key_at(i));
          if (is_scalar_kind(other.kind)) map.scalar_keys.insert(key_fingerprint(document_, other));
        }
      if (!map.scalar_keys.insert(key_fingerprint(document_, key_node)).second) return duplicate();
      return {};
    }
    // Collection keys are compared with one another alone, as a scalar can never equal one. Each
    // is checked against those before it, so the cost grows with the square of their number.
    for (size_t i : map.complex_keys)
      if (same_value(document_, key_at(i), key)) return duplicate();
    map.complex_keys.push_back(entries);
    return {};
  }

  const YamlLimits& limits_;
  const YamlKeep& keep_;
  YamlDocument& document_;
  std::vector<Open>& stack_;
  // Frames in use, which may be fewer than stack_ holds because closed frames are kept for reuse.
  size_t depth_ = 0;
  std::vector<Index>& pending_;
  std::unordered_map<std::string, Anchored> anchors_;
  std::optional<Index> root_;
  size_t documents_ = 0;
  size_t alias_nodes_ = 0;
};

}  // namespace

// The root is set only on success. After a failure the output may hold the nodes composed before
// the error, so it must not be read as a document.
ReadStatus load_yaml_document(std::string_view text, YamlDocument& out, const YamlLimits& limits,
                              const YamlKeep& keep) {
  // One set of lists per thread lets calls on different threads reuse their storage without a
  // lock.
  thread_local ComposerLists lists;
  Composer composer(limits, keep, out, lists);
  ReadStatus status = composer.run(text);
  // A deep or wide document is not kept for the next one.
  if (lists.stack.size() > 32 || lists.pending.capacity() > 4096) lists = ComposerLists();
  return status;
}

ReadStatus load_yaml(std::string_view text, Value& out, const YamlLimits& limits) {
  return load_yaml(text, out, limits, YamlKeep{});
}

ReadStatus load_yaml(std::string_view text, Value& out, const YamlLimits& limits,
                     const YamlKeep& keep) {
  YamlDocument document;
  if (auto s = load_yaml_document(text, document, limits, keep); !s) return s;
  // Assigned after a successful load, so a failed one leaves the caller's value as it was.
  out = yaml_node_value(document, document.root);
  return {};
}

// Returns the length in bytes of the line break at pos, or 0 when there is none or pos is past the
// end. The pair "\r\n" is tested before a lone "\r", which would otherwise split it into two
// breaks. The last forms are the UTF-8 bytes of U+0085, U+2028 and U+2029.
size_t yaml_line_break_at(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  const std::string_view at = text.substr(pos);
  if (at.starts_with("\r\n")) return 2;
  if (at[0] == '\r' || at[0] == '\n') return 1;
  if (at.starts_with("\xC2\x85")) return 2;
  if (at.starts_with("\xE2\x80\xA8") || at.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

}  // namespace brackwell
