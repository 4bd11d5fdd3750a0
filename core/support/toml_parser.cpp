/*
 * Parses a TOML text into a Value tree or reports the first problem it meets, with a message and
 * marks. parse_toml runs a Parser, which validates the UTF-8 of the whole text and then reads
 * expressions: a header selects the current table, and a key-value pair adds a leaf below it. The
 * parse methods share one cursor and report errors by throwing Failure, which parse_toml turns
 * into document.error. Tables grow as Node objects, and to_value moves their contents into the
 * result at the end. canonical_toml_datetime works apart from this, on the written text of a
 * date-time.
 */
#include "core/support/toml_parser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace brackwell {
namespace {

// Thrown inside Parser and caught in parse_toml. The marks name the first and last character at
// fault, both inclusive.
struct Failure {
  std::string message;
  Mark start;
  Mark end;
};

// The document is assembled as a tree of nodes with stable addresses, so that
// tables can be reopened by path while their parents keep growing; it becomes
// a Value tree once the text is read.
struct Node {
  enum class Kind : uint8_t { Table, TableArray, Leaf };

  Kind kind = Kind::Table;
  // Copied into Value::flags by to_value for tables and arrays of tables; a leaf's value carries
  // its own flags.
  uint8_t flags = 0;
  // Levels below the root, which is 0: in [a.b], a is at 1 and b at 2. An array of tables and its
  // element take one level each, so the element made by [[a]] is at 2.
  int depth = 0;
  // Must be set before the node is passed to add(), since the parent's index keeps a view of its
  // text. The root and the elements of an array of tables have no key.
  Value key;
  Value leaf;
  Mark start;
  Mark end;
  // Entries of a table in the order they were first mentioned, or the elements of a TableArray.
  std::vector<std::unique_ptr<Node>> children;
  std::unordered_map<std::string_view, Node*> index;  // built once a table grows

  // Tables with up to eight entries are searched one by one; larger ones answer from the index
  // that add() builds. Null means the name is free.
  Node* find(std::string_view name) const {
    if (!index.empty()) {
      auto it = index.find(name);
      return it == index.end() ? nullptr : it->second;
    }
    for (const auto& child : children) {
      if (child->key.text == name) return child.get();
    }
    return nullptr;
  }

