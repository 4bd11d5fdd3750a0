#include <fmt/format.h>

#include "core/records/enums.h"
#include "core/records/record_text.h"
#include "core/records/spec_record.h"
#include "report/html_blocks.h"
#include "report/html_markdown.h"
#include "report/html_page.h"
#include "report/html_site.h"
#include "report/html_text.h"

namespace brackwell::report {
namespace {

// A relative link of the body taken from the spec's folder to a repository
// path, or nothing when it has a scheme, is a fragment alone or climbs out.
std::optional<std::string> repository_target(std::string_view spec_path, std::string_view url) {
  if (url.empty() || url.front() == '#' || url.front() == '/' || url.front() == '?') return {};
  size_t colon = url.find(':');
  if (colon != std::string_view::npos && colon < url.find_first_of("/?#")) return {};
  std::vector<std::string> segments;
  size_t slash = spec_path.rfind('/');
  std::string joined = slash == std::string_view::npos
                           ? std::string(url)
                           : std::string(spec_path.substr(0, slash + 1)) + std::string(url);
  size_t at = 0;
  while (at <= joined.size()) {
    size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    std::string segment = joined.substr(at, end - at);
    if (segment == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(std::move(segment));
    }
    at = end + 1;
  }
  std::string path;
  for (const std::string& segment : segments) path += (path.empty() ? "" : "/") + segment;
  if (path.empty()) return {};
  return path;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto hex = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string facts(const SpecRecord& record, const Site& site) {
  std::string out = "<dl class=\"facts\">";
  auto row = [&](std::string_view term, std::string_view html) {
    out += "<dt>" + html_text(term) + "</dt><dd>" + std::string(html) + "</dd>";
  };
  row("Status", tag(name_of(record.status), record.status == Status::Approved ? "good" : ""));
  if (record.implementation) row("Implementation", tag(name_of(*record.implementation)));
  row("Summary", html_text(record.summary));
  row("Created", html_text(record.created));
  row("Source", site.source_link(1, record.spec_path));
  if (record.owner) row("Owner", html_text(*record.owner));
  if (record.kind) row("Kind", html_text(*record.kind));
  if (record.domain) row("Domain", html_text(*record.domain));
  if (record.risk) row("Risk", html_text(name_of(*record.risk)));
  if (record.superseded_by) row("Superseded by", site.spec_link(1, *record.superseded_by));
  return out + "</dl>";
}

std::string relations(const Site& site, const SpecView& spec) {
  if (spec.outgoing.empty() && spec.incoming.empty())
    return "<p class=\"muted\">It names no spec, and none names it.</p>";
  std::string out = "<table><thead><tr>" + header_row({"Relation", "This spec", "Other spec"}) +
                    "</tr></thead><tbody>";
  for (const SpecEdge& edge : spec.outgoing) {
    out += fmt::format("<tr><td>{}</td><td>names</td><td>{}{}</td></tr>",
                       html_text(edge_kind_name(edge.kind)), site.spec_link(1, edge.to),
                       edge.resolved ? "" : " " + tag("does not resolve", "bad"));
  }
  for (const SpecEdge& edge : spec.incoming) {
    out += fmt::format("<tr><td>{}</td><td>is named by</td><td>{}</td></tr>",
                       html_text(edge_kind_name(edge.kind)), site.spec_link(1, edge.from));
  }
  return out + "</tbody></table>";
}

std::string obligations(const Site& site, const SpecView& spec) {
  if (spec.obligations.empty()) return "<p class=\"muted\">No obligations.</p>";
  std::string out = "<table class=\"sortable\"><thead><tr>" +
                    header_row({"Obligation", "Kind", "Text", "Section", "Inputs", "Cited by"}) +
                    "</tr></thead><tbody>";
  for (const ObligationView& row : spec.obligations) {
    const Obligation& o = row.obligation;
    std::string inputs;
    for (const std::string& input : o.inputs) inputs += "<code>" + html_text(input) + "</code> ";
    std::string cited;
    for (const Citation& citation : row.cited_by)
      cited +=
          "<div>" + site.spec_link(1, citation.spec_id) + " " + html_text(citation.how) + "</div>";
    out += fmt::format(
        "<tr id=\"{}\"><td class=\"mono\">{}{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
        "<td>{}</td></tr>",
        html_text("o:" + o.id), html_text(o.id), o.withdrawn ? " " + tag("withdrawn", "warn") : "",
        html_text(name_of(o.kind)), html_text(o.text),
        o.anchor.empty()
            ? ""
            : "<a href=\"#" + html_text(o.anchor) + "\">" + html_text(o.anchor) + "</a>",
        inputs, cited.empty() ? "<span class=\"muted\">nobody</span>" : cited);
  }
  return out + "</tbody></table>";
}

std::string units(const Site& site, const SpecView& spec) {
  if (spec.units.empty()) return "<p class=\"muted\">It claims no unit of code.</p>";
  std::string out = "<table class=\"sortable\"><thead><tr>" +
                    header_row({"Unit", "Relation", "Owns", "Resolution"}) + "</tr></thead><tbody>";
  for (const UnitView& unit : spec.units) {
    std::string resolution;
    for (const ResolvedLocation& location : unit.locations) {
      std::optional<uint64_t> first, last;
      if (location.span) {
        first = location.span->start_line;
        last = location.span->end_line;
      }
      auto package = site.package_of_file.find(location.file);
      resolution += "<div>" +
                    (package == site.package_of_file.end() || package->second.empty()
                         ? ""
                         : tag(package->second) + " ") +
                    site.source_link(1, location.file, first, last) +
                    (first ? html_text(fmt::format(" lines {}–{}", *first, *last)) : "") + "</div>";
    }
    for (const Diagnostic& d : unit.diagnostics)
      resolution += "<div>" + tag(d.code, "bad") + " " + html_text(d.message) +
                    (d.path ? " <span class=\"mono\">" + html_text(*d.path) + "</span>" : "") +
                    "</div>";
    if (resolution.empty()) resolution = tag("unresolved", "warn");
    out += fmt::format("<tr><td class=\"mono\">{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
                       html_text(unit.key.empty() ? "(claims)" : unit.key),
                       html_text(unit.relation), unit.ownership ? "yes" : "no", resolution);
  }
  return out + "</tbody></table>";
}

std::string traceability(const Site& site, const SpecView& spec) {
  if (spec.traceability.empty()) return "<p class=\"muted\">No traceability declarations.</p>";
  std::string out = "<table class=\"sortable\"><thead><tr>" +
                    header_row({"Declaration", "Obligation", "Relation", "Target", "State"}) +
                    "</tr></thead><tbody>";
  for (const TracedRelation& relation : spec.traceability) {
    const TraceDeclaration& d = relation.declaration;
    TraceState state = relation.judgement.state;
    out += fmt::format(
        "<tr><td class=\"mono\">{}</td><td class=\"mono\">{}</td><td>{}</td><td "
        "class=\"mono\">{}</td><td>{}{}</td></tr>",
        html_text(d.id), html_text(d.obligation), html_text(name_of(d.relation)),
        html_text(relation.target_identity),
        tag(trace_state_name(state), state == TraceState::Resolved ? "good" : "bad"),
        relation.judgement.detail ? " " + html_text(*relation.judgement.detail) : "");
  }
  (void)site;
  return out + "</tbody></table>";
}

std::string verification(const SpecView& spec) {
  const VerificationPlan& plan = spec.verification;
  if (plan.commands.empty() && plan.skipped.empty())
    return "<p class=\"muted\">No <code>verify:cli</code> commands under "
           "<code>## Verification</code>.</p>";
  std::string out;
  if (!plan.commands.empty()) {
    out += "<pre>";
    for (const std::string& command : plan.commands) out += html_text(command) + "\n";
    out += "</pre>";
  }
  for (const SkippedBlock& block : plan.skipped)
    out +=
        "<p class=\"muted\">" +
        html_text(fmt::format("{} other block(s) tagged '{}', not run", block.count, block.tag)) +
        "</p>";
  return out;
}

}  // namespace

std::string attestation_html(const std::optional<AttestationView>& view);

std::string spec_page(const Site& site, const SpecView& spec, const LaidOutGraph* neighbourhood) {
  const SpecRecord& record = *spec.record;
  std::vector<std::string> taken = {"r:declarations", "r:relations",    "r:obligations",  "r:units",
                                    "r:traceability", "r:verification", "r:findings",     "r:lint",
                                    "r:attestation",  "r:body",         "r:neighbourhood"};
  for (const ObligationView& row : spec.obligations) taken.push_back("o:" + row.obligation.id);
  std::string main;
  // The body's HTML is about the size of its markdown; the tables come on top.
  main.reserve(spec.body.size() * 3 / 2 + 16384);
  main += "<h1>" + html_text(record.id) + " — " + html_text(record.title) + "</h1>";
  main += facts(record, site);
  main += "<h2 id=\"r:relations\">Relations</h2>";
  if (neighbourhood) {
    main += "<figure class=\"graph scroll\" id=\"r:neighbourhood\">";
    main += *neighbourhood ? **neighbourhood
                           : "<p class=\"banner stale\" role=\"alert\">" +
                                 html_text(neighbourhood->error()) + "</p>";
    main +=
        "<figcaption class=\"muted\">The specs it names and those that name it.</figcaption>"
        "</figure>";
  }
  main += relations(site, spec);
  main += "<h2 id=\"r:obligations\">Obligations</h2>" + obligations(site, spec);
  main += "<h2 id=\"r:units\">Claimed units</h2>" + units(site, spec);
  main += "<h2 id=\"r:traceability\">Traceability</h2>" + traceability(site, spec);
  main += "<h2 id=\"r:verification\">Verification</h2>" + verification(spec);
  main += "<h2 id=\"r:findings\">Validation findings</h2>" +
          violations_table(spec.violations, "The committed registry records no finding on it.");
  main += "<h2 id=\"r:lint\">Lint findings</h2>" +
          violations_table(spec.lint, "The lint finds nothing in it.");
  main += "<h2 id=\"r:attestation\">Attestation</h2>" + attestation_html(spec.attestation);
  main +=
      "<h2 id=\"r:declarations\">Frontmatter declarations</h2><details><summary>Every "
      "declaration of the compiled record</summary>";
  {
    // Streamed from the record's canonical text: no tree to build and free
    // per page. Text the writer refuses (not UTF-8) goes through the tree,
    // whose rendering shows it anyway.
    std::string json;
    JsonTextWriter writer(json);
    write_spec_record(writer, record);
    if (writer.error() || !append_json_text_html(json, main))
      append_json_html(serialize_spec_record(record), main);
  }
  main += "</details>";

  main += "<section class=\"body\" id=\"r:body\">";
  if (spec.body_problem) {
    main += "<p class=\"banner stale\">" +
            html_text("The body could not be read: " + *spec.body_problem) + "</p>";
  } else {
    LinkRewriter rewrite = [&](std::string_view url) -> std::optional<std::string> {
      size_t hash = url.find('#');
      std::string_view fragment = hash == std::string_view::npos ? "" : url.substr(hash);
      auto target = repository_target(record.spec_path, percent_decoded(url.substr(0, hash)));
      if (!target) return std::nullopt;
      auto page = site.pages_by_spec_path.find(*target);
      if (page != site.pages_by_spec_path.end())
        return page->second.substr(page->second.find('/') + 1) + std::string(fragment);
      return site.links.href(1, *target);
    };
    main += render_markdown_body(spec.body, spec.body_first_line, rewrite, taken).html;
  }
  main += "</section>";
  return render_page({1, record.id + " — " + record.title, "specs"}, site.model.freshness, main);
}

}  // namespace brackwell::report
