/*
 * Writes the page of one spec: its facts, relations, obligations, claimed code, traceability,
 * verification and findings as sections, then its markdown body. spec_page drives this, and the
 * helpers append to the one string it passes, so the order of calls is the order on the page.
 * Links are made for depth 1, as spec pages stand one folder below the site's root. The ids of the
 * sections and obligations are also handed to the body's renderer. Relative links in the body pass
 * through repository_target to become another spec's page or a source link.
 */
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
using std::string_view_literals::operator""sv;
namespace {

// A relative link of the body taken from the spec's folder to a repository
// path, or nothing when it has a scheme, is a fragment alone or climbs out.
std::optional<std::string> repository_target(std::string_view spec_path, std::string_view url) {
  // A link from the root, a query alone or an empty one is refused as well, since none of them
  // starts from the spec's folder.
  if (url.empty() || url.front() == '#' || url.front() == '/' || url.front() == '?') return {};
  size_t colon = url.find(':');
  // A colon before the first slash, query or fragment marks a scheme: "mailto:x" is refused, while
  // "notes/a:b.md" passes because its slash comes first. With none of those characters
  // find_first_of gives npos, the largest value, so "a:b.md" is refused too.
  if (colon != std::string_view::npos && colon < url.find_first_of("/?#")) return {};
  std::vector<std::string> segments;
  size_t slash = spec_path.rfind('/');
  // The slash stays with the folder: "specs/003/spec.md" and "../001/spec.md" join to
  // "specs/003/../001/spec.md", which the loop below reduces to "specs/001/spec.md".
  std::string joined = slash == std::string_view::npos
                           ? std::string(url)
                           : std::string(spec_path.substr(0, slash + 1)) + std::string(url);
  size_t at = 0;
  // The last segment has no slash after it, so its end is the string's size and the next start is
  // one past that, which ends the loop. A start equal to the size, after a trailing slash, yields
  // an empty segment that is skipped.
  while (at <= joined.size()) {
    size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    std::string segment = joined.substr(at, end - at);
    if (segment == "..") {
      // Nothing is left to step out of, so the link leaves the repository, even if later segments
      // would name a folder again.
      if (segments.empty()) return {};
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(std::move(segment));
    }
    at = end + 1;
  }
  std::string path;
  for (const std::string& segment : segments) path += (path.empty() ? "" : "/") + segment;
  // The segments cancelled out, as for ".." from "specs/spec.md": the link names the repository's
  // root, not a path in it.
  if (path.empty()) return {};
  return path;
}

// Decodes in one pass, so "a%20b" gives "a b" and "%2520" gives "%20", not a space. A percent sign
// without two hex digits after it is kept as it stands.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto hex = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    // The bound makes sure both digits exist before they are read: "%41" has size 3 and passes at
    // index 0, while "%4" does not.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      // "%C3" gives 12 * 16 + 3 = 195, one byte of a UTF-8 sequence whose other bytes follow from
      // their own escapes.
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void facts(std::string& out, const SpecRecord& record, const Site& site) {
  out += "<dl class=\"facts\">"sv;
  // Leaves the dd element open so that a row can hold a tag or a link; whoever calls it must write
  // the closing tag, as text_row does.
  auto term = [&](std::string_view name) {
    out += "<dt>"sv;
    append_html_text(out, name);
    out += "</dt><dd>"sv;
  };
  auto text_row = [&](std::string_view name, std::string_view text) {
    term(name);
    append_html_text(out, text);
    out += "</dd>"sv;
  };
  term("Status");
  // Only an approved spec gets the green tag; other statuses stay neutral.
  append_tag(out, name_of(record.status), record.status == Status::Approved ? "good" : "");
  out += "</dd>"sv;
  // From here on optional fields get a row only when set, so an absent one leaves no empty term.
  if (record.implementation) {
    term("Implementation");
    append_tag(out, name_of(*record.implementation));
    out += "</dd>"sv;
  }
  text_row("Summary", record.summary);
  text_row("Created", record.created);
  term("Source");
  site.append_source_link(out, 1, record.spec_path);
  out += "</dd>"sv;
  if (record.owner) text_row("Owner", *record.owner);
  if (record.kind) text_row("Kind", *record.kind);
  if (record.domain) text_row("Domain", *record.domain);
  if (record.risk) text_row("Risk", name_of(*record.risk));
  if (record.superseded_by) {
    term("Superseded by");
    site.append_spec_link(out, 1, *record.superseded_by);
    out += "</dd>"sv;
  }
  out += "</dl>"sv;
}

void relations(std::string& out, const Site& site, const SpecView& spec) {
  if (spec.outgoing.empty() && spec.incoming.empty()) {
    out += "<p class=\"muted\">It names no spec, and none names it.</p>"sv;
    return;
  }
  out += "<table><thead><tr>"sv;
  out += header_row({"Relation", "This spec", "Other spec"});
  out += "</tr></thead><tbody>"sv;
  for (const SpecEdge& edge : spec.outgoing) {
    out += "<tr><td>"sv;
    append_html_text(out, edge_kind_name(edge.kind));
    out += "</td><td>names</td><td>"sv;
    site.append_spec_link(out, 1, edge.to);
    // The name is still listed when it does not resolve, with a tag beside it, so a broken
    // relation stays visible. Incoming edges get no such check.
    if (!edge.resolved) {
      out += ' ';
      append_tag(out, "does not resolve", "bad");
    }
    out += "</td></tr>"sv;
  }
  for (const SpecEdge& edge : spec.incoming) {
    out += "<tr><td>"sv;
    append_html_text(out, edge_kind_name(edge.kind));
    out += "</td><td>is named by</td><td>"sv;
    site.append_spec_link(out, 1, edge.from);
    out += "</td></tr>"sv;
  }
  out += "</tbody></table>"sv;
}

void obligations(std::string& out, const Site& site, const SpecView& spec) {
  if (spec.obligations.empty()) {
    out += "<p class=\"muted\">No obligations.</p>"sv;
    return;
  }
  out += table_head({"Obligation", "Kind", "Text", "Section", "Inputs", "Cited by"});
  for (const ObligationView& row : spec.obligations) {
    const Obligation& o = row.obligation;
    // The row's id is "o:" and the obligation's id, the same string spec_page puts in its list of
    // taken ids; change both together.
    out += "<tr id=\"o:"sv;
    append_html_text(out, o.id);
    out += "\"><td class=\"mono\">"sv;
    append_html_text(out, o.id);
    if (o.withdrawn) {
      out += ' ';
      append_tag(out, "withdrawn", "warn");
    }
    out += "</td><td>"sv;
    append_html_text(out, name_of(o.kind));
    out += "</td><td>"sv;
    append_html_text(out, o.text);
    out += "</td><td>"sv;
    // The link stays within this page. Without an anchor the cell is left empty, as a bare "#"
    // would lead to the top.
    if (!o.anchor.empty()) {
      out += "<a href=\"#"sv;
      append_html_text(out, o.anchor);
      out += "\">"sv;
      append_html_text(out, o.anchor);
      out += "</a>"sv;
    }
    out += "</td><td>"sv;
    for (const std::string& input : o.inputs) {
      out += "<code>"sv;
      append_html_text(out, input);
      out += "</code> "sv;
    }
    out += "</td><td>"sv;
    if (row.cited_by.empty()) out += "<span class=\"muted\">nobody</span>";
    for (const Citation& citation : row.cited_by) {
      out += "<div>"sv;
      site.append_spec_link(out, 1, citation.spec_id);
      out += ' ';
      append_html_text(out, citation.how);
      out += "</div>"sv;
    }
    out += "</td></tr>"sv;
  }
  out += "</tbody></table>"sv;
}

void units(std::string& out, const Site& site, const SpecView& spec) {
  if (spec.units.empty()) {
    out += "<p class=\"muted\">It claims no unit of code.</p>"sv;
    return;
  }
  out += table_head({"Unit", "Relation", "Owns", "Resolution"});
  for (const UnitView& unit : spec.units) {
    out += "<tr><td class=\"mono\">"sv;
    // A unit with an empty key is shown as "(claims)", so its row still has a label.
    append_html_text(out, unit.key.empty() ? "(claims)" : unit.key);
    out += "</td><td>"sv;
    append_html_text(out, unit.relation);
    out += "</td><td>"sv;
    out += unit.ownership ? "yes" : "no";
    out += "</td><td>"sv;
    for (const ResolvedLocation& location : unit.locations) {
      // Both ends are set together from the span, so testing first alone is enough before reading
      // last. A file claimed without a span keeps both empty and gets no line numbers.
      std::optional<uint64_t> first, last;
      if (location.span) {
        first = location.span->start_line;
        last = location.span->end_line;
      }
      out += "<div>"sv;
      // A file that no package lists, or whose package has an empty name, is shown without a
      // package tag.
      auto package = site.package_of_file.find(location.file);
      if (package != site.package_of_file.end() && !package->second.empty()) {
        append_tag(out, package->second);
        out += ' ';
      }
      site.append_source_link(out, 1, location.file, first, last);
      if (first) append_html_text(out, fmt::format(" lines {}–{}", *first, *last));
      out += "</div>"sv;
    }
    // Diagnostics follow the locations in the same cell, so a unit that resolves in part shows
    // both.
    for (const Diagnostic& d : unit.diagnostics) {
      out += "<div>"sv;
      append_tag(out, d.code, "bad");
      out += ' ';
      append_html_text(out, d.message);
      if (d.path) {
        out += " <span class=\"mono\">"sv;
        append_html_text(out, *d.path);
        out += "</span>"sv;
      }
      out += "</div>"sv;
    }
    // Only a unit with neither a location nor a diagnostic gets this tag, so the cell is not
    // blank.
    if (unit.locations.empty() && unit.diagnostics.empty()) append_tag(out, "unresolved", "warn");
    out += "</td></tr>"sv;
  }
  out += "</tbody></table>"sv;
}

void traceability(std::string& out, const SpecView& spec) {
  if (spec.traceability.empty()) {
    out += "<p class=\"muted\">No traceability declarations.</p>"sv;
    return;
  }
  out += table_head({"Declaration", "Obligation", "Relation", "Target", "State"});
  for (const TracedRelation& relation : spec.traceability) {
    out += "<tr>"sv;
    // Writes the cells alone, so the row's tags belong to this loop. Any state other than Resolved
    // is coloured as bad.
    append_trace_cells(out, relation,
                       relation.judgement.state == TraceState::Resolved ? "good" : "bad");
    out += "</tr>"sv;
  }
  out += "</tbody></table>"sv;
}

void verification(std::string& out, const SpecView& spec) {
  const VerificationPlan& plan = spec.verification;
  // Skipped blocks alone are enough to go on: the page then lists them without an empty pre
  // element for commands.
  if (plan.commands.empty() && plan.skipped.empty()) {
    out +=
        "<p class=\"muted\">No <code>verify:cli</code> commands under "
        "<code>## Verification</code>.</p>";
    return;
  }
  if (!plan.commands.empty()) {
    out += "<pre>"sv;
    for (const std::string& command : plan.commands) {
      append_html_text(out, command);
      out += '\n';
    }
    out += "</pre>"sv;
  }
  for (const SkippedBlock& block : plan.skipped) {
    out += "<p class=\"muted\">"sv;
    append_html_text(out,
                     fmt::format("{} other block(s) tagged '{}', not run", block.count, block.tag));
    out += "</p>"sv;
  }
}

}  // namespace

