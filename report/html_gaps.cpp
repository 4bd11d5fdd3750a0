/*
 * Builds the page that lists what the report's model leaves open, in five sections, each with a
 * count and, if it has rows, a table. find_gaps works out three of the lists by walking the specs;
 * unresolved claims and lint findings are read straight from the model. count_gaps adds up the
 * same five lists, so its total agrees with the counts gaps_page prints. The page is built by
 * appending to one string, from append_page_start to append_page_end.
 */
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/records/enums.h"
#include "report/html_blocks.h"
#include "report/html_page.h"
#include "report/html_site.h"
#include "report/html_text.h"

namespace brackwell::report {
namespace {

// An obligation gets a row when at least one flag is false, so a row with both flags true does not
// occur in Gaps.
struct MissingTrace {
  const SpecView* spec;
  const Obligation* obligation;
  bool implemented = false;
  bool tested = false;
};

// Holds pointers into the model's vectors, so it is valid only while those vectors are alive and
// not resized. Both callers use it and drop it within one call.
struct Gaps {
  std::vector<MissingTrace> untraced;
  std::vector<std::pair<const SpecView*, const TracedRelation*>> failing_traces;
  std::vector<const SpecView*> claim_nothing;
};

// A unit with an empty key does not count, so a spec whose units all have empty keys is treated
// like one with no units.
bool claims_something(const SpecView& spec) {
  for (const UnitView& unit : spec.units)
    if (!unit.key.empty()) return true;
  return false;
}

Gaps find_gaps(const ReportModel& model) {
  Gaps gaps;
  // Which obligations a trace names, of each relation; by "<spec>#<id>".
  std::set<std::string> implemented, tested;
  // This pass has to cover all specs before the next one starts, as a trace in one spec may name
  // an obligation of another.
  for (const SpecView& spec : model.specs) {
    for (const TracedRelation& relation : spec.traceability) {
      const TraceDeclaration& d = relation.declaration;
      // A withdrawn declaration neither covers its obligation nor shows up as a failing trace.
      if (d.withdrawn) continue;
      // The name counts whatever the trace's state: an obligation whose only test trace fails is
      // not reported as lacking one; the trace itself goes into failing_traces.
      if (d.relation == TraceRelationKind::ImplementedBy) implemented.insert(d.obligation);
      if (d.relation == TraceRelationKind::TestedBy) tested.insert(d.obligation);
      TraceState state = relation.judgement.state;
      if (state != TraceState::Resolved && state != TraceState::Withdrawn)
        gaps.failing_traces.emplace_back(&spec, &relation);
    }
  }
  for (const SpecView& spec : model.specs) {
    for (const ObligationView& row : spec.obligations) {
      if (row.obligation.withdrawn) continue;
      // Must match the declaration's text exactly: obligation "o1" of spec "A" is covered by a
      // trace that names "A#o1".
      std::string key = spec.record->id + "#" + row.obligation.id;
      MissingTrace missing{&spec, &row.obligation, implemented.contains(key), tested.contains(key)};
      // One row even when both traces are missing, so such an obligation adds one to the count,
      // not two.
      if (!missing.implemented || !missing.tested) gaps.untraced.push_back(missing);
    }
    if (!claims_something(spec)) gaps.claim_nothing.push_back(&spec);
  }
  return gaps;
}

// Writes the heading and, for a count of zero, the `none` text; otherwise the caller adds the
// table. The id goes into the attribute unescaped, so it has to be a plain literal, as it is in
// the calls below.
std::string section(std::string_view id, std::string_view heading, size_t count,
                    std::string_view none) {
  std::string out = fmt::format("<h2 id=\"{}\">{} <span class=\"tag{}\">{}</span></h2>", id,
                                html_text(heading), count ? " warn" : " good", count);
  if (count == 0) out += "<p class=\"muted\">" + html_text(none) + "</p>";
  return out;
}

// Leaves the wrapper, the table and its body open; kTableEnd has to follow once the rows are
// written.
std::string scroll_table_head(const std::vector<std::string_view>& cells) {
  return "<div class=\"scroll\">" + table_head(cells);
}

constexpr std::string_view kTableEnd = "</tbody></table></div>";

}  // namespace

size_t count_gaps(const ReportModel& model) {
  Gaps gaps = find_gaps(model);
  return model.unresolved_claims.size() + gaps.untraced.size() + gaps.failing_traces.size() +
         gaps.claim_nothing.size() + model.lint.size();
}

std::string gaps_page(const Site& site) {
  const ReportModel& model = site.model;
  Gaps gaps = find_gaps(model);
  std::string main;
  // A row takes a few hundred bytes: the page grows once, not by halves.
  const size_t rows = model.unresolved_claims.size() + gaps.untraced.size() +
                      gaps.failing_traces.size() + gaps.claim_nothing.size() + model.lint.size();
  // With 100 rows this reserves 100 * 384 + 16384 = 54784 bytes. It is an estimate, and longer
  // content still fits by growing the string.
  main.reserve(rows * 384 + 16384);
  append_page_start(main, {0, "Gaps", "gaps"}, model.freshness);
  main +=
      "<h1>Gaps</h1><p class=\"muted\">What a review looks for first: each row links to the "
      "spec it concerns.</p><ul>";
  // The id given here has to equal the one given to section() below, or the entry jumps nowhere.
  auto contents = [&](std::string_view id, std::string_view text, size_t count) {
    main += fmt::format("<li><a href=\"#{}\">{}</a>: {}</li>", id, html_text(text), count);
  };
  contents("r:unresolved", "Claims that do not resolve", model.unresolved_claims.size());
  contents("r:untraced", "Obligations without an implementation or a test trace",
           gaps.untraced.size());
  contents("r:traces", "Traces that do not hold", gaps.failing_traces.size());
  contents("r:claim-nothing", "Specs that claim nothing", gaps.claim_nothing.size());
  contents("r:lint", "Lint findings", model.lint.size());
  main += "</ul>";

  main += section("r:unresolved", "Claims that do not resolve", model.unresolved_claims.size(),
                  "Every claim resolves in the codebase index.");
  if (!model.unresolved_claims.empty()) {
    main += scroll_table_head({"Spec", "Code", "Message", "Path"});
    for (const UnresolvedClaim& claim : model.unresolved_claims) {
      main += "<tr><td>";
      site.append_spec_link(main, 0, claim.spec_id);
      main += "</td><td class=\"mono\">";
      append_html_text(main, claim.code);
      main += "</td><td>";
      append_html_text(main, claim.message);
      main += "</td><td class=\"mono\">";
      if (claim.path) append_html_text(main, *claim.path);
      main += "</td></tr>";
    }
    main += kTableEnd;
  }

  main += section("r:untraced", "Obligations without an implementation or a test trace",
                  gaps.untraced.size(),
                  "Every obligation has an implemented-by and a tested-by trace.");
  if (!gaps.untraced.empty()) {
    main += scroll_table_head({"Spec", "Obligation", "Kind", "Text", "Missing"});
    for (const MissingTrace& row : gaps.untraced) {
      auto page = site.spec_pages.find(row.spec->record->id);
      main += "<tr><td>";
      site.append_spec_link(main, 0, row.spec->record->id);
      // Points at the obligation inside its spec's page: for id "o1" the link ends in "#o:o1".
      main += "</td><td><a class=\"mono\" href=\"";
      append_html_text(main, page->second);
      main += "#o:";
      append_html_text(main, row.obligation->id);
      main += "\">";
      append_html_text(main, row.obligation->id);
      main += "</a></td><td>";
      append_html_text(main, name_of(row.obligation->kind));
      main += "</td><td>";
      append_html_text(main, row.obligation->text);
      main += "</td><td>";
      if (!row.implemented) append_tag(main, "implemented-by", "warn");
      if (!row.tested) {
        // The space is needed only between two tags, when both traces are missing.
        if (!row.implemented) main += ' ';
        append_tag(main, "tested-by", "warn");
      }
      main += "</td></tr>";
    }
    main += kTableEnd;
  }

  main += section("r:traces", "Traces that do not hold", gaps.failing_traces.size(),
                  "Every trace resolves.");
  if (!gaps.failing_traces.empty()) {
    main += scroll_table_head({"Spec", "Declaration", "Obligation", "Relation", "Target", "State"});
    for (const auto& [spec, relation] : gaps.failing_traces) {
      main += "<tr><td>";
      site.append_spec_link(main, 0, spec->record->id);
      main += "</td>";
      append_trace_cells(main, *relation, "bad");
      main += "</tr>";
    }
    main += kTableEnd;
  }

  main += section("r:claim-nothing", "Specs that claim nothing", gaps.claim_nothing.size(),
                  "Every spec claims a unit of code.");
  if (!gaps.claim_nothing.empty()) {
    main += scroll_table_head({"Spec", "Title", "Status"});
    for (const SpecView* spec : gaps.claim_nothing) {
      main += "<tr><td>";
      site.append_spec_link(main, 0, spec->record->id);
      main += "</td><td>";
      append_html_text(main, spec->record->title);
      main += "</td><td>";
      append_html_text(main, name_of(spec->record->status));
      main += "</td></tr>";
    }
    main += kTableEnd;
  }

  main += section("r:lint", "Lint findings", model.lint.size(),
                  "The lint finds nothing in the committed records.");
  if (!model.lint.empty()) {
    // Keyed by views into the records, so it copies no text; if two specs had the same path, the
    // first would keep it.
    std::map<std::string_view, std::string_view> id_of_path;
    for (const SpecView& spec : model.specs)
      id_of_path.emplace(spec.record->spec_path, spec.record->id);
    main += scroll_table_head({"Code", "Severity", "Spec", "Path", "Message"});
    for (const Violation& v : model.lint) {
      std::string_view severity = name_of(v.severity);
      main += "<tr><td class=\"mono\">";
      append_html_text(main, v.code);
      main += "</td><td>";
      append_tag(main, severity, severity == "error" ? "bad" : severity == "warning" ? "warn" : "");
      main += "</td><td>";
      // The spec whose spec.md it names, else the specs it names as owners.
      auto found = v.path ? id_of_path.find(*v.path) : id_of_path.end();
      // The end iterator stands for both a finding without a path and a path that is no spec's.
      // With no owners either, the cell stays empty.
      if (found != id_of_path.end()) {
        site.append_spec_link(main, 0, found->second);
      } else {
        for (size_t i = 0; i < v.owners.size(); ++i) {
          if (i) main += ", ";
          site.append_spec_link(main, 0, v.owners[i]);
        }
      }
      main += "</td><td class=\"mono\">";
      if (v.path) append_html_text(main, *v.path);
      main += "</td><td>";
      append_html_text(main, v.message);
      main += "</td></tr>";
    }
    main += kTableEnd;
  }
  append_page_end(main);
  return main;
}

}  // namespace brackwell::report
