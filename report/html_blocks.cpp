/*
 * Builds HTML fragments, most of them appended to a caller's string, with JSON rendered by two
 * routes that must give the same markup. append_json_html walks a finished tree, while JsonMarkup
 * writes from a stream of events and keeps a stack of open containers to know which tags are due.
 * Those events come either from read_json_events parsing a text or from a JsonTextWriter driven by
 * a callback. Both streaming entry points cut the output back to its former length on failure. The
 * remaining functions make tags, table heads and table cells.
 */
#include "report/html_blocks.h"

#include <fmt/format.h>

#include "core/records/enums.h"
#include "core/support/json_reader.h"
#include "report/html_text.h"

namespace brackwell::report {
using std::string_view_literals::operator""sv;

std::string tag(std::string_view text, std::string_view tone) {
  std::string out;
  append_tag(out, text, tone);
  return out;
}

// The text is escaped but the tone goes into the class attribute as it is, so it must be a plain
// class name; an empty one leaves just "tag".
void append_tag(std::string& out, std::string_view text, std::string_view tone) {
  out += "<span class=\"tag"sv;
  if (!tone.empty()) {
    out += ' ';
    out += tone;
  }
  out += "\">"sv;
  append_html_text(out, text);
  out += "</span>"sv;
}

// Recurses once per nesting level. JsonMarkup repeats these tags and the words for empty
// containers, so a change to the markup belongs in both.
void append_json_html(const Json& value, std::string& out) {
  if (value.is_object()) {
    if (value.empty()) {
      out += "<span class=\"muted\">(empty)</span>"sv;
      return;
    }
    out += "<dl class=\"facts\">"sv;
    for (const auto& [key, member] : value.items()) {
      out += "<dt>"sv;
      append_html_text(out, key);
      out += "</dt><dd>"sv;
      append_json_html(member, out);
      out += "</dd>"sv;
    }
    out += "</dl>"sv;
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "<span class=\"muted\">(none)</span>"sv;
      return;
    }
    out += "<ul>"sv;
    for (const Json& item : value) {
      out += "<li>"sv;
      append_json_html(item, out);
      out += "</li>"sv;
    }
    out += "</ul>"sv;
  } else if (value.is_string()) {
    append_html_text(out, value.get_ref<const std::string&>());
  } else if (value.is_null()) {
    out += "<span class=\"muted\">null</span>"sv;
  } else {
    // Numbers and booleans land here, printed as the tree dumps them.
    out += "<span class=\"mono\">" + html_text(value.dump()) + "</span>";
  }
}

namespace {

// One value of the text handed to `events` as a writer hands its values: a
// float as the tree prints it, whatever form the text gave.
ReadStatus read_json_events(JsonParser& parser, std::string& scratch, JsonEvents& events) {
  // Only peeked: each case eats the character itself, and a number's first character must still be
  // there for parse_number.
  const int c = parser.peek_ws();
  switch (c) {
    case '"':
      parser.eat();
      // One scratch buffer serves every nesting level, so its text is handed to events before
      // anything else is parsed into it.
      if (auto s = parser.parse_string(scratch); !s) return s;
      events.text(scratch);
      return {};
    case 'n':
      parser.eat();
      // The first letter is already eaten, so only the rest of the word is matched.
      if (auto s = parser.parse_ident("ull"); !s) return s;
      events.null();
      return {};
    case 't':
    case 'f':
      parser.eat();
      if (auto s = parser.parse_ident(c == 't' ? "rue" : "alse"); !s) return s;
      events.boolean(c == 't');
      return {};
    case '{': {
      // Paired with leave() below. An error returns without leaving, which does no harm as the
      // whole parse is then given up.
      if (auto s = parser.enter(); !s) return s;
      parser.eat();
      events.begin_object();
      bool first = true;
      for (;;) {
        bool has = false;
        if (auto s = parser.next_key(first, has); !s) return s;
        if (!has) break;
        // Eats the key's opening quote, as parse_string starts after it.
        parser.eat();
        if (auto s = parser.parse_string(scratch); !s) return s;
        if (auto s = parser.parse_colon(); !s) return s;
        // Sent before the value is read, since a nested string would overwrite scratch.
        events.key(scratch);
        if (auto s = read_json_events(parser, scratch, events); !s) return s;
      }
      if (auto s = parser.end_map(); !s) return s;
      parser.leave();
      events.end_object();
      return {};
    }
    case '[': {
      if (auto s = parser.enter(); !s) return s;
      parser.eat();
      events.begin_array();
      bool first = true;
      for (;;) {
        bool has = false;
        if (auto s = parser.next_element(first, has); !s) return s;
        if (!has) break;
        if (auto s = read_json_events(parser, scratch, events); !s) return s;
      }
      if (auto s = parser.end_seq(); !s) return s;
      parser.leave();
      events.end_array();
      return {};
    }
    default:
      break;
  }
  // The number reader takes a first character that can start one: an end
  // of text or any other byte is no value.
  if (c != '-' && (c < '0' || c > '9')) return parser.peek_error(kJsonExpectedValue);
  JsonNumber number;
  if (auto s = parser.parse_number(number); !s) return s;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      events.unsigned_integer(number.u);
      break;
    case JsonNumber::Kind::Signed:
      events.integer(number.i);
      break;
    case JsonNumber::Kind::Float:
      // Parsed and printed again, so 1.50 and 15e-1 come out as the same text.
      events.other_number(Json(number.f).dump());
      break;
  }
  return {};
}

