/*
 * Builds what the report says of a single package: its page, its traceability matrix, and the same
 * matrix as CSV. The two pages append to one string between append_page_start and append_page_end,
 * and share the coverage figures and the list of unresolved claims. The HTML matrix has one column
 * per spec and gathers a file's claims into cells, while the CSV writes a row per claim. Nothing
 * is kept between calls: all output follows from the Site and PackageView passed in.
 */
#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "core/index/path_owners.h"
#include "core/records/enums.h"
#include "report/html_blocks.h"
#include "report/html_page.h"
#include "report/html_site.h"
#include "report/html_text.h"

namespace brackwell::report {
using std::string_view_literals::operator""sv;
namespace {

// These words appear both in the HTML tags and in the CSV's coverage column, so changing one
// changes what readers of the CSV see. The switch has no default, which lets a compiler warn when
// an enumerator is added; the last return covers a value outside the enumeration.
std::string_view coverage_word(FileView::Coverage coverage) {
  switch (coverage) {
    case FileView::Coverage::Claimed:
      return "claimed";
    case FileView::Coverage::FloorOnly:
      return "floor-only";
    case FileView::Coverage::Unclaimed:
      return "unclaimed";
    case FileView::Coverage::Unknown:
      return "not counted";
  }
  return "not counted";
}

// Unknown gets no tone, since a file that was not counted is neither good nor bad. Unclaimed is
// what falls through to "bad".
void append_coverage_tag(std::string& out, FileView::Coverage coverage) {
  std::string_view tone = coverage == FileView::Coverage::Claimed     ? "good"
                          : coverage == FileView::Coverage::Unknown   ? ""
                          : coverage == FileView::Coverage::FloorOnly ? "warn"
                                                                      : "bad";
  append_tag(out, coverage_word(coverage), tone);
}

// The letters must match the legend in matrix_page, stay distinct, and leave S free for symbol
// rows. The matrix also searches a cell for a letter to avoid repeats, so each has to be a single
// character.
std::string_view owner_letter(OwnerKind kind) {
  switch (kind) {
    case OwnerKind::Unit:
      return "U";
    case OwnerKind::Floor:
      return "F";
    case OwnerKind::Header:
      return "H";
    case OwnerKind::Inherited:
      return "I";
  }
  return "U";
}

// Used by both HTML pages. The result is finished markup, so the floor spec's id is escaped here
// and callers append the string as it is.
std::string figures(const PackageView& package) {
  if (!package.coverage)
    return "<p class=\"muted\">No coverage figures: the committed index is not fresh.</p>";
  const PackageCoverage& c = *package.coverage;
  return fmt::format(
      "<p>{} of {} source files specifically claimed; {} floor-only, {} unclaimed{}.</p>",
      c.claimed_files, c.source_files, c.floor_only, c.unclaimed,
      c.floor_spec ? ", floor spec " + html_text(*c.floor_spec) : "");
}

std::string unresolved_list(const PackageView& package) {
  if (package.unresolved.empty()) return "";
  std::string out = "<h2 id=\"r:unresolved\">Unresolved claims</h2><ul>";
  for (const std::string& line : package.unresolved)
    out += "<li>" + tag("unresolved", "bad") + " " + html_text(line) + "</li>";
  return out + "</ul>";
}

// The specs a matrix has a column for: every owner of a file and every
// spec whose unit lies in one, bytewise.
std::vector<std::string> matrix_specs(const PackageView& package) {
  // The set removes repeats and sorts, so a spec that owns three files and has a unit in a fourth
  // still gets one column, in the same place on every run.
  std::set<std::string> specs;
  for (const FileView& file : package.files)
    for (const OwnerClaim& owner : file.owners) specs.insert(owner.spec_id);
  for (const SymbolClaim& symbol : package.symbols) specs.insert(symbol.spec_id);
  return {specs.begin(), specs.end()};
}

// A lookup table filled at compile time with the four characters that force a CSV field into
// quotes: comma, double quote, line feed and carriage return.
constexpr std::array<bool, 256> kCsvSpecial = [] {
  std::array<bool, 256> special{};
  for (unsigned char c : {',', '"', '\n', '\r'}) special[c] = true;
  return special;
}();

// The cast matters where char is signed: a UTF-8 byte above 127 would otherwise become a negative
// index.
bool needs_csv_quotes(std::string_view text) {
  for (char c : text)
    if (kCsvSpecial[static_cast<unsigned char>(c)]) return true;
  return false;
}

// Doubles each quote by copying up to and including it and then adding another: a"b becomes a""b.
// Text without quotes is appended in one step. The enclosing quotes are the caller's work, because
// a field may be made of two pieces.
void append_csv_quoted(std::string& out, std::string_view text) {
  for (size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    out.append(text.substr(0, quote + 1));
    out += '"';
    text.remove_prefix(quote + 1);
  }
  out.append(text);
}

// One field of a row, `prefix` and ": " before `text` when it is not empty.
void append_csv_field(std::string& out, std::string_view prefix, std::string_view text) {
  const std::string_view joiner = prefix.empty() ? "" : ": ";
  // The first character of the field as a whole: the prefix's if there is one, otherwise the
  // text's. The null character stands for an empty field and matches none of the tests below.
  const char first = !prefix.empty() ? prefix.front() : !text.empty() ? text.front() : '\0';
  // Both parts are examined before anything is written, as one pair of quotes encloses them
  // together. The joiner needs no test, since it holds none of the special characters.
  const bool quoted = needs_csv_quotes(prefix) || needs_csv_quotes(text);
  // The opening quote goes before the apostrophe, so the apostrophe becomes part of the field's
  // content: =A1,2 is written as "'=A1,2". In the other order the field would not begin with its
  // quote, and its comma would split it.
  if (quoted) out += '"';
  // A spreadsheet would take a leading = + - @ for a formula.
  if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
      first == '\r')
    out += '\'';
  if (quoted) {
    append_csv_quoted(out, prefix);
    out += joiner;
    append_csv_quoted(out, text);
    out += '"';
  } else {
    out += prefix;
    out += joiner;
    out += text;
  }
}

void append_csv_field(std::string& out, std::string_view text) { append_csv_field(out, "", text); }

}  // namespace