// Declared outside the unnamed namespace above, because inside it this would name a different
// function with internal linkage.
std::string attestation_html(const std::optional<AttestationView>& view);

// The order matters at both ends: append_page_start opens the main element that the sections go
// into, and append_page_end closes it after the body.
std::string spec_page(const Site& site, const SpecView& spec, const LaidOutGraph* neighbourhood) {
  const SpecRecord& record = *spec.record;
  // The ids this page uses for its own elements. They go to append_markdown_body with the body, so
  // a new section with an id needs an entry here as well.
  std::vector<std::string> taken = {"r:declarations", "r:relations",    "r:obligations",  "r:units",
                                    "r:traceability", "r:verification", "r:findings",     "r:lint",
                                    "r:attestation",  "r:body",         "r:neighbourhood"};
  for (const ObligationView& row : spec.obligations) taken.push_back("o:" + row.obligation.id);
  // Reserving up front avoids repeated copying as the page grows: a body of 10000 bytes reserves
  // 15000 + 24576 = 39576. It is a hint, not a limit.
  std::string main;
  // The body's HTML is about the size of its markdown; the tables come on top.
  main.reserve(spec.body.size() * 3 / 2 + 24576);
  // The frame's title is passed raw because append_page_start escapes it; the heading below
  // repeats the text and must escape it itself.
  append_page_start(main, {1, record.id + " — " + record.title, "specs"}, site.model.freshness);
  main += "<h1>";
  append_html_text(main, record.id);
  main += " — ";
  append_html_text(main, record.title);
  main += "</h1>";
  facts(main, record, site);
  main += "<h2 id=\"r:relations\">Relations</h2>";
  // Three cases: a null pointer leaves out the figure, a laid-out graph is written as SVG markup
  // without escaping, and a failed layout shows its reason, escaped, in the figure's place for the
  // graph.
  if (neighbourhood) {
    main += "<figure class=\"graph scroll\" id=\"r:neighbourhood\">";
    main += *neighbourhood ? **neighbourhood
                           : "<p class=\"banner stale\" role=\"alert\">" +
                                 html_text(neighbourhood->error()) + "</p>";
    main +=
        "<figcaption class=\"muted\">The specs it names and those that name it.</figcaption>"
        "</figure>";
  }
  relations(main, site, spec);
  main += "<h2 id=\"r:obligations\">Obligations</h2>";
  obligations(main, site, spec);
  main += "<h2 id=\"r:units\">Claimed units</h2>";
  units(main, site, spec);
  main += "<h2 id=\"r:traceability\">Traceability</h2>";
  traceability(main, spec);
  main += "<h2 id=\"r:verification\">Verification</h2>";
  verification(main, spec);
  main += "<h2 id=\"r:findings\">Validation findings</h2>";
  main += violations_table(spec.violations, "The committed registry records no finding on it.");
  main += "<h2 id=\"r:lint\">Lint findings</h2>";
  main += violations_table(spec.lint, "The lint finds nothing in it.");
  main += "<h2 id=\"r:attestation\">Attestation</h2>";
  main += attestation_html(spec.attestation);
  main +=
      "<h2 id=\"r:declarations\">Frontmatter declarations</h2><details><summary>Every "
      "declaration of the compiled record</summary>";
  {
    // Made from the record's values as its writer gives them: no text to
    // parse back and no tree to build and free per page. Text the writer
    // refuses (not UTF-8) goes through the tree, whose rendering shows it.
    if (!append_written_json_html([&](JsonTextWriter& w) { write_spec_record(w, record); }, main))
      append_json_html(serialize_spec_record(record), main);
  }
  main += "</details>";

  main += "<section class=\"body\" id=\"r:body\">";
  // A body that cannot be read costs only this section; the tables above come from the record and
  // the model and are already written.
  if (spec.body_problem) {
    main += "<p class=\"banner stale\">" +
            html_text("The body could not be read: " + *spec.body_problem) + "</p>";
  } else {
    // Captures by reference, which holds because it is defined and used within this block, while
    // site and record are alive.
    LinkRewriter rewrite = [&](std::string_view url) -> std::optional<std::string> {
      size_t hash = url.find('#');
      std::string_view fragment = hash == std::string_view::npos ? "" : url.substr(hash);
      // The fragment is cut off before decoding, so "a%23b.md" stays a file name with a "#" in it.
      // Decoding comes before the path is resolved, so an escaped slash or dot counts like a plain
      // one.
      auto target = repository_target(record.spec_path, percent_decoded(url.substr(0, hash)));
      if (!target) return std::nullopt;
      auto page = site.pages_by_spec_path.find(*target);
      // Pages are stored as "specs/{name}" and this page is in that folder, so the part up to the
      // first slash is dropped: "specs/a.html" with "#goals" becomes "a.html#goals".
      if (page != site.pages_by_spec_path.end())
        return page->second.substr(page->second.find('/') + 1) + std::string(fragment);
      // A path that is no spec's page is linked as repository source, from the same depth of 1.
      return site.links.href(1, *target);
    };
    append_markdown_body(main, spec.body, spec.body_first_line, rewrite, taken);
  }
  main += "</section>";
  append_page_end(main);
  return main;
}

}  // namespace brackwell::report