// The markup append_json_html makes of a tree, made from the values as a
// writer or a text gives them.
class JsonMarkup final : public JsonEvents {
 public:
  explicit JsonMarkup(std::string& out) : out_(out) {}
  bool failed() const { return failed_; }

  // The values of a JSON text, the whole of it.
  bool read(std::string_view json) {
    // Saved and restored because other_number calls read in the middle of a writer's values; later
    // floats from that writer must again take the writer's path.
    const bool was = reading_;
    reading_ = true;
    JsonParser parser(json);
    std::string scratch;
    const bool read = read_json_events(parser, scratch, *this) && parser.finish();
    reading_ = was;
    return read;
  }

  // Writes no opening tag yet. The first key writes it, so an object that ends without one can
  // become the muted "(empty)" instead.
  void begin_object() override {
    before_value();
    open_.push_back({true, false});
  }
  void end_object() override { close("</dl>", "<span class=\"muted\">(empty)</span>"); }
  void begin_array() override {
    before_value();
    open_.push_back({false, false});
  }
  void end_array() override { close("</ul>", "<span class=\"muted\">(none)</span>"); }
  void key(std::string_view name) override {
    // A key with no container open fails the markup, as does an end without a beginning in
    // close().
    if (open_.empty()) return fail();
    out_ += open_.back().any ? "<dt>" : "<dl class=\"facts\"><dt>";
    open_.back().any = true;
    append_html_text(out_, name);
    out_ += "</dt><dd>";
  }
  void text(std::string_view value) override {
    before_value();
    append_html_text(out_, value);
    after_value();
  }
  void boolean(bool value) override {
    before_value();
    out_ += value ? "<span class=\"mono\">true</span>" : "<span class=\"mono\">false</span>";
    after_value();
  }
  void null() override {
    before_value();
    out_ += "<span class=\"muted\">null</span>";
    after_value();
  }
  void integer(int64_t value) override { number(fmt::format_int(value)); }
  void unsigned_integer(uint64_t value) override { number(fmt::format_int(value)); }
  // A float as the tree prints it. From a writer it is read as a text
  // would be, for what prints as null.
  void other_number(std::string_view printed) override {
    // A writer's float is parsed as a small JSON text. "null" then arrives at null() and gets the
    // muted markup, while "1.5" comes back here with reading_ set and is written below, which ends
    // the recursion.
    if (!reading_) {
      if (!read(printed)) fail();
      return;
    }
    before_value();
    out_ += "<span class=\"mono\">";
    append_html_text(out_, printed);
    out_ += "</span>";
    after_value();
  }

