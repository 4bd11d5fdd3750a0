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

constexpr std::string_view kCorePrefix = "tag:yaml.org,2002:";
constexpr std::string_view kSecondDocument =
    "deserializing from YAML containing more than one document is not supported";

Mark mark_of(const yaml_mark_t& m) {
  return {static_cast<uint32_t>(m.line + 1), static_cast<uint32_t>(m.column + 1)};
}

// The last character of an event whose end mark is exclusive.
Mark end_mark_of(const yaml_mark_t& m) {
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
std::string written_tag(std::string_view tag) {
  if (tag.starts_with(kCorePrefix)) return "!!" + std::string(tag.substr(kCorePrefix.size()));
  if (tag.starts_with('!')) return std::string(tag);
  return "!<" + std::string(tag) + ">";
}

bool is_null_word(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> bool_word(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

bool all_of(std::string_view s, bool (*pred)(char)) {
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

// An integer of the core schema; nullopt when the text is not one or does
// not fit in 64 bits.
std::optional<Value> core_integer(std::string_view s) {
  if (s.starts_with("0o") || s.starts_with("0x")) {
    bool hex = s[1] == 'x';
    std::string_view digits = s.substr(2);
    if (!all_of(digits, hex ? is_hex : is_oct)) return std::nullopt;
    uint64_t value = 0;
    auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 8);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return Value::unsigned_value(value);
  }
  bool negative = false;
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!all_of(digits, is_dec)) return std::nullopt;
  uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  if (!negative) return Value::unsigned_value(magnitude);
  if (magnitude == 0) return Value::int_value(0);
  if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
  return Value::int_value(magnitude == static_cast<uint64_t>(INT64_MAX) + 1
                              ? INT64_MIN
                              : -static_cast<int64_t>(magnitude));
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
  if (int_digits == 0 && !(point && frac_digits > 0)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_dec(s[i])) ++i, ++exp_digits;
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
  if (body == ".inf" || body == ".Inf" || body == ".INF")
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  if (!is_core_float_text(s)) return std::nullopt;
  // from_chars takes neither a leading '+' nor a bare trailing '.'.
  std::string text(body);
  if (text.back() == '.') text.pop_back();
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
  return negative ? -value : value;
}

Value resolve_plain(std::string_view s) {
  if (is_null_word(s)) return Value::null_value();
  if (auto b = bool_word(s)) return Value::boolean_value(*b);
  if (auto i = core_integer(s)) return *i;
  if (auto f = core_float(s)) return Value::float_value(*f);
  return Value::string_value(std::string(s));
}

// A scalar event's value, or the refusal of a core tag that does not fit.
ReadStatus resolve_scalar(const yaml_event_t& event, Value& out) {
  std::string_view text(reinterpret_cast<const char*>(event.data.scalar.value),
                        event.data.scalar.length);
  const bool plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
  const char* raw_tag = reinterpret_cast<const char*>(event.data.scalar.tag);
  std::string_view tag = raw_tag ? std::string_view(raw_tag) : std::string_view();
  if (tag.empty()) {
    out = plain ? resolve_plain(text) : Value::string_value(std::string(text));
    return {};
  }
  if (tag == "!") {
    out = Value::string_value(std::string(text));
    return {};
  }
  if (tag.starts_with(kCorePrefix)) {
    std::string_view name = tag.substr(kCorePrefix.size());
    auto refuse = [&] {
      return at(fmt::format("invalid value {} for tag !!{}", describe_string(text), name),
                event.start_mark);
    };
    if (name == "str") {
      out = Value::string_value(std::string(text));
      return {};
    }
    if (name == "null") {
      if (!is_null_word(text)) return refuse();
      out = Value::null_value();
      return {};
    }
    if (name == "bool") {
      auto b = bool_word(text);
      if (!b) return refuse();
      out = Value::boolean_value(*b);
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
        if (auto i = core_integer(text))
          f = i->kind == ValueKind::UInt ? static_cast<double>(i->unsigned_integer)
                                         : static_cast<double>(i->integer);
      }
      if (!f) return refuse();
      out = Value::float_value(*f);
      return {};
    }
    if (name == "seq" || name == "map")
      return at(fmt::format("tag !!{} does not apply to a scalar", name), event.start_mark);
  }
  out = plain ? resolve_plain(text) : Value::string_value(std::string(text));
  out.tag = written_tag(tag);
  return {};
}

bool same_value(const Value& a, const Value& b) {
  if (a.kind != b.kind || a.tag != b.tag) return false;
  switch (a.kind) {
    case ValueKind::Sequence:
      if (a.items.size() != b.items.size()) return false;
      for (size_t i = 0; i < a.items.size(); ++i)
        if (!same_value(a.items[i], b.items[i])) return false;
      return true;
    case ValueKind::Mapping:
      if (a.entries.size() != b.entries.size()) return false;
      for (size_t i = 0; i < a.entries.size(); ++i)
        if (!same_value(a.entries[i].key, b.entries[i].key) ||
            !same_value(a.entries[i].value, b.entries[i].value))
          return false;
      return true;
    default:
      return same_scalar_contents(a, b);
  }
}

// A scalar key as one string, so that repeated keys are found by hashing.
std::optional<std::string> key_fingerprint(const Value& key) {
  std::string out = key.tag.value_or("");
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
      out += key.number == 0 ? "0" : std::isnan(key.number) ? "nan" : format_float(key.number);
      break;
    case ValueKind::String:
    case ValueKind::DateTime:
      out += 's';
      out += key.text;
      break;
    default:
      return std::nullopt;
  }
  return out;
}