std::string package_page(const Site& site, const PackageView& package) {
  const PackageRecord& p = package.record;
  std::string out;
  // Only an estimate to spare reallocations; a longer page still grows the string as needed.
  out.reserve(4096 + package.files.size() * 512);
  append_page_start(out, {1, "Package " + p.name, "packages"}, site.model.freshness);
  out += "<h1>Package "sv;
  append_html_text(out, p.name);
  out += "</h1><dl class=\"facts\"><dt>Path</dt><dd class=\"mono\">"sv;
  append_html_text(out, p.path.empty() ? "." : p.path);
  out += "</dd><dt>Kind</dt><dd>"sv;
  append_html_text(out, name_of(p.kind));
  out += "</dd>"sv;
  if (p.version) {
    out += "<dt>Version</dt><dd>"sv;
    append_html_text(out, *p.version);
    out += "</dd>"sv;
  }
  if (p.spec_ref) {
    out += "<dt>Floor spec</dt><dd>"sv;
    site.append_spec_link(out, 1, *p.spec_ref);
    out += "</dd>"sv;
  }
  out += "</dl>"sv;
  out += figures(package);
  // This page lies one directory below the report's root, hence the "../" here and the depth of 1
  // given to the link functions.
  out += "<p><a href=\"../matrix/"sv;
  out += package.slug;
  out += ".html\">Traceability matrix</a> · <a href=\"../matrix/"sv;
  out += package.slug;
  out += ".csv\">CSV</a></p><h2 id=\"r:files\">Files and their owners</h2>"sv;
  if (package.files.empty()) {
    out += "<p class=\"muted\">No governed source file.</p>"sv;
  } else {
    out += "<div class=\"scroll\">"sv;
    out += table_head({"File", "Coverage", "Owners (what `index owner` answers)"});
    for (const FileView& file : package.files) {
      out += "<tr><td class=\"mono\">"sv;
      site.append_source_link(out, 1, file.path);
      out += "</td><td>"sv;
      append_coverage_tag(out, file.coverage);
      out += "</td><td>"sv;
      // One line per claim, so a spec that owns the file through two claims is listed twice, each
      // time with its kind and claim. The matrix merges these into one cell.
      for (const OwnerClaim& owner : file.owners) {
        out += "<div>"sv;
        site.append_spec_link(out, 1, owner.spec_id);
        out += ' ';
        append_tag(out, owner_kind_name(owner.kind));
        out += " <span class=\"mono\">"sv;
        append_html_text(out, owner.claim);
        out += "</span></div>"sv;
      }
      if (file.owners.empty()) out += "<span class=\"muted\">no spec owns it</span>";
      out += "</td></tr>"sv;
    }
    out += "</tbody></table></div>"sv;
  }
  out += unresolved_list(package);
  append_page_end(out);
  return out;
}

