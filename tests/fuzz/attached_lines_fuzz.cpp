// The attached-lines walk and the couple gate's hunk-to-span judgement,
// each against a model that knows the answer because it wrote the file.
//
// The input drives a generator: symbols, each preceded by attributes,
// decorators, doc and plain comments whose literals are full of brackets,
// quotes and escapes, and separated by lines that attach to nothing. The
// walk must find exactly the generated pieces. The generator then edits the
// file (insertions, deletions, replacements at any place, top and bottom
// included), writes the `-U0` diff git would write for it, and the owners
// found through the diff reader must be every symbol the model touched,
// and, when no hunk both removes and adds lines, no other. The same edit
// read the other way round makes the generated file the old side: there a
// removal touches the removed lines and an insertion after old line k
// touches k and k + 1, and the old-side ranges must find exactly those
// symbols (a hunk that does both counts its removal). A raw input (first
// byte odd) is taken as a file as it is, for the walk's bounds.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/git/change_set.h"
#include "core/records/index_records.h"
#include "core/spec/lines.h"
#include "core/support/attached_lines.h"
#include "core/workspace/path_ownership.h"

namespace {

using namespace brackwell;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  unsigned next(unsigned bound) { return pos_ < size_ ? data_[pos_++] % bound : 0; }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

void check(bool ok) {
  if (!ok) std::abort();
}

struct Symbol {
  uint64_t first = 0, start = 0, end = 0, doc_first = 0, doc_last = 0;
};

class Generator {
 public:
  Generator(Bytes& bytes, AttachedDialect dialect) : in_(bytes), dialect_(dialect) {}

  std::vector<std::string> lines;
  std::vector<Symbol> symbols;

  void run() {
    while (!in_.empty() && lines.size() < 300 && symbols.size() < 40) block();
  }

 private:
  bool rust() const { return dialect_ == AttachedDialect::Rust; }

  // Text that may stand in a comment: no "*/", no "/*".
  std::string words() {
    static constexpr std::string_view kChars = "ab ()[]{}'\"`#@\\!<>,;=";
    std::string out;
    for (unsigned n = in_.next(8); n > 0; --n) out += kChars[in_.next(kChars.size())];
    return out;
  }

  // Literal text with no quote of its own kind left unescaped.
  std::string literal_body(char quote) {
    static constexpr std::string_view kChars = "a ()[]#@/*,'\"`";
    std::string out;
    for (unsigned n = in_.next(6); n > 0; --n) {
      char c = kChars[in_.next(kChars.size())];
      if (c == quote) out += '\\';
      out += c;
      if (in_.next(8) == 0) out += "\\\\";
    }
    return out;
  }

  std::string literal() {
    switch (in_.next(rust() ? 6 : 5)) {
      case 0:
        return "\"" + literal_body('"') + "\"";
      case 1:
        if (rust()) return "'" + std::string(1, "()[]\"x"[in_.next(6)]) + "'";
        return "'" + literal_body('\'') + "'";
      case 2:
        if (rust()) return "'\\''";
        return "`" + literal_body('`') + "`";
      case 3:
        if (rust()) {
          // A raw string: quotes and backslashes inside, never its closing.
          std::string body = literal_body('\0');
          for (char& c : body)
            if (c == '\\' || c == '#') c = 'x';
          return "r#\"" + body + "\"#";
        }
        return "x";
      case 4:
        return rust() ? "'a" : "(a, [b])";
      default:
        return "(a, [b])";
    }
  }

  std::string arguments() {
    std::string out;
    for (unsigned n = in_.next(4); n > 0; --n) out += (out.empty() ? "" : ", ") + literal();
    return out;
  }

  void push(std::string line) { lines.push_back(std::move(line)); }

  // Adds one piece above the symbol; true when it documents it.
  bool piece() {
    switch (in_.next(8)) {
      case 0:
        push("/// " + words());
        return true;
      case 1:
        push("/** " + words() + " */");
        return true;
      case 2:
        push("/**");
        push(" * " + words());
        if (!rust()) push(" @see " + words());
        push(" */");
        return true;
      case 3:
        push("  /**");
        push("   * " + words() + " */");
        return true;
      case 4:
        push("/* " + words() + " */");
        return false;
      case 5:
        push(rust() ? "#[a(" + arguments() + ")]" : "@A(" + arguments() + ")");
        return false;
      case 6:
        push(rust() ? "#[cfg(any(" : "@Component({");
        for (unsigned n = in_.next(3); n > 0; --n) push("    " + literal() + ", // )]");
        push(rust() ? "))] // [" : "})");
        return false;
      default:
        push(rust() ? "#[inline] #[b = " + literal() + "]" : "@sealed @a.b(" + arguments() + ")");
        return false;
    }
  }