  // The ninth child triggers the index, and later children are entered as they come. The views in
  // it survive growth of the vector because the nodes themselves stay where they are. A duplicate
  // name is not rejected here, so callers run find() first.
  Node* add(std::unique_ptr<Node> child) {
    Node* raw = child.get();
    children.push_back(std::move(child));
    if (!index.empty()) {
      index.emplace(raw->key.text, raw);
    } else if (children.size() > 8) {
      for (const auto& c : children) index.emplace(c->key.text, c.get());
    }
    return raw;
  }
};

// Consumes the node: keys and leaf values are moved out and the children are freed, so the tree is
// spent afterwards. The recursion follows the table depth that check_depth limits.
Value to_value(Node& node) {
  if (node.kind == Node::Kind::Leaf) return std::move(node.leaf);
  Value value;
  value.flags = node.flags;
  value.start = node.start;
  value.end = node.end;
  if (node.kind == Node::Kind::TableArray) {
    value.kind = ValueKind::Sequence;
    value.items.reserve(node.children.size());
    for (auto& child : node.children) {
      value.items.push_back(to_value(*child));
      child.reset();  // freed as we go, so the new tree reuses the memory
    }
    // The array node has no marks of its own, so it takes the span from the first element's header
    // to the last one's.
    if (!value.items.empty()) {
      value.start = value.items.front().start;
      value.end = value.items.back().end;
    }
    return value;
  }
  value.kind = ValueKind::Mapping;
  // The index holds views of the key texts that the loop below moves away, so it is emptied first.
  node.index.clear();
  value.entries.reserve(node.children.size());
  for (auto& child : node.children) {
    MapEntry entry;
    entry.key = std::move(child->key);
    entry.value = to_value(*child);
    value.entries.push_back(std::move(entry));
    child.reset();
  }
  return value;
}

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF included), or npos.
size_t first_invalid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    // These bounds apply to the second byte only. The narrower ones below shut out overlong forms
    // after E0 and F0, surrogates after ED and values above U+10FFFF after F4.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    // This has to precede the reads of s[i + k]. A sequence cut off by the end of the text is
    // reported at its lead byte.
    if (i + len > n) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (size_t k = 2; k < len; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

// Does not check cp itself; parse_escape has already refused surrogates and values above U+10FFFF.
// U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-';
}
// Characters that may make up a number's text; the grammar is checked afterwards.
bool is_number_char(char c) {
  // The minus sign, the underscore and the letters of 0xFF, 1e5 and inf come in through
  // is_bare_key_char. Stray letters are taken too, so the error for 12x can quote the whole word.
  return is_bare_key_char(c) || c == '+' || c == '.';
}
// A newline counts as forbidden here, which makes copy_run stop at line ends and leaves the
// decision to its caller.
bool is_forbidden_control(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

std::string describe_char(unsigned char c) {
  char buffer[16];
  if (c == '\n') return "a newline";
  if (c == '\r') return "a carriage return";
  if (c < 0x20 || c == 0x7F) {
    std::snprintf(buffer, sizeof buffer, "U+%04X", c);
    return std::string("control character ") + buffer;
  }
  return std::string("'") + static_cast<char>(c) + "'";
}

bool is_leap_year(int year) {
  // 2000 is a leap year by the last test, while 1900 fails both.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be in 1..12, as it indexes the table; parse_datetime tests the month before it
// calls this.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

// A recursive-descent reader for one pass over the text. It keeps a view, so the text must stay
// alive while run() works. Parsed strings and keys are copied out of it into the values.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Value run() {
    // Once this check has passed, the string and comment code can step over bytes from 0x80 up
    // without looking for broken sequences.
    size_t bad = first_invalid_utf8(s_);
    if (bad != std::string_view::npos) {
      Mark at = mark_at(bad);
      throw Failure{"invalid UTF-8", at, at};
    }
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    Node root;
    // Pairs before the first header belong to the root. The pointer stays valid while tables grow,
    // because child nodes are held through unique_ptr.
    Node* current = &root;
    while (true) {
      skip_ws();
      if (eof()) break;
      char c = peek();
      // Blank lines and comment lines. A lone carriage return comes here too and is rejected in
      // end_line().
      if (c == '#' || c == '\n' || c == '\r') {
        end_line();
        continue;
      }
      if (c == '[') {
        current = parse_header(root);
      } else {
        parse_keyval(*current);
      }
      // Rejects a second expression on the same line, as in a = 1 b = 2.
      end_line();
    }
    return to_value(root);
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
  // Line and column are 1-based, and the column counts code points, not bytes.
  uint32_t line_ = 1;
  uint32_t col_ = 1;
  Mark prev_;  // the last character consumed

  bool eof() const { return pos_ >= s_.size(); }
  // Past the end this gives '\0', so a comparison with a concrete character needs no eof() test. A
  // NUL byte in the text looks the same, so only eof() can tell that the end is reached.
  char peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  bool at(std::string_view word) const { return s_.substr(pos_).starts_with(word); }
  Mark here() const { return {line_, col_}; }

  // The cursor must not be at the end. Continuation bytes move pos_ alone, so a two-byte é
  // advances the column once. prev_ is taken before the column moves, which makes it the inclusive
  // end mark of whatever was just read.
  void bump() {
    auto c = static_cast<unsigned char>(s_[pos_]);
    ++pos_;
    if ((c & 0xC0) == 0x80) return;
    prev_ = {line_, col_};
    if (c == '\n') {
      ++line_;
      col_ = 1;
    } else {
      ++col_;
    }
  }
  void bump(size_t n) {
    for (size_t i = 0; i < n; ++i) bump();
  }

  // Slow, for error positions only.
  Mark mark_at(size_t offset) const {
    Mark mark{1, 1};
    for (size_t i = 0; i < offset && i < s_.size(); ++i) {
      auto c = static_cast<unsigned char>(s_[i]);
      if (c == '\n') {
        ++mark.line;
        mark.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++mark.column;
      }
    }
    return mark;
  }

  [[noreturn]] void fail_here(std::string message) const {
    throw Failure{std::move(message), here(), here()};
  }
  [[noreturn]] static void fail_at(std::string message, Mark start, Mark end) {
    throw Failure{std::move(message), start, end};
  }
  [[noreturn]] void fail_unexpected(std::string_view expected) const {
    // The end of the text is told apart first, since peek() would otherwise pass '\0' on to be
    // described as a control character.
    if (eof()) fail_here(std::string(expected) + ", found the end of the text");
    fail_here(std::string(expected) + ", found " +
              describe_char(static_cast<unsigned char>(peek())));
  }

  static void check_depth(int depth, Mark start, Mark end) {
    // A depth equal to the limit passes. Besides the message to the user, this bounds the
    // recursion through nested arrays and inline tables, and so the stack it takes.
    if (depth > kMaxTomlDepth) {
      fail_at("tables and arrays nest deeper than " + std::to_string(kMaxTomlDepth) + " levels",
              start, end);
    }
  }

  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t')) bump();
  }

  void skip_comment() {
    // at '#'
    bump();
    while (!eof()) {
      auto c = static_cast<unsigned char>(peek());
      // The newline is left for end_line() or skip_space() to consume.
      if (c == '\n') return;
      if (c == '\r') {
        if (peek(1) == '\n') return;
        fail_here("a carriage return must be followed by a newline");
      }
      if (is_forbidden_control(c)) fail_here(describe_char(c) + " is not allowed in a comment");
      bump();
    }
  }

  // Consumes a newline if one is next; false otherwise.
  bool take_newline() {
    if (peek() == '\n') {
      bump();
      return true;
    }
    if (peek() == '\r') {
      if (peek(1) != '\n') fail_here("a carriage return must be followed by a newline");
      // The carriage return moves the column by one and the line feed then resets it, so the pair
      // counts as a single line end.
      bump(2);
      return true;
    }
    return false;
  }

  // The rest of a line after an expression: blanks, a comment, the newline.
  void end_line() {
    skip_ws();
    if (peek() == '#') skip_comment();
    // The last line may end without a newline.
    if (eof()) return;
    if (!take_newline()) fail_unexpected("expected a newline after the expression");
  }

  // Blanks, comments and newlines inside arrays and inline tables.
  void skip_space() {
    // Returns at the end of the text as well; the caller then sees '\0' and reports what it was
    // still expecting.
    while (!eof()) {
      char c = peek();
      if (c == ' ' || c == '\t') {
        bump();
      } else if (c == '#') {
        skip_comment();
      } else if (!take_newline()) {
        return;
      }
    }
  }

  // ---- keys -------------------------------------------------------------

  Value parse_simple_key() {
    Value key;
    key.kind = ValueKind::String;
    key.start = here();
    char c = peek();
    if (c == '"') {
      // Without this test the first two quotes would be read as an empty key and the third
      // reported as a misplaced character.
      if (at("\"\"\"")) fail_here("a key cannot be a multi-line string");
      key.text = parse_basic_string();
    } else if (c == '\'') {
      if (at("'''")) fail_here("a key cannot be a multi-line string");
      key.text = parse_literal_string();
    } else if (is_bare_key_char(c)) {
      size_t begin = pos_;
      while (!eof() && is_bare_key_char(peek())) bump();
      key.text.assign(s_.substr(begin, pos_ - begin));
    } else {
      fail_unexpected("expected a key");
    }
    key.end = prev_;
    return key;
  }

  std::vector<Value> parse_key() {
    std::vector<Value> parts;
    parts.push_back(parse_simple_key());
    while (true) {
      // Blanks may stand before a dot, but whether a dot follows is known only after skipping
      // them. If none does, the whole cursor goes back, prev_ included, to just after the last
      // part.
      size_t save_pos = pos_;
      uint32_t save_line = line_, save_col = col_;
      Mark save_prev = prev_;
      skip_ws();
      if (peek() != '.') {
        pos_ = save_pos;
        line_ = save_line;
        col_ = save_col;
        prev_ = save_prev;
        return parts;
      }
      bump();
      skip_ws();
      parts.push_back(parse_simple_key());
      // Stops an overlong dotted key while it is being read, before a list of all its parts builds
      // up. The condition is the one check_depth tests, so the call throws.
      if (static_cast<int>(parts.size()) > kMaxTomlDepth) {
        check_depth(static_cast<int>(parts.size()), parts.back().start, parts.back().end);
      }
    }
  }

  [[noreturn]] static void fail_duplicate(const Value& key) {
    fail_at("duplicate key `" + key.text + "`", key.start, key.end);
  }

  // ---- tables -----------------------------------------------------------

  Node* parse_header(Node& root) {
    // The method returns the table that the following pairs go into: a new one, a reopened
    // implicit one or the new last element of an array of tables.
    Mark start = here();
    bump();  // '['
    bool array = false;
    // The second bracket must follow at once; in "[ [a]]" it is met by parse_key, which fails.
    if (peek() == '[') {
      bump();
      array = true;
    }
    skip_ws();
    std::vector<Value> keys = parse_key();
    skip_ws();
    if (peek() != ']')
      fail_unexpected(array ? "expected ']]' to close the table header"
                            : "expected ']' to close the table header");
    bump();
    if (array) {
      if (peek() != ']') fail_unexpected("expected ']]' to close the table header");
      bump();
    }
    Mark end = prev_;

    Node* table = &root;
    // Walks every part but the last and creates the missing tables as implicit ones. On an empty
    // root, [a.b.c] makes a and a.b here and leaves c to the code below.
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      Node* child = table->find(keys[i].text);
      if (child == nullptr) {
        auto fresh = std::make_unique<Node>();
        fresh->flags = kImplicitTable;
        fresh->depth = table->depth + 1;
        fresh->key = keys[i];
        check_depth(fresh->depth, keys[i].start, keys[i].end);
        child = table->add(std::move(fresh));
      } else if (child->kind == Node::Kind::Leaf) {
        fail_duplicate(keys[i]);
      } else if (child->kind == Node::Kind::TableArray) {
        // A path through an array of tables means its latest element: after two [[fruit]] headers,
        // [fruit.size] belongs to the second. The array is never empty here, since its node is
        // created together with its first element.
        child = child->children.back().get();
      }
      table = child;
    }

    Value& last = keys.back();
    Node* existing = table->find(last.text);
    if (array) {
      if (existing == nullptr) {
        auto fresh = std::make_unique<Node>();
        fresh->kind = Node::Kind::TableArray;
        fresh->flags = kArrayOfTables;
        fresh->depth = table->depth + 1;
        fresh->key = last;
        existing = table->add(std::move(fresh));
      } else if (existing->kind != Node::Kind::TableArray) {
        fail_duplicate(last);
      }
      // Every [[name]] header adds one element. Elements go straight into children instead of
      // through add(), because they have no key to index.
      auto element = std::make_unique<Node>();
      element->depth = existing->depth + 1;
      element->start = start;
      element->end = end;
      check_depth(element->depth, last.start, last.end);
      existing->children.push_back(std::move(element));
      return existing->children.back().get();
    }
    if (existing == nullptr) {
      auto fresh = std::make_unique<Node>();
      fresh->depth = table->depth + 1;
      fresh->key = std::move(last);
      fresh->start = start;
      fresh->end = end;
      // The marks come from fresh->key because last has been moved from.
      check_depth(fresh->depth, fresh->key.start, fresh->key.end);
      return table->add(std::move(fresh));
    }
    // A table that exists only because a longer header named it, as a does after [a.b], may get
    // its own header once. Clearing the flag makes a second [a] end in fail_duplicate, as do a
    // table made by dotted keys, a leaf and an array of tables.
    if (existing->kind == Node::Kind::Table && (existing->flags & kImplicitTable) != 0) {
      existing->flags &= static_cast<uint8_t>(~kImplicitTable);
      existing->start = start;
      existing->end = end;
      return existing;
    }
    fail_duplicate(last);
  }

  void parse_keyval(Node& table) {
    std::vector<Value> keys = parse_key();
    skip_ws();
    if (peek() != '=') fail_unexpected("expected '=' after the key");
    bump();
    skip_ws();

    Node* target = &table;
    // Each leading part must be new or a table that dotted keys made. So a.x = 1 and a.y = 2 share
    // one table, whereas a.y = 2 after a = {} is a duplicate.
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      Node* child = target->find(keys[i].text);
      if (child == nullptr) {
        auto fresh = std::make_unique<Node>();
        fresh->flags = kDottedTable;
        fresh->depth = target->depth + 1;
        fresh->key = keys[i];
        check_depth(fresh->depth, keys[i].start, keys[i].end);
        child = target->add(std::move(fresh));
      } else if (child->kind != Node::Kind::Table || (child->flags & kDottedTable) == 0) {
        fail_duplicate(keys[i]);
      }
      target = child;
    }
    Value& last = keys.back();
    // Tested before the value is read, so a repeated key is reported even when its value is
    // malformed as well.
    if (target->find(last.text) != nullptr) fail_duplicate(last);
    auto leaf = std::make_unique<Node>();
    leaf->kind = Node::Kind::Leaf;
    leaf->depth = target->depth + 1;
    leaf->key = std::move(last);
    // The leaf joins the table only once its value is complete. Inline tables inside the value
    // build Node objects of their own, so target does not change in the meantime.
    leaf->leaf = parse_value(leaf->depth);
    target->add(std::move(leaf));
  }

  // ---- values -----------------------------------------------------------

  Value parse_value(int depth) {
    Value value;
    value.start = here();
    size_t begin = pos_;
    char c = peek();
    switch (c) {
      case '"':
        value.kind = ValueKind::String;
        value.text = at("\"\"\"") ? parse_multiline_basic_string() : parse_basic_string();
        break;
      case '\'':
        value.kind = ValueKind::String;
        value.text = at("'''") ? parse_multiline_literal_string() : parse_literal_string();
        break;
      case '[':
        // The depth passed in is the level this value itself takes up. Only arrays and inline
        // tables are tested, since other values contain nothing.
        check_depth(depth, here(), here());
        value = parse_array(depth);
        break;
      case '{':
        check_depth(depth, here(), here());
        value = parse_inline_table(depth);
        break;
      case 't':
      case 'f': {
        std::string_view word = c == 't' ? "true" : "false";
        // The character after the word is tested too, so truex is an error rather than true with
        // text after it.
        if (!at(word) || is_bare_key_char(peek(word.size())))
          fail_here("expected a value (true, false, a number, a string, an array or a table)");
        bump(word.size());
        value.kind = ValueKind::Bool;
        value.boolean = c == 't';
        break;
      }
      default:
        // Tried before numbers, because 1979-05-27 and 07:32 also begin with digits. The test only
        // peeks and leaves the cursor where it is.
        if (is_digit(c) && looks_like_datetime()) {
          parse_datetime(value);
        } else if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
          while (!eof() && is_number_char(peek())) bump();
          parse_number(s_.substr(begin, pos_ - begin), value);
        } else {
          fail_unexpected("expected a value");
        }
    }
    value.end = prev_;
    return value;
  }

  Value parse_array(int depth) {
    Value array;
    array.kind = ValueKind::Sequence;
    array.start = here();
    bump();  // '['
    while (true) {
      skip_space();
      // Testing for the bracket at the start of each round accepts both [] and a trailing comma,
      // as in [1, 2,]. A comma without a value, as in [,], fails in parse_value.
      if (peek() == ']') break;
      array.items.push_back(parse_value(depth + 1));
      skip_space();
      if (peek() == ',') {
        bump();
        continue;
      }
      if (peek() == ']') break;
      fail_unexpected("expected ',' or ']' in an array");
    }
    bump();  // ']'
    array.end = prev_;
    return array;
  }

  Value parse_inline_table(int depth) {
    // A Node of its own lets parse_keyval apply the same dotted-key and duplicate rules as in an
    // ordinary table.
    Node table;
    // Entries count their depth from here, so nesting inside the braces adds to the depth of the
    // surrounding document.
    table.depth = depth;
    Mark start = here();
    bump();  // '{'
    while (true) {
      skip_space();
      if (peek() == '}') break;
      parse_keyval(table);
      skip_space();
      if (peek() == ',') {
        bump();
        continue;
      }
      if (peek() == '}') break;
      fail_unexpected("expected ',' or '}' in an inline table");
    }
    bump();  // '}'
    table.flags = kInlineTable;
    table.start = start;
    table.end = prev_;
    return to_value(table);
  }

  // ---- strings ----------------------------------------------------------

  uint32_t read_hex(int digits, Mark escape_start) {
    // The callers ask for at most eight digits, which just fit in 32 bits.
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
      char c = peek();
      if (!is_hex_digit(c))
        fail_at("an escape needs " + std::to_string(digits) + " hexadecimal digits", escape_start,
                here());
      // Setting bit 0x20 turns A-F into a-f and leaves a-f alone, so both 'F' and 'f' give 15.
      value = value * 16 + static_cast<uint32_t>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      bump();
    }
    return value;
  }

  // At the backslash of an escape; appends its meaning.
  void parse_escape(std::string& out) {
    Mark start = here();
    bump();  // '\'
    char c = peek();
    // Needs eof(), because a NUL byte after the backslash also reads as '\0'.
    if (eof()) fail_at("unterminated escape", start, start);
    switch (c) {
      case 'b':
        out.push_back('\b');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'e':
        out.push_back('\x1B');
        break;
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 'x':
      case 'u':
      case 'U': {
        bump();
        uint32_t cp = read_hex(c == 'x' ? 2 : c == 'u' ? 4 : 8, start);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          fail_at("escape is not a Unicode scalar value", start, prev_);
        }
        // The number is a code point, not a raw byte: \xE9 adds the two bytes C3 A9.
        append_utf8(out, cp);
        // read_hex has already consumed the digits; the bump() after the switch would swallow the
        // character behind them.
        return;
      }
      default:
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
          fail_at("invalid escape: a backslash here must be followed by an escape character", start,
                  start);
        fail_at("invalid escape '\\" + std::string(1, c) + "'", start, here());
    }
    bump();
  }

  // Copies plain bytes up to the next byte that needs a decision.
  template <class Stop>
  void copy_run(std::string& out, Stop stop) {
    size_t begin = pos_;
    while (!eof()) {
      auto c = static_cast<unsigned char>(peek());
      // Newlines stop the run as forbidden controls. Tabs and multi-byte characters are copied as
      // they stand.
      if (stop(c) || is_forbidden_control(c)) break;
      bump();
    }
    out.append(s_.substr(begin, pos_ - begin));
  }

  [[noreturn]] void fail_control_in_string() {
    auto c = static_cast<unsigned char>(peek());
    if (c == '\n' || (c == '\r' && peek(1) == '\n'))
      fail_here("a single-line string cannot hold a newline");
    fail_here(describe_char(c) + " is not allowed in a string");
  }

  std::string parse_basic_string() {
    Mark start = here();
    bump();  // '"'
    std::string out;
    while (true) {
      copy_run(out, [](unsigned char c) { return c == '"' || c == '\\'; });
      if (eof()) fail_at("unterminated string", start, start);
      char c = peek();
      if (c == '"') {
        bump();
        return out;
      }
      if (c == '\\') {
        parse_escape(out);
        continue;
      }
      fail_control_in_string();
    }
  }

  std::string parse_literal_string() {
    Mark start = here();
    bump();  // '\''
    std::string out;
    // Only the closing quote or a control character ends the run, so a backslash is ordinary
    // content here.
    copy_run(out, [](unsigned char c) { return c == '\''; });
    if (eof()) fail_at("unterminated string", start, start);
    if (peek() != '\'') fail_control_in_string();
    bump();
    return out;
  }

  // At a quote inside a multi-line string: true when it closes the string,
  // appending the up to two quotes that still belong to the content.
  bool take_closing_quotes(char quote, std::string& out) {
    // A run of one or two quotes is content. Three to five close the string, and those beyond
    // three belong to the content: four leave one quote in it and five leave two.
    size_t run = 0;
    while (peek(run) == quote) ++run;
    if (run < 3) {
      out.append(run, quote);
      bump(run);
      return false;
    }
    if (run > 5) {
      // Moves past the five quotes that could be valid, so the error points at the sixth.
      bump(5);
      fail_here("too many quotes at the end of a multi-line string");
    }
    out.append(run - 3, quote);
    bump(run);
    return true;
  }

  bool take_multiline_newline(std::string& out) {
    if (take_newline()) {
      // A "\r\n" in the source is stored as one line feed, so the value does not depend on the
      // line ends of the document.
      out.push_back('\n');
      return true;
    }
    return false;
  }

  std::string parse_multiline_basic_string() {
    Mark start = here();
    // The start mark was taken before the opening quotes, so an unterminated string is reported
    // where it begins and not at the end of the text.
    bump(3);
    take_newline();  // a newline right after the opening quotes is dropped
    std::string out;
    while (true) {
      copy_run(out, [](unsigned char c) { return c == '"' || c == '\\'; });
      if (eof()) fail_at("unterminated multi-line string", start, start);
      char c = peek();
      if (c == '"') {
        if (take_closing_quotes('"', out)) return out;
        continue;
      }
      if (c == '\\') {
        // A backslash ending a line drops the newline and the blanks after it.
        size_t ahead = 1;
        while (peek(ahead) == ' ' || peek(ahead) == '\t') ++ahead;
        // Only blanks may stand between the backslash and the line end. With anything else after
        // them, parse_escape gets the backslash and rejects the blank that follows it.
        if (peek(ahead) == '\n' || (peek(ahead) == '\r' && peek(ahead + 1) == '\n')) {
          // Lands on the newline. The loop then eats newlines and blanks alike, so several empty
          // lines vanish along with the indentation of the next text.
          bump(ahead);
          while (true) {
            if (peek() == ' ' || peek() == '\t') {
              bump();
            } else if (!take_newline()) {
              break;
            }
          }
          continue;
        }
        parse_escape(out);
        continue;
      }
      if (take_multiline_newline(out)) continue;
      fail_here(describe_char(static_cast<unsigned char>(c)) + " is not allowed in a string");
    }
  }

  std::string parse_multiline_literal_string() {
    Mark start = here();
    bump(3);
    take_newline();
    std::string out;
    while (true) {
      copy_run(out, [](unsigned char c) { return c == '\''; });
      if (eof()) fail_at("unterminated multi-line string", start, start);
      char c = peek();
      if (c == '\'') {
        if (take_closing_quotes('\'', out)) return out;
        continue;
      }
      // copy_run also stops at control characters; one that is not part of a newline falls through
      // to the error below.
      if (take_multiline_newline(out)) continue;
      fail_here(describe_char(static_cast<unsigned char>(c)) + " is not allowed in a string");
    }
  }

  // ---- numbers ----------------------------------------------------------

  // Digits with single underscores between them; false when malformed.
  static bool clean_digits(std::string_view text, bool (*digit)(char), std::string& out) {
    // Requiring a digit at both ends rules out the empty text and a leading or trailing
    // underscore.
    if (text.empty() || !digit(text.front()) || !digit(text.back())) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '_') {
        // In 1__0 the first underscore is followed by another, so the text is refused. On false,
        // out may already hold some of the digits.
        if (!digit(text[i + 1])) return false;  // never last, checked above
        continue;
      }
      if (!digit(c)) return false;
      out.push_back(c);
    }
    return true;
  }

  void parse_number(std::string_view text, Value& value) {
    Mark start = value.start;
    // Throws on every call, so the code after a failed check may rely on that check having passed.
    auto bad = [&](std::string_view what) -> void {
      fail_at(std::string(what) + " '" + std::string(text) + "'", start, prev_);
    };
    std::string_view body = text;
    bool negative = false;
    bool signed_ = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
      negative = body[0] == '-';
      signed_ = true;
      // The sign is dropped because std::from_chars accepts no leading plus; a minus is put back
      // below.
      body.remove_prefix(1);
    }
    if (body == "inf" || body == "nan") {
      value.kind = ValueKind::Float;
      double v = body == "inf" ? HUGE_VAL : std::numeric_limits<double>::quiet_NaN();
      value.number = negative ? -v : v;
      return;
    }
    // A bare 0x is too short for this branch and is refused by the digit check for decimals.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
      if (signed_) bad("a hexadecimal, octal or binary integer cannot carry a sign:");
      int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
      auto digit = base == 16  ? +[](char c) { return is_hex_digit(c); }
                   : base == 8 ? +[](char c) { return c >= '0' && c <= '7'; }
                               : +[](char c) { return c == '0' || c == '1'; };
      std::string digits;
      if (!clean_digits(body.substr(2), digit, digits)) bad("invalid integer");
      // Read as unsigned and then held against the signed maximum: 0x7FFFFFFFFFFFFFFF is accepted,
      // and 0x8000000000000000 is out of range although it was read without overflow.
      uint64_t result = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), result, base);
      if (ec != std::errc() || end != digits.data() + digits.size() ||
          result > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        bad("integer out of range:");
      }
      value.kind = ValueKind::Int;
      value.integer = static_cast<int64_t>(result);
      return;
    }
    // Decimal: an integer part, then an optional fraction and exponent.
    size_t int_end = body.find_first_of(".eE");
    std::string_view int_part = body.substr(0, int_end);
    std::string clean;
    // With the minus in the text, -9223372036854775808 parses directly; its magnitude alone would
    // not fit in int64_t.
    if (negative) clean.push_back('-');
    if (!clean_digits(int_part, is_digit, clean)) bad("invalid number");
    // Catches 0_1 as well as 01, while a single 0 passes.
    if (int_part.size() > 1 && int_part[0] == '0') bad("leading zeros are not allowed in");
    if (int_end == std::string_view::npos) {
      int64_t result = 0;
      auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), result);
      if (ec != std::errc() || end != clean.data() + clean.size()) bad("integer out of range:");
      value.kind = ValueKind::Int;
      value.integer = result;
      return;
    }
    std::string_view rest = body.substr(int_end);
    if (rest[0] == '.') {
      // For 1.5e3, rest is ".5e3" and frac_end is 2, so the digits are "5" and rest becomes "e3".
      // In "1." the fraction is empty and clean_digits refuses it.
      size_t frac_end = rest.find_first_of("eE");
      clean.push_back('.');
      if (!clean_digits(rest.substr(1, frac_end == std::string_view::npos ? std::string_view::npos
                                                                          : frac_end - 1),
                        is_digit, clean)) {
        bad("invalid number");
      }
      rest = frac_end == std::string_view::npos ? std::string_view() : rest.substr(frac_end);
    }
    if (!rest.empty()) {
      // rest[0] is 'e' or 'E'
      clean.push_back('e');
      rest.remove_prefix(1);
      if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        clean.push_back(rest[0]);
        rest.remove_prefix(1);
      }
      // Leading zeros are accepted in an exponent, so 1e05 is valid.
      if (!clean_digits(rest, is_digit, clean)) bad("invalid number");
    }
    double result = 0;
    auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), result);
    if (end != clean.data() + clean.size()) bad("invalid number");
    if (ec == std::errc::result_out_of_range) {
      // std::from_chars reports overflow and underflow with the same code and leaves result unset.
      // std::strtod tells them apart: 1e400 gives infinity and is refused, while 1e-400 gives a
      // value at or near zero and is kept.
      result = std::strtod(clean.c_str(), nullptr);
      if (std::isinf(result)) bad("float out of range:");
    } else if (ec != std::errc()) {
      bad("invalid number");
    }
    value.kind = ValueKind::Float;
    value.number = result;
  }

  // ---- date-times -------------------------------------------------------

  bool digits_at(size_t offset, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
      if (!is_digit(peek(offset + i))) return false;
    }
    return true;
  }

  bool looks_like_datetime() const {
    // Four digits and a minus announce a date, two digits and a colon a time. A text such as
    // 1000-5 therefore fails as a date, not as a number.
    return (digits_at(0, 4) && peek(4) == '-') || (digits_at(0, 2) && peek(2) == ':');
  }

  int take_digits(size_t count, std::string_view what) {
    // All digits are checked before the first is consumed, so the error points to the start of the
    // field.
    if (!digits_at(0, count)) fail_unexpected("expected " + std::string(what));
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      value = value * 10 + (peek() - '0');
      bump();
    }
    return value;
  }

  void expect_char(char c, std::string_view what) {
    if (peek() != c) fail_unexpected("expected " + std::string(what));
    bump();
  }

  void parse_time(Mark start) {
    int hour = take_digits(2, "the hour of a time (two digits)");
    expect_char(':', "':' after the hour");
    int minute = take_digits(2, "the minute of a time (two digits)");
    int second = 0;
    // The seconds may be left out, and a fraction can follow only when they are written.
    if (peek() == ':') {
      bump();
      second = take_digits(2, "the second of a time (two digits)");
      if (peek() == '.') {
        bump();
        if (!is_digit(peek())) fail_unexpected("expected the digits of a fraction of a second");
        while (is_digit(peek())) bump();
      }
    }
    // A second of 60 is accepted, which leaves room for leap seconds. The start mark comes from
    // the caller, so the error covers the date as well when there is one.
    if (hour > 23 || minute > 59 || second > 60) fail_at("invalid time", start, prev_);
  }

  void parse_datetime(Value& value) {
    Mark start = here();
    size_t begin = pos_;
    value.kind = ValueKind::DateTime;
    // In a time the colon is the third character; in a date that place holds a digit of the year.
    if (peek(2) == ':') {
      parse_time(start);
      value.datetime_kind = DateTimeKind::LocalTime;
    } else {
      int year = take_digits(4, "the year of a date (four digits)");
      expect_char('-', "'-' after the year");
      int month = take_digits(2, "the month of a date (two digits)");
      expect_char('-', "'-' after the month");
      int day = take_digits(2, "the day of a date (two digits)");
      // The month is tested first because days_in_month uses it as an index.
      if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
        fail_at("invalid date", start, prev_);
      }
      value.datetime_kind = DateTimeKind::LocalDate;
      char sep = peek();
      // A blank joins date and time only when two digits and a colon follow it. Otherwise it is
      // the space after a plain date, as before a comment, and stays unread.
      if (sep == 'T' || sep == 't' || (sep == ' ' && digits_at(1, 2) && peek(3) == ':')) {
        bump();
        parse_time(start);
        value.datetime_kind = DateTimeKind::LocalDateTime;
        char z = peek();
        // An offset is looked for only after a date with a time. A time alone followed by Z or +
        // is refused by the check at the end.
        if (z == 'Z' || z == 'z') {
          bump();
          value.datetime_kind = DateTimeKind::OffsetDateTime;
        } else if (z == '+' || z == '-') {
          bump();
          int hours = take_digits(2, "the hours of an offset (two digits)");
          expect_char(':', "':' in the offset");
          int minutes = take_digits(2, "the minutes of an offset (two digits)");
          if (hours > 23 || minutes > 59) fail_at("invalid offset", start, prev_);
          value.datetime_kind = DateTimeKind::OffsetDateTime;
        }
      }
    }
    // Rejects text stuck to the end, such as 07:32:00x or a second offset. A minus sign is covered
    // by is_bare_key_char.
    if (is_bare_key_char(peek()) || peek() == '.' || peek() == ':' || peek() == '+') {
      fail_unexpected("expected the end of the date-time");
    }
    // The text is kept as written, including a lower-case t or z and any missing seconds.
    value.text.assign(s_.substr(begin, pos_ - begin));
  }
};

}  // namespace