bool is_scalar_key(const Value& key) {
  switch (key.kind) {
    case ValueKind::Sequence:
    case ValueKind::Mapping:
      return false;
    default:
      return true;
  }
}

// Two scalar keys whose fingerprints are equal, without building them.
bool same_scalar_key(const Value& a, const Value& b) {
  auto text_kind = [](ValueKind kind) {
    return kind == ValueKind::DateTime ? ValueKind::String : kind;
  };
  if (text_kind(a.kind) != text_kind(b.kind)) return false;
  if (a.tag.value_or("") != b.tag.value_or("")) return false;
  return same_scalar_contents(a, b);
}

std::string describe_key(const Value& key) {
  switch (key.kind) {
    case ValueKind::String:
      return fmt::format("with key \"{}\"", key.text);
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
    default:
      return "in YAML map";
  }
}

struct Anchored {
  Value value;
  size_t height = 0;  // levels of collections inside, 0 for a scalar
  size_t nodes = 1;
};

struct Frame {
  Value node;
  std::optional<std::string> anchor;
  size_t height = 1;
  size_t nodes = 1;
  bool have_key = false;
  Value key;
  std::unordered_set<std::string> scalar_keys;
  std::vector<size_t> complex_keys;  // entry positions
};

class Composer {
 public:
  Composer(const YamlLimits& limits, const YamlKeep& keep) : limits_(limits), keep_(keep) {}

