#include "core/support/attached_lines.h"

#include <optional>

#include "core/support/text.h"

namespace brackwell {
namespace {

bool at(std::string_view line, size_t k, std::string_view token) {
  return line.substr(k, token.size()) == token;
}

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

size_t utf8_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

// Reads on through a block comment from column k, its depth given (Rust
// nests them); the column after its close, or npos when the line ends first.
size_t skip_block_comment(std::string_view line, size_t k, int& depth, AttachedDialect dialect) {
  while (k < line.size()) {
    if (at(line, k, "*/")) {
      k += 2;
      if (--depth == 0) return k;
    } else if (dialect == AttachedDialect::Rust && at(line, k, "/*")) {
      k += 2;
      ++depth;
    } else {
      ++k;
    }
  }
  return std::string_view::npos;
}

// Where a Rust raw string opened at k ("r", "br" or "cr", hashes, a quote)
// begins its text, with its hash count; nothing when none opens there.
std::optional<std::pair<size_t, size_t>> raw_string_open(std::string_view line, size_t k) {
  if (k > 0 && is_identifier_byte(line[k - 1])) return std::nullopt;
  size_t i = k;
  if (i < line.size() && (line[i] == 'b' || line[i] == 'c')) ++i;
  if (i >= line.size() || line[i] != 'r') return std::nullopt;
  ++i;
  size_t hashes = 0;
  while (i < line.size() && line[i] == '#') ++i, ++hashes;
  if (i >= line.size() || line[i] != '"') return std::nullopt;
  return std::pair{i + 1, hashes};
}

// The column after a Rust char literal opened at k, or k + 1 for the quote
// of a lifetime or label.
size_t skip_rust_quote(std::string_view line, size_t k) {
  if (k + 1 < line.size() && line[k + 1] == '\\') {
    size_t close = line.find('\'', k + 3);
    return close == std::string_view::npos ? k + 1 : close + 1;
  }
  if (k + 1 >= line.size()) return k + 1;
  const size_t after = k + 1 + utf8_length(line[k + 1]);
  return after < line.size() && line[after] == '\'' ? after + 1 : k + 1;
}

struct Run {
  size_t last = 0;  // 0-based; the walk goes on at last + 1
  bool attached = false;
};

// The attributes and decorators that begin on line `first`, read on over
// as many lines as their brackets stay open. Attached when they close at
// the end of a line with nothing but comments after them; a blank line
// while a bracket is open, outside a literal, gives the run up there.
class AttributeRun {
 public:
  explicit AttributeRun(AttachedDialect dialect) : dialect_(dialect) {}

  Run read(std::span<const std::string_view> lines, size_t first) {
    for (size_t i = first; i < lines.size(); ++i) {
      if (i > first && in_ == In::Code && depth_ > 0 && is_blank(lines[i])) return {i - 1, false};
      if (!read_line(lines[i])) return {i, false};
      if (depth_ == 0 && in_ == In::Code) return {i, true};
    }
    return {lines.size() - 1, false};
  }

 private:
  enum class In { Code, Comment, Double, Single, Template, Raw };

  // False when code follows a closed attribute on the line.
  bool read_line(std::string_view line) {
    size_t k = 0;
    while (k < line.size()) {
      switch (in_) {
        case In::Comment:
          k = skip_block_comment(line, k, comment_depth_, dialect_);
          if (k == std::string_view::npos) return true;
          in_ = In::Code;
          continue;
        case In::Double:
        case In::Single:
        case In::Template:
          k = skip_quoted(line, k);
          continue;
        case In::Raw:
          k = skip_raw(line, k);
          continue;
        case In::Code:
          break;
      }
      if (at(line, k, "//")) break;
      if (at(line, k, "/*")) {
        in_ = In::Comment;
        comment_depth_ = 1;
        k += 2;
        continue;
      }
      if (depth_ == 0) {
        if (!read_attribute_head(line, k)) return false;
        continue;
      }
      k = read_inside(line, k);
    }
    // A script string that is not continued with a backslash ends with its line.
    if ((in_ == In::Single || in_ == In::Double) && dialect_ == AttachedDialect::Script &&
        !escaped_newline_)
      in_ = In::Code;
    escaped_newline_ = false;
    return true;
  }

  // Between attributes: white space, "#[" or "@name" (and its "(").
  bool read_attribute_head(std::string_view line, size_t& k) {
    const char c = line[k];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++k;
    } else if (at(line, k, "#[")) {
      depth_ = 1;
      k += 2;
    } else if (c == '@') {
      ++k;
      while (k < line.size() && (is_identifier_byte(line[k]) || line[k] == '.')) ++k;
      if (k < line.size() && line[k] == '(') {
        depth_ = 1;
        ++k;
      }
    } else {
      return false;
    }
    return true;
  }