 private:
  // One entry per container not yet ended; any turns true once its opening tag and first member
  // are written.
  struct Open {
    bool object;
    bool any;
  };
  void fail() { failed_ = true; }
  void number(const fmt::format_int& digits) {
    before_value();
    out_ += "<span class=\"mono\">";
    out_.append(digits.data(), digits.size());
    out_ += "</span>";
    after_value();
  }
  // Opens a list item when the parent is an array. At the top level nothing is due, and in an
  // object key() has already opened the dd. For [1,2] the first value writes "<ul><li>" and the
  // second "<li>".
  void before_value() {
    if (open_.empty() || open_.back().object) return;
    out_ += open_.back().any ? "<li>" : "<ul><li>";
    open_.back().any = true;
  }
  void after_value() {
    if (!open_.empty()) out_ += open_.back().object ? "</dd>" : "</li>";
  }
  // The entry is popped before after_value(), so the closing dd or li is chosen by the parent that
  // holds this container.
  void close(std::string_view after_items, std::string_view when_none) {
    if (open_.empty()) return fail();
    const bool any = open_.back().any;
    open_.pop_back();
    out_ += any ? after_items : when_none;
    after_value();
  }

  std::string& out_;
  std::vector<Open> open_;
  bool reading_ = false;  // the values come from a text
  bool failed_ = false;
};

}  // namespace

bool append_written_json_html(const std::function<void(JsonTextWriter&)>& write,
                              std::string& out) {
  const size_t size = out.size();
  JsonMarkup markup(out);
  JsonTextWriter writer(markup);
  write(writer);
  if (!writer.error() && !markup.failed()) return true;
  // Drops the partial markup; what stood in out before the call is untouched.
  out.resize(size);
  return false;
}

bool append_json_text_html(std::string_view json, std::string& out) {
  const size_t size = out.size();
  JsonMarkup markup(out);
  if (markup.read(json) && !markup.failed()) return true;
  out.resize(size);
  return false;
}

// Each row fills the five columns of the head in order; a violation without a path keeps an empty
// cell so the later ones stay aligned.
std::string violations_table(const std::vector<Violation>& violations, std::string_view none) {
  if (violations.empty()) return "<p class=\"muted\">" + html_text(none) + "</p>";
  std::string out = table_head({"Code", "Severity", "Path", "Message", "Owners"});
  for (const Violation& v : violations) {
    std::string_view severity = name_of(v.severity);
    out += "<tr><td class=\"mono\">"sv;
    append_html_text(out, v.code);
    out += "</td><td>"sv;
    append_tag(out, severity, severity == "error" ? "bad" : "warn");
    out += "</td><td class=\"mono\">"sv;
    if (v.path) append_html_text(out, *v.path);
    out += "</td><td>"sv;
    append_html_text(out, v.message);
    out += "</td><td>"sv;
    for (size_t i = 0; i < v.owners.size(); ++i) {
      if (i) out += ", ";
      append_html_text(out, v.owners[i]);
    }
    out += "</td></tr>"sv;
  }
  return out + "</tbody></table>";
}

// Writes five cells without the row around them, so the caller opens and closes the tr and may add
// cells of its own.
void append_trace_cells(std::string& out, const TracedRelation& relation, std::string_view tone) {
  const TraceDeclaration& d = relation.declaration;
  out += "<td class=\"mono\">"sv;
  append_html_text(out, d.id);
  out += "</td><td class=\"mono\">"sv;
  append_html_text(out, d.obligation);
  out += "</td><td>"sv;
  append_html_text(out, name_of(d.relation));
  out += "</td><td class=\"mono\">"sv;
  append_html_text(out, relation.target_identity);
  out += "</td><td>"sv;
  append_tag(out, trace_state_name(relation.judgement.state), tone);
  if (relation.judgement.detail) {
    out += ' ';
    append_html_text(out, *relation.judgement.detail);
  }
  out += "</td>"sv;
}

// Leaves table and tbody open; the caller closes both after its rows, as violations_table does.
std::string table_head(const std::vector<std::string_view>& cells) {
  return "<table class=\"sortable\"><thead><tr>" + header_row(cells) + "</tr></thead><tbody>";
}

std::string header_row(const std::vector<std::string_view>& cells) {
  std::string out;
  for (std::string_view cell : cells) out += "<th scope=\"col\">" + html_text(cell) + "</th>";
  return out;
}

}  // namespace brackwell::report
