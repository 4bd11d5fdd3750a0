#include <map>
#include <set>

#include <fmt/format.h>

#include "core/index/path_owners.h"
#include "core/records/enums.h"
#include "report/html_blocks.h"
#include "report/html_page.h"
#include "report/html_site.h"
#include "report/html_text.h"

namespace brackwell::report {
namespace {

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

std::string coverage_tag(FileView::Coverage coverage) {
  std::string_view tone = coverage == FileView::Coverage::Claimed     ? "good"
                          : coverage == FileView::Coverage::Unknown   ? ""
                          : coverage == FileView::Coverage::FloorOnly ? "warn"
                                                                      : "bad";
  return tag(coverage_word(coverage), tone);
}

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
  std::set<std::string> specs;
  for (const FileView& file : package.files)
    for (const OwnerClaim& owner : file.owners) specs.insert(owner.spec_id);
  for (const SymbolClaim& symbol : package.symbols) specs.insert(symbol.spec_id);
  return {specs.begin(), specs.end()};
}

std::string csv_field(std::string_view text) {
  std::string field(text);
  // A spreadsheet would take a leading = + - @ for a formula.
  if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos)
    field.insert(field.begin(), '\'');
  if (field.find_first_of(",\"\n\r") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string package_page(const Site& site, const PackageView& package) {
  const PackageRecord& p = package.record;
  std::string main = "<h1>Package " + html_text(p.name) + "</h1><dl class=\"facts\">";
  main += "<dt>Path</dt><dd class=\"mono\">" + html_text(p.path.empty() ? "." : p.path) + "</dd>";
  main += "<dt>Kind</dt><dd>" + html_text(name_of(p.kind)) + "</dd>";
  if (p.version) main += "<dt>Version</dt><dd>" + html_text(*p.version) + "</dd>";
  if (p.spec_ref) main += "<dt>Floor spec</dt><dd>" + site.spec_link(1, *p.spec_ref) + "</dd>";
  main += "</dl>" + figures(package);
  main += "<p><a href=\"../matrix/" + package.slug +
          ".html\">Traceability matrix</a> · <a href=\"../matrix/" + package.slug +
          ".csv\">CSV</a></p>";
  main += "<h2 id=\"r:files\">Files and their owners</h2>";
  if (package.files.empty()) {
    main += "<p class=\"muted\">No governed source file.</p>";
  } else {
    main += "<div class=\"scroll\">" +
            table_head({"File", "Coverage", "Owners (what `index owner` answers)"});
    for (const FileView& file : package.files) {
      std::string owners;
      for (const OwnerClaim& owner : file.owners)
        owners += "<div>" + site.spec_link(1, owner.spec_id) + " " +
                  tag(owner_kind_name(owner.kind)) + " <span class=\"mono\">" +
                  html_text(owner.claim) + "</span></div>";
      if (owners.empty()) owners = "<span class=\"muted\">no spec owns it</span>";
      main += "<tr><td class=\"mono\">" + site.source_link(1, file.path) + "</td><td>" +
              coverage_tag(file.coverage) + "</td><td>" + owners + "</td></tr>";
    }
    main += "</tbody></table></div>";
  }
  main += unresolved_list(package);
  return render_page({1, "Package " + p.name, "packages"}, site.model.freshness, main);
}

std::string matrix_page(const Site& site, const PackageView& package) {
  const PackageRecord& p = package.record;
  const std::vector<std::string> specs = matrix_specs(package);
  std::string main = "<h1>Traceability matrix: " + html_text(p.name) + "</h1>" + figures(package);
  main +=
      "<p class=\"muted\">U owning unit, F package floor, H comment header, I inherited, "
      "S a claimed symbol or section there. <a href=\"" +
      html_text(package.slug) + ".csv\">The same as CSV</a>.</p>";
  if (package.files.empty() && package.symbols.empty()) {
    main += "<p class=\"muted\">No governed source file and no claimed unit.</p>";
  } else {
    main +=
        "<div class=\"scroll\"><table class=\"matrix\"><thead><tr><th "
        "scope=\"col\">File or unit</th><th scope=\"col\">Coverage</th>";
    for (const std::string& spec : specs)
      main += "<th scope=\"col\" class=\"spec\">" + site.spec_link(1, spec) + "</th>";
    main += "</tr></thead><tbody>";
    std::map<std::string, std::vector<const SymbolClaim*>> symbols_in;
    for (const SymbolClaim& symbol : package.symbols)
      symbols_in[symbol.location.file].push_back(&symbol);
    std::set<std::string> listed;
    auto symbol_rows = [&](const std::string& file) {
      for (const SymbolClaim* symbol : symbols_in[file]) {
        std::optional<uint64_t> first, last;
        if (symbol->location.span) {
          first = symbol->location.span->start_line;
          last = symbol->location.span->end_line;
        }
        main += "<tr><td class=\"mono\">&nbsp;&nbsp;" + site.source_link(1, file, first, last) +
                " " + html_text(symbol->key) +
                (first ? " <span class=\"muted\">" +
                             html_text(fmt::format("lines {}–{}", *first, *last)) + "</span>"
                       : "") +
                "</td><td></td>";
        for (const std::string& spec : specs)
          main += "<td class=\"mark\">" +
                  std::string(spec == symbol->spec_id
                                  ? "<abbr title=\"" + html_text(symbol->relation) + "\">S</abbr>"
                                  : "") +
                  "</td>";
        main += "</tr>";
      }
    };
    for (const FileView& file : package.files) {
      listed.insert(file.path);
      main += "<tr><td class=\"mono\">" + site.source_link(1, file.path) + "</td><td>" +
              coverage_tag(file.coverage) + "</td>";
      for (const std::string& spec : specs) {
        std::string marks;
        for (const OwnerClaim& owner : file.owners)
          if (owner.spec_id == spec && marks.find(owner_letter(owner.kind)) == std::string::npos)
            marks += owner_letter(owner.kind);
        main += "<td class=\"mark\">" + html_text(marks) + "</td>";
      }
      main += "</tr>";
      symbol_rows(file.path);
    }
    // Units that lie in the package but in no file it governs.
    for (const auto& [file, claims] : symbols_in)
      if (!listed.contains(file)) symbol_rows(file);
    main += "</tbody></table></div>";
  }
  main += unresolved_list(package);
  return render_page({1, "Traceability matrix: " + p.name, "packages"}, site.model.freshness, main);
}

std::string matrix_csv(const PackageView& package) {
  std::string out = "package,path,unit,first_line,last_line,spec,claim,coverage\r\n";
  auto row = [&](std::string_view path, std::string_view unit, std::string first, std::string last,
                 std::string_view spec, std::string_view claim, std::string_view coverage) {
    out += csv_field(package.record.name) + "," + csv_field(path) + "," + csv_field(unit) + "," +
           first + "," + last + "," + csv_field(spec) + "," + csv_field(claim) + "," +
           csv_field(coverage) + "\r\n";
  };
  for (const FileView& file : package.files) {
    if (file.owners.empty()) row(file.path, "", "", "", "", "", coverage_word(file.coverage));
    for (const OwnerClaim& owner : file.owners)
      row(file.path, "", "", "", owner.spec_id,
          std::string(owner_kind_name(owner.kind)) + ": " + owner.claim,
          coverage_word(file.coverage));
  }
  for (const SymbolClaim& symbol : package.symbols) {
    std::string first, last;
    if (symbol.location.span) {
      first = fmt::format("{}", symbol.location.span->start_line);
      last = fmt::format("{}", symbol.location.span->end_line);
    }
    row(symbol.location.file, symbol.key, first, last, symbol.spec_id, symbol.relation, "");
  }
  for (const std::string& line : package.unresolved)
    row("", "", "", "", "", "unresolved: " + line, "");
  return out;
}

}  // namespace brackwell::report
