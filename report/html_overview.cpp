/*
 * Builds the report's overview page as one HTML string, together with the attestation block that
 * other pages can reuse. overview_page reads the model held by the Site from top to bottom, adding
 * a section at a time, and hands the finished body to render_page, which puts the page around it.
 * The helpers return closed fragments, or a muted sentence or word where the model holds nothing,
 * so sections can be joined in sequence. Text from the records goes through html_text before it is
 * joined to markup, while counts are formatted directly.
 */
#include <map>

#include <fmt/format.h>

#include "core/index/index_coverage.h"
#include "core/records/enums.h"
#include "core/workspace/coverage_report.h"
#include "report/html_blocks.h"
#include "report/html_page.h"
#include "report/html_site.h"
#include "report/html_text.h"

namespace brackwell::report {
namespace {

// Rows come out in the map's key order, which is bytewise and not by count, so the same figures
// give the same table.
std::string count_table(std::string_view heading, const std::map<std::string, size_t>& counts) {
  std::string out = "<table class=\"counts\"><thead><tr>" + header_row({heading, "Specs"}) +
                    "</tr></thead><tbody>";
  for (const auto& [word, count] : counts)
    out += fmt::format("<tr><td>{}</td><td class=\"num\">{}</td></tr>", html_text(word), count);
  return out + "</tbody></table>";
}

// An index with neither errors nor warnings gives a sentence in place of a table with no rows.
std::string diagnostics_table(const ReportModel& model) {
  if (model.index_errors.empty() && model.index_warnings.empty())
    return "<p class=\"muted\">The committed index records no diagnostic.</p>";
  std::string out = table_head({"Code", "Severity", "Path", "Message"});
  // The severity shown comes from the list a diagnostic stands in, not from the diagnostic itself.
  // Both lists go through this one lambda, errors first, and append to the same open table.
  auto rows = [&](const std::vector<Diagnostic>& list, std::string_view severity) {
    for (const Diagnostic& d : list)
      out += fmt::format(
          "<tr><td class=\"mono\">{}</td><td>{}</td><td class=\"mono\">{}</td><td>{}</td></tr>",
          html_text(d.code), tag(severity, severity == "error" ? "bad" : "warn"),
          html_text(d.path.value_or("")), html_text(d.message));
  };
  rows(model.index_errors, "error");
  rows(model.index_warnings, "warning");
  return out + "</tbody></table>";
}

// The short form of attestation_html, for a table cell. Absence is tested first and a read problem
// second, so the seal is looked at only for a record that could be read.
std::string attestation_cell(const std::optional<AttestationView>& view) {
  if (!view) return "<span class=\"muted\">none</span>";
  if (view->problem) return tag("unreadable", "bad");
  std::string out = tag("stored", "good");
  // Whether the seal holds is read from the wording of seal_state: the capitals FAILS anywhere in
  // it turn the tag bad. The text and this search have to change together. A record without a seal
  // gets only the "stored" tag.
  if (view->seal)
    out += " " + tag(view->seal_state.find("FAILS") != std::string::npos ? "seal fails" : "sealed",
                     view->seal_state.find("FAILS") != std::string::npos ? "bad" : "");
  return out;
}

// Gives one decimal and no percent sign, which is left to the caller: 1 of 3 gives "33.3". A whole
// of zero gives an empty string, which avoids a division by zero and leaves the cell blank. The
// conversion to double comes before the multiplication, so neither overflow nor integer division
// can spoil the share.
std::string percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return "";
  return fmt::format("{:.1f}", static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

// The figures `index coverage` prints, its package lines as a table.
std::string coverage_html(const Site& site, const CoverageReport& report) {
  // With 3 of 8 files claimed this reads "3 of 8 source files specifically claimed (37.5%)". With
  // no source files the whole bracket is dropped, since percent would leave only "(%)".
  std::string out = fmt::format(
      "<p>{} of {} source files specifically claimed{}; {} floor-only, {} unclaimed.</p>",
      report.claimed_files, report.source_files,
      report.source_files ? " (" + percent(report.claimed_files, report.source_files) + "%)" : "",
      report.floor_only_files.size(), report.unclaimed_files.size());
  if (!report.planned_territory.empty()) {
    out += fmt::format("<details><summary>Planned, declared but not yet written: {}</summary><ul>",
                       report.planned_territory.size());
    for (const std::string& entry : report.planned_territory)
      out += "<li class=\"mono\">" + html_text(entry) + "</li>";
    out += "</ul></details>";
  }
  if (!report.near_miss_headers.empty()) {
    out += fmt::format("<details><summary>Comment headers that claimed nothing: {}</summary><ul>",
                       report.near_miss_headers.size());
    // The line number is passed as both ends of the link's range, so the link covers one line. The
    // text after it is formatted first and escaped as a whole, which covers the spec id a header
    // may name.
    for (const NearMissHeader& header : report.near_miss_headers)
      out += "<li>" + site.source_link(0, header.path, header.line, header.line) +
             html_text(fmt::format(":{} {}{}", header.line, near_miss_reason_name(header.reason),
                                   header.spec_id ? " (names " + *header.spec_id + ")" : "")) +
             "</li>";
    out += "</ul></details>";
  }
  // The prose and the lists above still stand when there are no package lines; only the table is
  // left out.
  if (report.packages.empty()) return out;
  // Joins coverage lines to the model's packages by path. The keys are views into the model's own
  // strings, so the model must stay unchanged while the map is in use. If two packages share a
  // path, emplace keeps the first.
  std::map<std::string_view, const PackageView*> by_path;
  for (const PackageView& package : site.model.packages)
    by_path.emplace(package.record.path, &package);
  out += "<div class=\"scroll\"><table class=\"sortable\" id=\"r:coverage-table\"><thead><tr>" +
         header_row({"Package", "Path", "Files", "Claimed", "Floor-only", "Unclaimed",
                     "Share claimed (%)"}) +
         "</tr></thead><tbody>";
  for (const PackageCoverage& row : report.packages) {
    // The report may name a path the index has no package for. Such a line keeps its figures but
    // gets a muted label instead of a link, because there is no slug to link to. The lookup uses
    // the path as stored; an empty one becomes "." only for display.
    auto package = by_path.find(row.path);
    std::string name = package == by_path.end()
                           ? "<span class=\"muted\">(not a package of the index)</span>"
                           : "<a href=\"packages/" + html_text(package->second->slug) + ".html\">" +
                                 html_text(package->second->record.name) + "</a>";
    out += fmt::format(
        "<tr><td>{}</td><td class=\"mono\">{}</td><td class=\"num\">{}</td><td "
        "class=\"num\">{}</td><td class=\"num\">{}</td><td class=\"num\">{}</td><td "
        "class=\"num\">{}</td></tr>",
        name, html_text(row.path.empty() ? "." : row.path), row.source_files, row.claimed_files,
        row.floor_only, row.unclaimed, percent(row.claimed_files, row.source_files));
  }
  return out + "</tbody></table></div>";
}

}  // namespace

// The long form, used for the corpus here. The facts list is opened before the branches and closed
// after the seal, so each branch may add only complete dt and dd pairs. A problem takes precedence
// over the contents, and the seal row is written in every case where a view exists.
std::string attestation_html(const std::optional<AttestationView>& view) {
  if (!view) return "<p class=\"muted\">The repository holds no attestation of it.</p>";
  std::string out =
      "<dl class=\"facts\"><dt>Record</dt><dd class=\"mono\">" + html_text(view->path) + "</dd>";
  if (view->problem) {
    out +=
        "<dt>State</dt><dd>" + tag("unreadable", "bad") + " " + html_text(*view->problem) + "</dd>";
  } else if (view->spec) {
    const SpecAttestation& a = *view->spec;
    out += "<dt>Made by</dt><dd>" + html_text(a.tool.name + " " + a.tool.version) + "</dd>";
    out += "<dt>Lifecycle</dt><dd>" +
           html_text(a.lifecycle.status +
                     (a.lifecycle.implementation ? ", " + *a.lifecycle.implementation : "")) +
           "</dd>";
    out += fmt::format("<dt>Verdicts</dt><dd>compile {}, resolution {}, lint {}</dd>",
                       a.verdicts.compile.ok ? "ok" : "failed",
                       a.verdicts.resolution.ok ? "ok" : "failed",
                       a.verdicts.lint.ok ? "ok" : "failed");
    out += fmt::format("<dt>Units</dt><dd>{} attested</dd>", a.units.size());
  } else if (view->corpus) {
    const CorpusAttestation& a = *view->corpus;
    out += "<dt>Made by</dt><dd>" + html_text(a.tool.name + " " + a.tool.version) + "</dd>";
    out += "<dt>Registry hash</dt><dd class=\"mono\">" + html_text(a.registry_hash) + "</dd>";
    // The couple verdict has three states: passed, failed, and absent, which adds nothing to the
    // line and so is not mistaken for a failure.
    out += fmt::format(
        "<dt>Verdicts</dt><dd>compile {}, lint {}{}</dd>", a.verdicts.compile.ok ? "ok" : "failed",
        a.verdicts.lint.ok ? "ok" : "failed",
        a.verdicts.couple ? (a.verdicts.couple->ok ? ", couple ok" : ", couple failed") : "");
  }
  // This dd stays open while the key id and signing time are added, and is closed with the list
  // below.
  out += "<dt>Seal</dt><dd>" + html_text(view->seal_state);
  if (view->seal)
    out += "<br><span class=\"muted\">keyId</span> <span class=\"mono\">" +
           html_text(view->seal->key_id) + "</span>, <span class=\"muted\">signedAt</span> " +
           html_text(view->seal->signed_at);
  out +=
      "</dd></dl><p class=\"muted\">Whether it still matches the repository: <code>brackwell "
      "verify-attestation --recompute</code>.</p>";
  return out;
}

std::string overview_page(const Site& site) {
  const ReportModel& model = site.model;
  std::string main = "<h1>Ledger overview</h1><dl class=\"facts\">";
  main += "<dt>Commit</dt><dd class=\"mono\">" +
          html_text(model.commit.empty() ? "(not a git repository)" : model.commit) + "</dd>";
  main += "<dt>Registry digest</dt><dd class=\"mono\">" +
          html_text(model.registry.build.content_hash) + "</dd>";
  main += "<dt>Index digest</dt><dd class=\"mono\">" + html_text(model.index.build.content_hash) +
          "</dd>";
  main += fmt::format("<dt>Specs</dt><dd>{}</dd><dt>Packages</dt><dd>{}</dd></dl>",
                      model.specs.size(), model.packages.size());
  main += "<p><a href=\"gaps.html\">" +
          html_text(fmt::format("The gaps: {} to look at", count_gaps(model))) +
          "</a> — unresolved claims, obligations without an implementation or a test, traces "
          "that do not hold, specs that claim nothing and the lint's findings.</p>";

  // Each spec adds one to both maps, so either table sums to the number of specs. Specs without an
  // implementation value are counted under "(not declared)", whose bracket sorts ahead of names
  // that begin with a letter.
  std::map<std::string, size_t> by_status, by_implementation;
  for (const SpecView& spec : model.specs) {
    ++by_status[std::string(name_of(spec.record->status))];
    ++by_implementation[spec.record->implementation
                            ? std::string(name_of(*spec.record->implementation))
                            : "(not declared)"];
  }
  main += "<h2 id=\"r:counts\">Counts</h2><div class=\"side\">" + count_table("Status", by_status) +
          count_table("Implementation", by_implementation) + "</div>";

  main += "<h2 id=\"r:coverage\">Coverage</h2>";
  // Coverage is optional in the model. Without it the section keeps its heading and shows the
  // recorded problem as a banner, so the r:coverage anchor exists either way.
  if (model.coverage) {
    main += coverage_html(site, *model.coverage);
  } else {
    main += "<p class=\"banner stale\">" + html_text(model.coverage_problem.value_or("")) + "</p>";
  }

  main += "<h2 id=\"r:findings\">Validation findings</h2>" +
          violations_table(model.registry.validation.violations,
                           "The committed registry passes validation with no finding.");
  main += "<h2 id=\"r:diagnostics\">Index diagnostics</h2>" + diagnostics_table(model);
  main += "<h2 id=\"r:attestation\">Corpus attestation</h2>" +
          attestation_html(model.corpus_attestation);

  main += "<h2 id=\"r:specs\">Specs</h2><div class=\"scroll\">" +
          table_head(
              {"Spec", "Title", "Status", "Implementation", "Units", "Obligations", "Attestation"});
  // The record is followed without a check here and in the counting loop above, so every SpecView
  // in the model has to carry one.
  for (const SpecView& spec : model.specs) {
    const SpecRecord& r = *spec.record;
    main += fmt::format(
        "<tr><td class=\"mono\">{}</td><td>{}</td><td>{}</td><td>{}</td><td class=\"num\">{}</td>"
        "<td class=\"num\">{}</td><td>{}</td></tr>",
        site.spec_link(0, r.id), html_text(r.title), html_text(name_of(r.status)),
        html_text(r.implementation ? name_of(*r.implementation) : ""), spec.units.size(),
        spec.obligations.size(), attestation_cell(spec.attestation));
  }
  main += "</tbody></table></div>";

  main += "<h2 id=\"r:packages\">Packages</h2><div class=\"scroll\">" +
          table_head({"Package", "Path", "Kind", "Floor spec", "Files", "Claimed", "Floor-only",
                      "Unclaimed", "Matrix"});
  for (const PackageView& package : model.packages) {
    const PackageRecord& p = package.record;
    // Both forms fill four columns: four figures, or one file count and a cell spanning three. The
    // row thus keeps the nine columns of its header. The fallback count is the number of files
    // listed for the package, not a coverage figure.
    std::string figures = package.coverage
                              ? fmt::format(
                                    "<td class=\"num\">{}</td><td class=\"num\">{}</td><td "
                                    "class=\"num\">{}</td><td class=\"num\">{}</td>",
                                    package.coverage->source_files, package.coverage->claimed_files,
                                    package.coverage->floor_only, package.coverage->unclaimed)
                              : fmt::format(
                                    "<td class=\"num\">{}</td><td colspan=\"3\" "
                                    "class=\"muted\">not counted</td>",
                                    package.files.size());
    // The figures are already markup and go in unescaped. The slug is used three times, for the
    // package page, the matrix page and the CSV, so those files must be named by the same slug.
    main += fmt::format(
        "<tr><td><a href=\"packages/{0}.html\">{1}</a></td><td class=\"mono\">{2}</td><td>{3}</td>"
        "<td>{4}</td>{5}<td><a href=\"matrix/{0}.html\">matrix</a> · <a "
        "href=\"matrix/{0}.csv\">CSV</a></td></tr>",
        package.slug, html_text(p.name), html_text(p.path.empty() ? "." : p.path),
        html_text(name_of(p.kind)), p.spec_ref ? site.spec_link(0, *p.spec_ref) : "", figures);
  }
  main += "</tbody></table></div>";
  // The leading 0 is the same depth the links above were made with; the two have to agree for
  // relative links to work.
  return render_page({0, "Ledger overview", "overview"}, model.freshness, main);
}

}  // namespace brackwell::report