  void block() {
    static constexpr std::string_view kSeparators[] = {"", "x;", "}", "let a = (1, [2]);",
                                                       "// plain", "  "};
    push(std::string(kSeparators[in_.next(std::size(kSeparators))]));
    Symbol symbol;
    for (unsigned n = in_.next(5); n > 0; --n) {
      const uint64_t top = lines.size() + 1;
      const bool documents = piece();
      if (!symbol.first) symbol.first = top;
      if (documents) {
        if (!symbol.doc_first) symbol.doc_first = top;
        symbol.doc_last = lines.size();
      }
    }
    symbol.start = lines.size() + 1;
    if (!symbol.first) symbol.first = symbol.start;
    if (in_.next(2)) {
      push(fmt::format("fn s{}() {{}}", symbols.size()));
    } else {
      push(fmt::format("pub fn s{}() {{", symbols.size()));
      push("    body();");
      push("}");
    }
    symbol.end = lines.size();
    symbols.push_back(symbol);
  }

  Bytes& in_;
  AttachedDialect dialect_;
};

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void check_bounds(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  for (AttachedDialect dialect : {AttachedDialect::Rust, AttachedDialect::Script}) {
    const AttachedLineTable table(lines, dialect);
    for (uint64_t start = 0; start <= lines.size() + 2; ++start) {
      AttachedLines found = table.find(start);
      check(found.first <= start);
      if (start == 0 || start > lines.size() + 1) check(found.first == start);
      check((found.documentation_first == 0) == (found.documentation_last == 0));
      if (found.documentation_first) {
        check(found.first <= found.documentation_first);
        check(found.documentation_first <= found.documentation_last);
        check(found.documentation_last < start);
      }
    }
  }
}

// The edit: before new line g + 1 (g from 0), removed[g] old lines; each
// new line kept or inserted.
struct Edit {
  std::vector<unsigned> removed;
  std::vector<bool> inserted;
};

// The `-U0` diff of the edit, hunks as git writes them.
std::string write_diff(const std::string& path, const Edit& edit, Bytes& in) {
  std::string diff = fmt::format("diff --git a/{0} b/{0}\n--- a/{0}\n+++ b/{0}\n", path);
  const size_t count = edit.inserted.size();
  uint64_t old_line = 0, new_line = 0;  // lines passed on each side
  auto side = [&](uint64_t start, uint64_t lines) {
    return lines == 1 && in.next(2) ? fmt::format("{}", start) : fmt::format("{},{}", start, lines);
  };
  for (size_t g = 0; g <= count;) {
    // A hunk is the removals before line g + 1 and the insertions from it on.
    uint64_t removed = 0, added = 0;
    size_t k = g;
    while (true) {
      removed += edit.removed[k];
      if (k < count && edit.inserted[k]) {
        ++added;
        ++k;
        continue;
      }
      break;
    }
    if (removed == 0 && added == 0) {
      if (g < count) ++old_line, ++new_line;
      ++g;
      continue;
    }
    const uint64_t old_start = removed ? old_line + 1 : old_line;
    const uint64_t new_start = added ? new_line + 1 : new_line;
    diff += fmt::format("@@ -{} +{} @@\n", side(old_start, removed), side(new_start, added));
    for (uint64_t i = 0; i < removed; ++i) diff += "-gone\n";
    for (uint64_t i = 0; i < added; ++i) diff += "+new\n";
    old_line += removed;
    new_line += added;
    // Line k + 1 is kept (or the file ended): it closes the hunk.
    if (k < count) ++old_line, ++new_line;
    g = k + 1;
  }
  return diff;
}

// The diff of the edit undone: each hunk's sides and lines swapped.
std::string reverse_diff(std::string_view diff) {
  std::string out;
  while (!diff.empty()) {
    const size_t end = diff.find('\n');
    std::string_view line = diff.substr(0, end);
    diff.remove_prefix(end == std::string_view::npos ? diff.size() : end + 1);
    if (line.starts_with("@@ -")) {
      const size_t plus = line.find(" +");
      const size_t close = line.find(" @@", plus);
      out += fmt::format("@@ -{} +{} @@\n", line.substr(plus + 2, close - plus - 2),
                         line.substr(4, plus - 4));
    } else if (line == "-gone") {
      out += "+gone\n";
    } else if (line == "+new") {
      out += "-new\n";
    } else {
      out += std::string(line) + "\n";
    }
  }
  return out;
}

// The generated file as the old side of the edit undone: the lines the
// edit inserted are removed from it, and before line g + 1 removed[g] lines
// are inserted.
void judge_old_side(const std::string& path, const std::vector<std::string_view>& views,
                    const CodebaseIndex& index, const std::vector<Symbol>& symbols,
                    const Edit& edit, const std::string& diff) {
  const size_t count = edit.inserted.size();
  std::set<std::string> removals, insertions;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Symbol& s = symbols[i];
    const std::string id = fmt::format("{:03}", i);
    for (uint64_t line = s.first; line <= s.end; ++line)
      if (edit.inserted[line - 1]) removals.insert(id);
    for (uint64_t g = s.first - 1; g <= s.end && g <= count; ++g)
      if (edit.removed[g] > 0) insertions.insert(id);
  }
  bool pure = true;
  for (size_t g = 0; g < count; ++g)
    if (edit.removed[g] && edit.inserted[g]) pure = false;
  for (size_t g = 1; g <= count; ++g)
    if (edit.removed[g] && edit.inserted[g - 1]) pure = false;