  size_t read_inside(std::string_view line, size_t k) {
    const char c = line[k];
    if (c == '"') {
      in_ = In::Double;
      return k + 1;
    }
    if (c == '\'') {
      if (dialect_ == AttachedDialect::Rust) return skip_rust_quote(line, k);
      in_ = In::Single;
      return k + 1;
    }
    if (c == '`' && dialect_ == AttachedDialect::Script) {
      in_ = In::Template;
      return k + 1;
    }
    if (dialect_ == AttachedDialect::Rust && (c == 'r' || c == 'b' || c == 'c')) {
      if (auto raw = raw_string_open(line, k)) {
        in_ = In::Raw;
        raw_hashes_ = raw->second;
        return raw->first;
      }
    }
    if (c == '[' || c == '(') ++depth_;
    if (c == ']' || c == ')') --depth_;
    return k + 1;
  }

  size_t skip_quoted(std::string_view line, size_t k) {
    const char quote = in_ == In::Double ? '"' : in_ == In::Single ? '\'' : '`';
    const char c = line[k];
    if (c == '\\') {
      if (k + 1 == line.size()) escaped_newline_ = true;
      return k + 2;
    }
    if (c == quote) in_ = In::Code;
    return k + 1;
  }

  size_t skip_raw(std::string_view line, size_t k) {
    if (line[k] != '"') return k + 1;
    size_t hashes = 0;
    while (hashes < raw_hashes_ && k + 1 + hashes < line.size() && line[k + 1 + hashes] == '#')
      ++hashes;
    if (hashes < raw_hashes_) return k + 1;
    in_ = In::Code;
    return k + 1 + hashes;
  }

  AttachedDialect dialect_;
  In in_ = In::Code;
  int64_t depth_ = 0;
  int comment_depth_ = 0;
  size_t raw_hashes_ = 0;
  bool escaped_newline_ = false;
};

// A block comment that begins line `first`: attached when it closes with
// nothing after it on its last line; a comment left open runs to the end.
Run read_block_comment(std::span<const std::string_view> lines, size_t first, size_t column,
                       AttachedDialect dialect) {
  int depth = 1;
  for (size_t i = first; i < lines.size(); ++i) {
    size_t after = skip_block_comment(lines[i], i == first ? column : 0, depth, dialect);
    if (after != std::string_view::npos) return {i, is_blank(lines[i].substr(after))};
  }
  return {lines.size() - 1, false};
}

}  // namespace

AttachedDialect attached_dialect_for(std::string_view path) {
  return path.ends_with(".rs") ? AttachedDialect::Rust : AttachedDialect::Script;
}

AttachedLineTable::AttachedLineTable(std::span<const std::string_view> lines,
                                     AttachedDialect dialect) {
  const size_t count = lines.size();
  // For the last line of an attachable piece (1-based), its first line; 0
  // for any other line.
  std::vector<uint64_t> piece_first(count + 1, 0);
  std::vector<bool> piece_documents(count + 1, false);
  for (size_t i = 0; i < count;) {
    const std::string_view text = trim_white_space_start(lines[i]);
    const size_t column = lines[i].size() - text.size();
    Run run{i, false};
    bool documents = false;
    if (text.starts_with("///")) {
      run.attached = documents = true;
    } else if (text.starts_with("/*")) {
      run = read_block_comment(lines, i, column + 2, dialect);
      documents = text.starts_with("/**") && !text.starts_with("/**/");
      // An inner doc comment is its module's.
      if (text.starts_with("/*!")) run.attached = false;
    } else if (text.starts_with("#[") || text.starts_with("@")) {
      run = AttributeRun(dialect).read(lines, i);
    }
    if (run.attached) {
      piece_first[run.last + 1] = i + 1;
      piece_documents[run.last + 1] = documents;
    }
    i = run.last + 1;
  }

  first_.assign(count + 2, 0);
  documentation_first_.assign(count + 2, 0);
  documentation_last_.assign(count + 2, 0);
  for (uint64_t start = 1; start <= count + 1; ++start) {
    const uint64_t above = start - 1;
    const uint64_t top = above >= 1 ? piece_first[above] : 0;
    if (top == 0) {
      first_[start] = start;
      continue;
    }
    // The piece directly above, then whatever is attached to its first line.
    first_[start] = first_[top];
    const bool documents = piece_documents[above];
    documentation_first_[start] = documentation_first_[top] ? documentation_first_[top]
                                  : documents                ? top
                                                             : 0;
    documentation_last_[start] = documents ? above : documentation_last_[top];
  }
}

AttachedLines AttachedLineTable::find(uint64_t start) const {
  if (start == 0 || start >= first_.size()) return {.first = start};
  return {.documentation_first = documentation_first_[start],
          .documentation_last = documentation_last_[start],
          .first = first_[start]};
}

AttachedLines find_attached_lines(std::span<const std::string_view> lines, uint64_t start,
                                  AttachedDialect dialect) {
  return AttachedLineTable(lines, dialect).find(start);
}

}  // namespace brackwell