std::string matrix_page(const Site& site, const PackageView& package) {
  const PackageRecord& p = package.record;
  // The header, the file rows and the symbol rows all walk this one vector, which is what keeps
  // the cells under their columns.
  const std::vector<std::string> specs = matrix_specs(package);
  std::string out;
  // Estimates a fixed part plus a share per row and column: 10 files, 5 symbols and 4 specs give
  // 4096 + 15 * (160 + 96) = 7936 bytes.
  out.reserve(4096 + (package.files.size() + package.symbols.size()) * (160 + 24 * specs.size()));
  append_page_start(out, {1, "Traceability matrix: " + p.name, "packages"}, site.model.freshness);
  out += "<h1>Traceability matrix: "sv;
  append_html_text(out, p.name);
  out += "</h1>"sv;
  out += figures(package);
  out +=
      "<p class=\"muted\">U owning unit, F package floor, H comment header, I inherited, "
      "S a claimed symbol or section there. <a href=\"";
  // The matrix page and its CSV sit in the same directory, so the slug alone makes the link.
  append_html_text(out, package.slug);
  out += ".csv\">The same as CSV</a>.</p>"sv;
  // Both lists must be empty: a package with claimed units but no governed file still gets its
  // table.
  if (package.files.empty() && package.symbols.empty()) {
    out += "<p class=\"muted\">No governed source file and no claimed unit.</p>"sv;
  } else {
    out +=
        "<div class=\"scroll\"><table class=\"matrix\"><thead><tr><th "
        "scope=\"col\">File or unit</th><th scope=\"col\">Coverage</th>";
    for (const std::string& spec : specs) {
      out += "<th scope=\"col\" class=\"spec\">"sv;
      site.append_spec_link(out, 1, spec);
      out += "</th>"sv;
    }
    out += "</tr></thead><tbody>"sv;
    // Groups the symbols by file, keeping their order within each. Keys and pointers refer into
    // the package, which outlives the map and is not changed here.
    std::map<std::string_view, std::vector<const SymbolClaim*>> symbols_in;
    for (const SymbolClaim& symbol : package.symbols)
      symbols_in[symbol.location.file].push_back(&symbol);
    // Remembers the files that had a row of their own. Once those are done, symbol groups whose
    // file is not in this set are written in path order, so no claim is lost and none appears
    // twice.
    std::unordered_set<std::string_view> listed;
    auto symbol_rows = [&](std::string_view file) {
      auto found = symbols_in.find(file);
      if (found == symbols_in.end()) return;
      for (const SymbolClaim* symbol : found->second) {
        // Both ends are set together or not at all, so the test of first below is enough before
        // last is read.
        std::optional<uint64_t> first, last;
        if (symbol->location.span) {
          first = symbol->location.span->start_line;
          last = symbol->location.span->end_line;
        }
        out += "<tr><td class=\"mono\">&nbsp;&nbsp;"sv;
        site.append_source_link(out, 1, file, first, last);
        out += ' ';
        append_html_text(out, symbol->key);
        if (first) {
          out += " <span class=\"muted\">"sv;
          append_html_text(out, fmt::format("lines {}–{}", *first, *last));
          out += "</span>"sv;
        }
        // The coverage cell stays empty because coverage is held per file. The cell itself is
        // needed to keep the columns aligned.
        out += "</td><td></td>"sv;
        // Exactly one column matches, since matrix_specs includes every symbol's spec and holds no
        // repeats.
        for (const std::string& spec : specs) {
          if (spec != symbol->spec_id) {
            out += "<td class=\"mark\"></td>"sv;
            continue;
          }
          out += "<td class=\"mark\"><abbr title=\""sv;
          append_html_text(out, symbol->relation);
          out += "\">S</abbr></td>"sv;
        }
        out += "</tr>"sv;
      }
    };
    for (const FileView& file : package.files) {
      listed.insert(file.path);
      out += "<tr><td class=\"mono\">"sv;
      site.append_source_link(out, 1, file.path);
      out += "</td><td>"sv;
      append_coverage_tag(out, file.coverage);
      out += "</td>"sv;
      for (const std::string& spec : specs) {
        // Most cells are empty: written whole.
        if (std::none_of(file.owners.begin(), file.owners.end(),
                         [&](const OwnerClaim& owner) { return owner.spec_id == spec; })) {
          out += "<td class=\"mark\"></td>"sv;
          continue;
        }
        // The letters are plain: nothing in them to escape.
        out += "<td class=\"mark\">"sv;
        // Marks where this cell's letters begin, so the search for a repeat does not look at
        // earlier markup. If one spec owns the file as unit, unit and floor, the cell reads "UF".
        const size_t marks = out.size();
        for (const OwnerClaim& owner : file.owners) {
          const std::string_view letter = owner_letter(owner.kind);
          if (owner.spec_id == spec &&
              std::string_view(out).substr(marks).find(letter) == std::string_view::npos)
            out += letter;
        }
        out += "</td>"sv;
      }
      out += "</tr>"sv;
      // Written directly after the file's row, so its symbols stand indented beneath it.
      symbol_rows(file.path);
    }
    // Units that lie in the package but in no file it governs.
    for (const auto& [file, claims] : symbols_in)
      if (!listed.contains(file)) symbol_rows(file);
    out += "</tbody></table></div>"sv;
  }
  out += unresolved_list(package);
  append_page_end(out);
  return out;
}