  std::vector<LineRange> ranges;
  for (const ChangedFile& file : parse_unified_diff_files(reverse_diff(diff)))
    ranges.insert(ranges.end(), file.old_lines.begin(), file.old_lines.end());
  std::set<std::string> touched = removals;
  touched.insert(insertions.begin(), insertions.end());
  if (ranges.empty()) {
    check(touched.empty());
    return;
  }
  const std::set<std::string> owners = find_owning_specs("specs", path, ranges, index, {}, views);
  for (const std::string& id : removals) check(owners.contains(id));
  for (const std::string& id : owners) check(touched.contains(id));
  if (pure) check(owners == touched);
}

void judge_hunks(const std::string& path, const std::vector<std::string>& lines,
                 const std::vector<Symbol>& symbols, Bytes& in) {
  Edit edit;
  edit.removed.assign(lines.size() + 1, 0);
  edit.inserted.assign(lines.size(), false);
  // Spent input edits nothing.
  for (unsigned& removed : edit.removed)
    if (in.next(6) == 5) removed = 1 + in.next(3);
  for (size_t i = 0; i < lines.size(); ++i) edit.inserted[i] = in.next(7) == 6;
  if (lines.empty()) return;

  const std::string text = join(lines);
  const std::vector<std::string_view> views = split_lines(text);
  CodebaseIndex index;
  std::set<std::string> touched;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Symbol& s = symbols[i];
    const std::string id = fmt::format("{:03}", i);
    index.traceability.mappings.push_back(
        {.spec_id = id,
         .resolved_units = {{.unit = UnitRef::of_file(path),
                             .ownership = true,
                             .locations = {{path, LineSpan{s.start, s.end}}}}}});
    bool hit = false;
    for (uint64_t line = s.first; line <= s.end; ++line) hit = hit || edit.inserted[line - 1];
    // Removed lines between new lines g and g + 1 touch a span that holds
    // both, or that now begins at g + 1.
    for (uint64_t g = s.first - 1; g < s.end; ++g) hit = hit || edit.removed[g] > 0;
    if (hit) touched.insert(id);
  }

  const std::string diff = write_diff(path, edit, in);
  judge_old_side(path, views, index, symbols, edit, diff);
  const ChangeSet changes = parse_unified_diff_files(diff);
  std::vector<LineRange> ranges;
  for (const ChangedFile& file : changes) ranges.insert(ranges.end(), file.lines.begin(), file.lines.end());
  if (ranges.empty()) {
    check(touched.empty());
    return;
  }
  const std::set<std::string> owners =
      find_owning_specs("specs", path, ranges, index, {}, views);
  for (const std::string& id : touched) check(owners.contains(id));

  // A hunk that both removes and adds lines cannot say where among its new
  // lines the removal was; only pure hunks must be exact.
  bool pure = true;
  for (size_t g = 0; g < lines.size(); ++g)
    if (edit.removed[g] && edit.inserted[g]) pure = false;
  for (size_t g = 1; g <= lines.size(); ++g)
    if (edit.removed[g] && edit.inserted[g - 1]) pure = false;
  if (pure) check(owners == touched);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    check_bounds(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
  }
  // The file from the first two thirds of the input, the edit from the rest.
  const size_t cut = 1 + (size - 1) * 2 / 3;
  Bytes in(data + 1, cut - 1), edits(data + cut, size - cut);
  const AttachedDialect dialect = data[0] & 2 ? AttachedDialect::Rust : AttachedDialect::Script;
  Generator generator(in, dialect);
  generator.run();
  const std::string text = join(generator.lines);
  const std::vector<std::string_view> lines = split_lines(text);
  const AttachedLineTable table(lines, dialect);
  for (const Symbol& s : generator.symbols) {
    const AttachedLines found = table.find(s.start);
    check(found.first == s.first);
    check(found.documentation_first == s.doc_first);
    check(found.documentation_last == s.doc_last);
  }
  judge_hunks(dialect == AttachedDialect::Rust ? "src/f.rs" : "src/f.ts", generator.lines,
              generator.symbols, edits);
  return 0;
}