TomlDocument parse_toml(std::string_view text) {
  TomlDocument document;
  try {
    document.root = Parser(text).run();
  } catch (Failure& failure) {
    // What was read before the error is dropped: the caller gets an empty mapping along with the
    // error. Exceptions other than Failure are not caught here.
    document.root = Value{};
    document.root.kind = ValueKind::Mapping;
    document.error = TomlError{std::move(failure.message), failure.start, failure.end};
    return document;
  }
  return document;
}

std::string canonical_toml_datetime(std::string_view written) {
  std::string text(written);
  size_t time_at = 0;
  // A time alone has a digit at index 4, so the minus identifies a date even when a time has ten
  // characters or more.
  if (text.size() >= 10 && text[4] == '-') {
    if (text.size() == 10) return text;  // a date alone
    // Overwrites the separator, which the parser accepts as T, t or a blank.
    text[10] = 'T';
    time_at = 11;
  }
  if (!text.empty() && text.back() == 'z') text.back() = 'Z';
  if (text.size() < time_at + 5) return text;  // not a time the reader accepts
  // HH:MM takes five characters. If no colon follows them, the seconds were left out: 07:32
  // becomes 07:32:00, and 1979-05-27 07:32z ends up as 1979-05-27T07:32:00Z.
  if (text.size() == time_at + 5 || text[time_at + 5] != ':') text.insert(time_at + 5, ":00");
  // The seconds are now present, so a fraction can only start eight characters into the time.
  size_t dot = time_at + 8;
  if (dot < text.size() && text[dot] == '.') {
    size_t end = dot + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    size_t last = end;
    while (last > dot + 1 && text[last - 1] == '0') --last;
    // Trailing zeros go, and the dot goes too when no digit is left: .120 becomes .12 and .000
    // disappears. Only the span up to end is erased, so an offset after the fraction is kept.
    size_t keep = last == dot + 1 ? dot : last;
    text.erase(keep, end - keep);
  }
  return text;
}

}  // namespace brackwell
