/*
 * Puts the shared HTML frame around a page's content: head, navigation, freshness banner, footer
 * and script. render_page takes content already built, while a caller filling its own buffer calls
 * append_page_start, appends its content and then calls append_page_end; both ways run the same
 * two functions. The literals kStyle and kScript are hashed for the content security policy and
 * also written into the page, and a browser applies them only while the two uses agree byte for
 * byte. The title and the verdict texts are escaped here; the main content is written as given.
 */
#include "report/html_page.h"

#include <fmt/format.h>

#include "core/support/base64url.h"
#include "core/support/hash.h"
#include "report/html_text.h"

namespace brackwell::report {
using std::string_view_literals::operator""sv;
namespace {

// Written between the style tags exactly as it stands, the line break after the opening
// parenthesis included, since the hash in the policy covers every byte. The class names are shared
// with the code that writes the markup: renaming .banner.stale here alone would leave the stale
// banner without its colours.
constexpr std::string_view kStyle = R"css(
:root{color-scheme:light;--ink:#1f2328;--muted:#59636e;--line:#d1d9e0;--soft:#f6f8fa;--accent:#0550ae;--bad:#b3261e;--badbg:#fff0ee;--good:#116329;--warn:#7d4e00;--warnbg:#fff8c5}
*{box-sizing:border-box}
body{margin:0;font:16px/1.55 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","Liberation Sans",sans-serif;color:var(--ink);background:#fff}
header.site{border-bottom:1px solid var(--line);background:var(--soft)}
header.site nav{max-width:72rem;margin:0 auto;padding:.6rem 1.25rem;display:flex;gap:1.25rem;flex-wrap:wrap;align-items:baseline}
header.site .brand{font-weight:700;color:var(--ink)}
header.site a{color:var(--accent);text-decoration:none}
header.site a[aria-current]{color:var(--ink);font-weight:600;border-bottom:2px solid var(--accent)}
main{max-width:72rem;margin:0 auto;padding:1rem 1.25rem 3rem}
h1{font-size:1.75rem;line-height:1.25;margin:1rem 0 .5rem}
h2{font-size:1.3rem;margin:2rem 0 .6rem;padding-bottom:.25rem;border-bottom:1px solid var(--line)}
h3{font-size:1.1rem;margin:1.4rem 0 .4rem}
a{color:var(--accent)}
code,pre,.mono{font-family:ui-monospace,"SFMono-Regular","DejaVu Sans Mono","Liberation Mono",Menlo,monospace;font-size:.9em}
pre{background:var(--soft);border:1px solid var(--line);border-radius:6px;padding:.75rem 1rem;overflow:auto;line-height:1.4}
:not(pre)>code{background:var(--soft);border-radius:4px;padding:.1em .35em}
table{border-collapse:collapse;margin:.5rem 0 1rem;width:100%;font-size:.94rem}
th,td{border:1px solid var(--line);padding:.35rem .6rem;text-align:left;vertical-align:top}
th{background:var(--soft);font-weight:600}
tbody tr:nth-child(even){background:#fbfcfd}
td.num,th.num{text-align:right;font-variant-numeric:tabular-nums}
.banner{border-radius:6px;padding:.6rem 1rem;margin:1rem 0;border:1px solid}
.banner.stale{background:var(--badbg);border-color:#f3b0a8;color:var(--bad)}
.banner.fresh{background:#f0fff4;border-color:#a6e3b5;color:var(--good)}
.banner p{margin:.15rem 0}
.banner details{color:var(--ink);margin-top:.35rem}
.tag{display:inline-block;border-radius:1em;padding:0 .55em;font-size:.82em;border:1px solid var(--line);background:var(--soft);white-space:nowrap}
.tag.bad{background:var(--badbg);border-color:#f3b0a8;color:var(--bad)}
.tag.warn{background:var(--warnbg);border-color:#e6cf76;color:var(--warn)}
.tag.good{background:#f0fff4;border-color:#a6e3b5;color:var(--good)}
.muted{color:var(--muted)}
dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:.2rem 1rem;margin:.5rem 0 1rem}
dl.facts dt{color:var(--muted)}
dl.facts dd{margin:0}
.body{border-top:1px solid var(--line);margin-top:1.5rem}
.body h1,.body h2,.body h3{scroll-margin-top:1rem}
.matrix td.mark{text-align:center}
.matrix th.spec{writing-mode:vertical-rl;transform:rotate(180deg);white-space:nowrap;font-weight:500}
.scroll{overflow:auto}
.side{display:flex;flex-wrap:wrap;gap:0 2rem;align-items:flex-start}
table.counts{width:auto;min-width:16rem}
.graph svg{max-width:100%;height:auto}
.side>.grow{flex:1 1 32rem;min-width:0}
aside.isolated{flex:0 1 18rem}
aside.isolated h2{font-size:1.05rem;margin-top:.5rem}
aside.isolated ul{padding-left:1.1rem;margin:.25rem 0}
.filter{margin:.25rem 0 .5rem;padding:.3rem .5rem;font:inherit;border:1px solid var(--line);border-radius:6px;width:min(24rem,100%)}
th.sortable{cursor:pointer}
th.sortable::after{content:" \2195";color:var(--muted);font-weight:400}
footer{max-width:72rem;margin:0 auto;padding:1rem 1.25rem 2rem;color:var(--muted);font-size:.85rem;border-top:1px solid var(--line)}
@media print{
header.site,.filter,footer{display:none}
body{font-size:11pt}
main{max-width:none;padding:0}
a{color:inherit;text-decoration:none}
h2{break-after:avoid}
tr,pre{break-inside:avoid}
th.sortable::after{content:none}
.banner{border-width:2pt}
}
)css";

// Sorting on a header's click and filtering by text; every page reads the
// same without it.
constexpr std::string_view kScript = R"js(
(function(){
function cellText(row,i){var c=row.cells[i];return c?c.textContent.trim():"";}
function sortBy(table,i,th){
var body=table.tBodies[0];if(!body)return;
var rows=Array.prototype.slice.call(body.rows);
var asc=th.getAttribute("aria-sort")!=="ascending";
rows.sort(function(a,b){var x=cellText(a,i),y=cellText(b,i);var nx=parseFloat(x),ny=parseFloat(y);
var r=(!isNaN(nx)&&!isNaN(ny)&&String(nx)===x&&String(ny)===y)?nx-ny:x.localeCompare(y);return asc?r:-r;});
Array.prototype.forEach.call(th.parentNode.cells,function(h){h.removeAttribute("aria-sort");});
th.setAttribute("aria-sort",asc?"ascending":"descending");
rows.forEach(function(r){body.appendChild(r);});}
document.querySelectorAll("table.sortable").forEach(function(table){
var head=table.tHead;if(!head)return;
Array.prototype.forEach.call(head.rows[head.rows.length-1].cells,function(th,i){
th.classList.add("sortable");th.tabIndex=0;
th.addEventListener("click",function(){sortBy(table,i,th);});
th.addEventListener("keydown",function(e){if(e.key==="Enter")sortBy(table,i,th);});});
if(table.tBodies[0]&&table.tBodies[0].rows.length>8){
var input=document.createElement("input");input.type="search";input.className="filter";
input.placeholder="Filter rows";input.setAttribute("aria-label","Filter rows");
input.addEventListener("input",function(){var q=input.value.toLowerCase();
Array.prototype.forEach.call(table.tBodies[0].rows,function(r){r.hidden=q!==""&&r.textContent.toLowerCase().indexOf(q)<0;});});
table.parentNode.insertBefore(input,table);}});
})();
)js";

// Gives one hash source for the policy, with the single quotes its syntax requires. The 32 is the
// length of a SHA-256 digest in bytes; the cast only lets the encoder view those bytes as
// characters.
std::string hash_source(std::string_view text) {
  auto digest = sha256_bytes(text);
  return "'sha256-" +
         base64_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), 32)) + "'";
}

// Target and label go into the markup unescaped, which holds because append_page_start passes
// literals. The section is compared exactly, so a frame whose section equals none of the five
// names marks no link as current; the stylesheet underlines the marked one.
std::string nav_link(const PageFrame& frame, std::string_view section, std::string_view target,
                     std::string_view label) {
  return fmt::format("<a href=\"{}\"{}>{}</a>", site_link(frame.depth, target),
                     frame.section == section ? " aria-current=\"page\"" : "", label);
}

// Every page says the verdict; the overview alone carries the detail, which
// for a large corpus would otherwise be repeated on every page.
std::string banner(const PageFrame& frame, const FreshnessView& freshness) {
  // Only the colour and the opening warning depend on clean(): both verdict lines are written
  // either way.
  const bool clean = freshness.clean();
  const bool detailed = frame.section == "overview";
  // The link at the end of this function aims at this id on the overview, so the two must change
  // together.
  std::string out = fmt::format("<div class=\"banner {}\" id=\"r:freshness\" role=\"status\">",
                                clean ? "fresh" : "stale");
  if (!clean)
    out +=
        "<p><strong>This report shows a ledger that is not current.</strong> `brackwell check` "
        "says:</p>";
  // Remembers detail found in either half, because the link after the loop is written once even
  // when both have some.
  bool any_detail = false;
  // Pointers keep the verdicts from being copied; the registry's line comes first on every page.
  for (const HalfVerdict* half : {&freshness.registry, &freshness.index}) {
    out += "<p class=\"mono\">" + html_text(half->line) + "</p>";
    any_detail = any_detail || !half->detail.empty();
    if (detailed && !half->detail.empty()) {
      out += "<details><summary>Details</summary><pre>"sv;
      // Line breaks are kept inside pre, so one newline after each escaped line is enough to lay
      // the detail out.
      for (const std::string& line : half->detail) out += html_text(line) + "\n";
      out += "</pre></details>"sv;
    }
  }
  // Tests for detail rather than for a stale verdict, so the link appears only when the overview
  // has more to show.
  if (!detailed && any_detail)
    out += "<p><a href=\"" + site_link(frame.depth, "index.html#r:freshness") +
           "\">The details are on the overview.</a></p>";
  return out + "</div>";
}

}  // namespace

// A hash admits a matching style or script element, not style attributes or inline event handlers,
// so content relying on those has no effect in a browser. Image files are refused too, while
// inline SVG still draws. The policy holds single quotes but no double quote, so it fits the meta
// tag's attribute unescaped.
const std::string& content_security_policy() {
  // The same on every page: hashed once.
  static const std::string policy = fmt::format(
      "default-src 'none'; style-src {}; script-src {}; img-src 'none'; base-uri 'none'; "
      "form-action 'none'",
      hash_source(kStyle), hash_source(kScript));
  return policy;
}

// The caller must already have escaped any text in main_html, as it is appended unchanged.
std::string render_page(const PageFrame& frame, const FreshnessView& freshness,
                        std::string_view main_html) {
  std::string out;
  // The 8192 is headroom for the frame: content of 20000 bytes reserves 28192. A longer frame
  // costs a reallocation, nothing more.
  out.reserve(main_html.size() + 8192);
  append_page_start(out, frame, freshness);
  out += main_html;
  append_page_end(out);
  return out;
}

// Leaves the body and main elements open for the caller's content; append_page_end closes them. It
// appends without clearing, so the buffer should be empty on entry for the doctype to come first.
void append_page_start(std::string& out, const PageFrame& frame, const FreshnessView& freshness) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"sv;
  // The policy must precede the style element, because a policy given in a meta tag governs only
  // what follows it.
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\""sv;
  out += content_security_policy();
  out += "\">\n"sv;
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"sv;
  out += "<meta name=\"referrer\" content=\"no-referrer\">\n"sv;
  out += "<title>"sv;
  // Escaped here, so callers pass the title raw; escaping it earlier would show entities in the
  // browser's tab.
  append_html_text(out, frame.title);
  out += "</title>\n<style>"sv;
  // Nothing may come between the tags and this text, not even a line break: the browser hashes the
  // element's whole content.
  out += kStyle;
  out += "</style>\n</head>\n<body>\n"sv;
  out +=
      "<header class=\"site\"><nav aria-label=\"Site\"><span class=\"brand\">brackwell "
      "report</span>";
  out += nav_link(frame, "overview", "index.html", "Overview");
  // Specs and Packages lead to sections of index.html, yet a page whose frame names one of them
  // still marks that link as current.
  out += nav_link(frame, "specs", "index.html#r:specs", "Specs");
  out += nav_link(frame, "packages", "index.html#r:packages", "Packages");
  out += nav_link(frame, "graph", "graph.html", "Relation graph");
  out += nav_link(frame, "gaps", "gaps.html", "Gaps");
  out += "</nav></header>\n<main>\n"sv;
  out += banner(frame, freshness);
}

void append_page_end(std::string& out) {
  out +=
      "\n</main>\n<footer>Written by brackwell-report from the committed registry and "
      "codebase index.</footer>\n<script>";
  // Comes after the content because the script looks for sortable tables as soon as it runs, and
  // by then the parser has built them. The byte-for-byte rule of the style element holds here too.
  out += kScript;
  out += "</script>\n</body>\n</html>\n"sv;
}

}  // namespace brackwell::report
