/*
 * Reads a package.json byte by byte and records the line range of each key in its first two object
 * levels. A stack holds the open objects and arrays, and each object remembers the key it is
 * waiting to finish. A comma or closing bracket ends the value and emits the key, while strings
 * are consumed whole so that brackets inside them do not count. Inner keys finish before the key
 * around them, hence the sort at the end.
 */
#include <algorithm>
#include <string>
#include <tuple>

#include "core/spec/manifest_sections.h"

namespace brackwell {
namespace {

// Read means a key without a scalar value so far, and it stays so while an object or array is its
// value. ValueBegun is set by strings, numbers and literals, whose end shows only at the next
// comma or brace.
enum class KeyState { None, Read, ValueBegun };

struct Container {
  bool is_object = false;
  KeyState key_state = KeyState::None;
  bool after_colon = false;
  std::string_view key;  // as written between its quotes
  uint32_t key_line = 0;
  uint32_t value_line = 0;
  // The keys leading here, joined by '.'; the depth tells an empty key from none.
  std::string path;
  size_t path_depth = 0;

  bool has_key() const { return key_state != KeyState::None; }
  void finish_key() {
    key_state = KeyState::None;
    after_colon = false;
  }
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<MarkdownSection> run() {
    // step() may move pos_ itself: read_string leaves it on the closing quote, and the increment
    // here passes that.
    for (pos_ = 0; pos_ < text_.size(); ++pos_) step(text_[pos_]);
    std::sort(sections_.begin(), sections_.end(),
              [](const MarkdownSection& a, const MarkdownSection& b) {
                return std::tie(a.start_line, a.end_line, a.anchor) <
                       std::tie(b.start_line, b.end_line, b.anchor);
              });
    return std::move(sections_);
  }

 private:
  // The pointer is good until the next push or pop on the stack, so it is fetched again after each
  // pop.
  Container* top() { return stack_.empty() ? nullptr : &stack_.back(); }
  // Null inside an array, which is why colons, commas and strings directly in one change no key.
  Container* top_object() {
    Container* t = top();
    return t && t->is_object ? t : nullptr;
  }

  // Keys of the top-level object and of the objects directly under it.
  void emit(const Container& object, uint32_t end_line) {
    if (object.path_depth >= 2) return;
    std::string anchor = object.path;
    // Decided by depth, not by an empty path: a key "x" under the key "" has to become ".x".
    if (object.path_depth > 0) anchor.push_back('.');
    anchor.append(object.key);
    sections_.push_back({std::move(anchor), object.key_line, std::max(end_line, object.key_line)});
  }

  void step(char c) {
    switch (c) {
      case '\n':
        ++line_;
        break;
      case '\t':
      case '\f':
      case '\r':
      case ' ':
        break;
      case '"':
        read_string();
        break;
      case ':':
        if (Container* object = top_object()) object->after_colon = true;
        break;
      case ',':
        if (Container* object = top_object()) {
          // An object inside an array starts with an empty path and would pass for the top-level
          // one, so the array count keeps its keys out. A key whose value was a container has
          // already been emitted at the closing bracket and is None here.
          if (object->key_state == KeyState::ValueBegun && open_arrays_ == 0)
            emit(*object, object->value_line);
          object->finish_key();
        }
        break;
      case '{':
        open_object();
        break;
      case '[':
        stack_.push_back(Container{});
        ++open_arrays_;
        break;
      case ']':
        if (!stack_.empty()) stack_.pop_back();
        if (Container* object = top_object(); object && object->after_colon) {
          // The array being closed is still counted until the decrement below, so 1 means that no
          // other array is around it. In "a":[[1],[2]] the inner brackets find an array on top,
          // and the last one emits "a".
          if (object->has_key() && open_arrays_ <= 1) emit(*object, line_);
          object->finish_key();
        }
        if (open_arrays_ > 0) --open_arrays_;
        break;
      case '}':
        // The last member has no comma after it, so it is finished before its object is popped.
        // Then the key that holds the object ends on this line.
        if (Container* object = top_object()) {
          if (object->key_state == KeyState::ValueBegun && open_arrays_ == 0)
            emit(*object, object->value_line);
          object->finish_key();
        }
        if (!stack_.empty()) stack_.pop_back();
        if (Container* object = top_object(); object && object->after_colon) {
          if (object->has_key() && open_arrays_ == 0) emit(*object, line_);
          object->finish_key();
        }
        break;
      default:
        if (Container* object = top_object(); object && object->has_key() && object->after_colon) {
          object->key_state = KeyState::ValueBegun;
          object->value_line = line_;
        }
        break;
    }
  }

  void open_object() {
    Container object;
    object.is_object = true;
    // For {"scripts":{"build":"x"}} the inner object gets the path "scripts" and depth 1, so its
    // key is emitted as "scripts.build".
    if (Container* parent = top_object(); parent && parent->after_colon) {
      object.path = parent->path;
      object.path_depth = parent->path_depth;
      if (parent->has_key()) {
        if (object.path_depth > 0) object.path.push_back('.');
        object.path += parent->key;
        ++object.path_depth;
      }
    }
    stack_.push_back(std::move(object));
  }

  // From the opening quote to the next quote no backslash escapes, or to the
  // end of the text. Escapes stay as written, so the string is the text between
  // the quotes, and a key that is not ASCII keeps its UTF-8 text.
  void read_string() {
    uint32_t open_line = line_;
    size_t begin = ++pos_;
    for (; pos_ < text_.size(); ++pos_) {
      char c = text_[pos_];
      if (c == '"') break;
      // Skipping the escaped character keeps \" from ending the string. Assigning it to c still
      // counts a raw line break after a backslash.
      if (c == '\\' && pos_ + 1 < text_.size()) c = text_[++pos_];
      if (c == '\n') ++line_;
    }
    std::string_view value = text_.substr(begin, pos_ - begin);
    Container* object = top_object();
    if (!object) return;
    // Before the colon a string is a key, placed on the line where it opens; after it, a value,
    // whose line is the one where it closes.
    if (!object->after_colon) {
      object->key = value;
      object->key_line = open_line;
      object->key_state = KeyState::Read;
    } else if (object->has_key()) {
      object->key_state = KeyState::ValueBegun;
      object->value_line = line_;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  size_t open_arrays_ = 0;
  std::vector<Container> stack_;
  std::vector<MarkdownSection> sections_;
};

}  // namespace

std::vector<MarkdownSection> package_json_sections(std::string_view text) {
  return Scanner(text).run();
}

}  // namespace brackwell