// Each row has the header's eight fields and ends in CRLF, the last one included. Claims are not
// merged here: a file with two owner claims gives two rows.
std::string matrix_csv(const PackageView& package) {
  std::string out = "package,path,unit,first_line,last_line,spec,claim,coverage\r\n";
  out.reserve(64 + (package.files.size() * 2 + package.symbols.size()) * 120);
  // Every row begins with the package's name.
  std::string name_field;
  // Escaped once and reused, with its comma, for every row.
  append_csv_field(name_field, package.record.name);
  name_field += ',';
  auto row = [&](std::string_view path, std::string_view unit, std::optional<uint64_t> first,
                 std::optional<uint64_t> last, std::string_view spec, std::string_view claim_kind,
                 std::string_view claim, std::string_view coverage) {
    out += name_field;
    append_csv_field(out, path);
    out += ',';
    append_csv_field(out, unit);
    out += ',';
    // A missing line number leaves the field empty instead of writing 0, which could be taken for
    // a position.
    if (first) fmt::format_to(std::back_inserter(out), "{}", *first);
    out += ',';
    if (last) fmt::format_to(std::back_inserter(out), "{}", *last);
    out += ',';
    append_csv_field(out, spec);
    out += ',';
    // Kind and claim share one column, joined as "kind: claim"; with an empty kind only the claim
    // is written.
    append_csv_field(out, claim_kind, claim);
    out += ',';
    append_csv_field(out, coverage);
    out += "\r\n"sv;
  };
  for (const FileView& file : package.files) {
    // A file without owners still gets one row, with spec and claim empty, so that its coverage is
    // in the CSV.
    if (file.owners.empty())
      row(file.path, "", std::nullopt, std::nullopt, "", "", "", coverage_word(file.coverage));
    for (const OwnerClaim& owner : file.owners)
      row(file.path, "", std::nullopt, std::nullopt, owner.spec_id, owner_kind_name(owner.kind),
          owner.claim, coverage_word(file.coverage));
  }
  // Symbol rows leave coverage empty, so a count of coverage words is not raised by units. The
  // relation goes in without a kind before it.
  for (const SymbolClaim& symbol : package.symbols) {
    std::optional<uint64_t> first, last;
    if (symbol.location.span) {
      first = symbol.location.span->start_line;
      last = symbol.location.span->end_line;
    }
    row(symbol.location.file, symbol.key, first, last, symbol.spec_id, "", symbol.relation, "");
  }
  // Unresolved claims have no file or spec to name, so only the package and claim fields are
  // filled: name,,,,,,unresolved: text, and an empty coverage at the end.
  for (const std::string& line : package.unresolved)
    row("", "", std::nullopt, std::nullopt, "", "unresolved", line, "");
  return out;
}

}  // namespace brackwell::report