  ReadStatus run(std::string_view text, Value& out) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return ReadStatus::fail("cannot start the YAML parser");
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    ReadStatus status = events(parser);
    yaml_parser_delete(&parser);
    if (!status) return status;
    out = root_ ? std::move(*root_) : Value::null_value();
    return {};
  }

 private:
  ReadStatus events(yaml_parser_t& parser) {
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) return parser_error(parser);
      ReadStatus status = handle(event);
      const bool done = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      if (!status) return status;
      if (done) return {};
    }
  }

  static ReadStatus parser_error(const yaml_parser_t& parser) {
    std::string problem = parser.problem ? parser.problem : "invalid YAML";
    if (parser.error == YAML_READER_ERROR)
      return ReadStatus::fail(fmt::format("{} at byte offset {}", problem, parser.problem_offset));
    std::string message = fmt::format("{} at line {} column {}", problem,
                                      parser.problem_mark.line + 1, parser.problem_mark.column + 1);
    if (parser.context)
      message += fmt::format(", {} at line {} column {}", parser.context,
                             parser.context_mark.line + 1, parser.context_mark.column + 1);
    return ReadStatus::fail(std::move(message));
  }

  static std::optional<std::string> anchor_of(const yaml_char_t* anchor) {
    if (!anchor) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(anchor));
  }

  ReadStatus handle(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (documents_++ > 0) return ReadStatus::fail(std::string(kSecondDocument));
        return {};
      case YAML_SCALAR_EVENT: {
        Value value;
        if (auto s = resolve_scalar(event, value); !s) return s;
        if (keep_.scalar_text && value.kind != ValueKind::String)
          value.text.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                            event.data.scalar.length);
        value.start = mark_of(event.start_mark);
        value.end = end_mark_of(event.end_mark);
        Mark start = value.start;
        return deliver(std::move(value), anchor_of(event.data.scalar.anchor), 0, 1, start);
      }
      case YAML_SEQUENCE_START_EVENT:
        return open(Value::sequence_value(), event.data.sequence_start.tag,
                    anchor_of(event.data.sequence_start.anchor), "seq", event.start_mark);
      case YAML_MAPPING_START_EVENT:
        return open(Value::mapping_value(), event.data.mapping_start.tag,
                    anchor_of(event.data.mapping_start.anchor), "map", event.start_mark);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        frame.node.end = end_mark_of(event.end_mark);
        Mark start = frame.node.start;
        return deliver(std::move(frame.node), std::move(frame.anchor), frame.height, frame.nodes,
                       start);
      }
      case YAML_ALIAS_EVENT:
        return alias(event);
      default:
        return {};
    }
  }

  ReadStatus open(Value node, const yaml_char_t* raw_tag, std::optional<std::string> anchor,
                  std::string_view own_core_tag, const yaml_mark_t& where) {
    if (stack_.size() >= limits_.max_depth) return at("recursion limit exceeded", where);
    if (raw_tag) {
      std::string_view tag(reinterpret_cast<const char*>(raw_tag));
      if (tag.starts_with(kCorePrefix) &&
          (tag.substr(kCorePrefix.size()) == "seq" || tag.substr(kCorePrefix.size()) == "map")) {
        if (tag.substr(kCorePrefix.size()) != own_core_tag)
          return at(fmt::format("tag {} does not apply to a {}", written_tag(tag),
                                own_core_tag == "seq" ? "sequence" : "mapping"),
                    where);
      } else if (tag != "!") {
        node.tag = written_tag(tag);
      }
    }
    node.start = mark_of(where);
    Frame& frame = stack_.emplace_back();
    frame.node = std::move(node);
    frame.anchor = std::move(anchor);
    return {};
  }

  ReadStatus alias(const yaml_event_t& event) {
    std::string name(reinterpret_cast<const char*>(event.data.alias.anchor));
    // An anchor on a node still open is the node being defined: recursion.
    for (const Frame& frame : stack_)
      if (frame.anchor == name)
        return at(fmt::format("recursive alias *{}", name), event.start_mark);
    auto found = anchors_.find(name);
    if (found == anchors_.end())
      return at(fmt::format("undefined alias *{}", name), event.start_mark);
    const Anchored& anchored = found->second;
    if (stack_.size() + anchored.height > limits_.max_depth)
      return at("recursion limit exceeded", event.start_mark);
    alias_nodes_ += anchored.nodes;
    if (alias_nodes_ > limits_.max_alias_nodes)
      return at("repetition limit exceeded", event.start_mark);
    return deliver(Value(anchored.value), std::nullopt, anchored.height, anchored.nodes,
                   mark_of(event.start_mark));
  }

  // A complete node goes into its parent (or becomes the root).
  ReadStatus deliver(Value value, std::optional<std::string> anchor, size_t height, size_t nodes,
                     Mark where) {
    if (anchor) anchors_[*anchor] = Anchored{value, height, nodes};
    if (stack_.empty()) {
      root_ = std::move(value);
      return {};
    }
    Frame& parent = stack_.back();
    parent.height = std::max(parent.height, height + 1);
    parent.nodes += nodes;
    if (parent.node.kind == ValueKind::Sequence) {
      parent.node.items.push_back(std::move(value));
      return {};
    }
    if (!parent.have_key) {
      if (!keep_.repeated_keys)
        if (auto s = check_new_key(parent, value, where); !s) return s;
      parent.key = std::move(value);
      parent.have_key = true;
      return {};
    }
    parent.node.entries.push_back(MapEntry{std::move(parent.key), std::move(value)});
    parent.have_key = false;
    return {};
  }

  // Small mappings, the usual kind, are searched in place; a large one
  // keeps the fingerprints of its scalar keys in a set.
  static constexpr size_t kScannedKeys = 16;

  ReadStatus check_new_key(Frame& map, const Value& key, Mark where) {
    if (is_scalar_key(key)) {
      const std::vector<MapEntry>& entries = map.node.entries;
      if (entries.size() < kScannedKeys) {
        for (const MapEntry& entry : entries)
          if (is_scalar_key(entry.key) && same_scalar_key(entry.key, key))
            return at(fmt::format("duplicate entry {}", describe_key(key)), where);
        return {};
      }
      if (map.scalar_keys.empty())
        for (const MapEntry& entry : entries)
          if (auto fingerprint = key_fingerprint(entry.key))
            map.scalar_keys.insert(std::move(*fingerprint));
      if (!map.scalar_keys.insert(*key_fingerprint(key)).second)
        return at(fmt::format("duplicate entry {}", describe_key(key)), where);
      return {};
    }
    for (size_t i : map.complex_keys)
      if (same_value(map.node.entries[i].key, key))
        return at(fmt::format("duplicate entry {}", describe_key(key)), where);
    map.complex_keys.push_back(map.node.entries.size());
    return {};
  }

  const YamlLimits& limits_;
  const YamlKeep& keep_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchored> anchors_;
  std::optional<Value> root_;
  size_t documents_ = 0;
  size_t alias_nodes_ = 0;
};

}  // namespace

ReadStatus load_yaml(std::string_view text, Value& out, const YamlLimits& limits) {
  return load_yaml(text, out, limits, YamlKeep{});
}

ReadStatus load_yaml(std::string_view text, Value& out, const YamlLimits& limits,
                     const YamlKeep& keep) {
  Composer composer(limits, keep);
  return composer.run(text, out);
}

}  // namespace brackwell
