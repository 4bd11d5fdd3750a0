/*
 * Builds HTML report sites from a scratch copy of the demo repository and checks the files that
 * come out. A test edits the copy, commits it (through refresh when the compiled ledger and index
 * must follow the edit), runs the report into a separate temporary directory and reads the whole
 * site back into a map from path to bytes. Most checks are then plain text searches in that map,
 * helped by small functions that pull out attributes and follow links. Two tests also hand the
 * site to a real browser and are skipped where that is not installed.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

// Keys are paths relative to the site with forward slashes, such as
// "specs/002-balance-report.html". Files are read in binary mode so that two sites can be compared
// byte for byte.
std::map<std::string, std::string> read_site(const fs::path& site) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(entry.path(), site).generic_string()] = bytes.str();
  }
  return files;
}

// The ampersand entity has to come last. Text that shows a literal "&lt;" is stored as "&amp;lt;";
// decoding the ampersand first would leave "&lt;" for a later round to turn into "<".
std::string html_unescaped(std::string text) {
  for (auto [from, to] :
       {std::pair{"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
      text.replace(at, std::string_view(from).size(), to);
      // Steps past the replacement, so an ampersand just written is not read again as the start of
      // another entity: "&amp;amp;" becomes "&amp;" and stays so.
      at += std::string_view(to).size();
    }
  }
  return text;
}

std::vector<std::string> attribute_values(const std::string& html, const std::string& name) {
  std::vector<std::string> values;
  // The space or newline before the name keeps "href" from matching inside "xlink:href", which is
  // why broken_links asks for both. Values must be in double quotes, and the name goes into the
  // pattern unescaped, so it must hold no regex operators.
  const std::regex pattern("[ \n]" + name + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern);
       it != std::sregex_iterator(); ++it)
    values.push_back(html_unescaped((*it)[1].str()));
  return values;
}

// Decodes byte by byte, so a UTF-8 character written as several escapes comes back whole. In
// "a%20b" the escape at index 1 gives a space and the index jumps to the "b".
std::string percent_decoded_path(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the sign: "%20" passes with 0 + 2 < 3, while the
    // cut-off "a%2" fails with 1 + 2 < 3 and is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every link of every page lands: a page of the site and an id on it, or a
// file of the repository beside it. Returns the problems.
std::vector<std::string> broken_links(const fs::path& site) {
  // Ids of all pages are gathered before any link is followed, because a link may point to a page
  // that comes later in the map.
  std::map<std::string, std::set<std::string>> ids;
  const auto files = read_site(site);
  for (const auto& [path, bytes] : files) {
    if (!path.ends_with(".html")) continue;
    for (const std::string& id : attribute_values(bytes, "id")) ids[path].insert(id);
  }
  std::vector<std::string> problems;
  for (const auto& [path, bytes] : files) {
    if (!path.ends_with(".html")) continue;
    std::vector<std::string> targets = attribute_values(bytes, "href");
    for (const std::string& svg_target : attribute_values(bytes, "xlink:href"))
      targets.push_back(svg_target);
    for (const std::string& href : targets) {
      // Absolute web links count as problems here, so this check suits a site built without
      // --source-url.
      if (href.starts_with("http://") || href.starts_with("https://")) {
        problems.push_back(path + ": goes to the network: " + href);
        continue;
      }
      // Without a "#", find gives npos, so substr returns the whole href and the fragment stays
      // empty. A bare "#notes" leaves the file part empty and points back at the page itself.
      size_t hash = href.find('#');
      std::string file = percent_decoded_path(href.substr(0, hash));
      std::string fragment = hash == std::string::npos ? "" : href.substr(hash + 1);
      // Links are resolved from the directory of their page: "../index.html" on "specs/a.html"
      // becomes "specs/../index.html", which normalizes to "index.html", a key that files can be
      // asked for.
      fs::path target = file.empty() ? site / path : (site / path).parent_path() / file;
      target = target.lexically_normal();
      std::string inside = target.lexically_relative(site).generic_string();
      // A path that still climbs out of the site is meant for the repository, so it is looked up
      // on disk and its fragment is not checked.
      if (inside.starts_with("..")) {
        if (!fs::exists(target)) problems.push_back(path + ": no repository file " + href);
        continue;
      }
      if (!files.contains(inside)) {
        problems.push_back(path + ": no page " + href);
      } else if (!fragment.empty() && !ids[inside].contains(fragment)) {
        problems.push_back(path + ": no id '" + fragment + "' in " + inside);
      }
    }
  }
  return problems;
}

// Gives each test its own copy of the demo and an output directory outside it, so that writing a
// site does not change the state of the repository being reported on.
class ReportHtmlE2e : public ::testing::Test {
 protected:
  // The files are only copied here. Each test commits them itself, by refresh or commit_all,
  // before it runs the report.
  void SetUp() override {
    fs::copy(source_dir() / "examples/demo", repo_.path(), fs::copy_options::recursive);
  }

  // The corpus compiled and indexed again after a change, and committed.
  void refresh(const std::string& message) {
    // A failed ASSERT returns from this helper alone; the calling test records the failure but
    // carries on.
    ASSERT_EQ(run_in_repo(repo_, {"compile"}).status, 0);
    CliOutput index = run_in_repo(repo_, {"index"});
    ASSERT_EQ(index.status, 0) << index.err;
    repo_.commit_all(message);
  }

  // Extra arguments land after --out, so they are read as options of html, while --repo stands
  // before the command.
  CliOutput report_into(const fs::path& out, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--repo", repo_.path().string(), "html", "--out",
                                     out.string()};
    args.insert(args.end(), more.begin(), more.end());
    return run_report(args);
  }

  // The title is placed between single quotes in the YAML front matter. Backslashes therefore stay
  // literal, but a single quote inside the title must already be doubled by the caller. The
  // dependency on 001-ledger-entries gives every such spec an edge in the graph.
  void add_spec(const std::string& id, const std::string& title, const std::string& body) {
    repo_.write("specs/" + id + "/spec.md",
                "---\nid: " + id + "\ntitle: '" + title +
                    "'\nstatus: draft\ncreated: 2026-05-01\nsummary: A spec for the report.\n"
                    "kind: feature\ndomain: ledger\ndepends_on:\n  - 001-ledger-entries\n---\n" +
                    body);
  }

  GitRepo repo_;
  TempDir out_;
};

TEST_F(ReportHtmlE2e, DemoSiteLinksLandAndTwoRunsGiveTheSameBytes) {
  // Links between spec bodies, anchors brackwell and the forge spell
  // differently, repeated and empty headings.
  add_spec("005-report-links", "Report links",
           "# Report links\n\nSee [immutability](../001-ledger-entries/spec.md#immutability), "
           "[the code](../../crates/ledger/src/entry.rs) and [below](#q-a-faq).\n\n"
           "## Q&A / FAQ\n\ntext\n\n## Notes\n\none\n\n## Notes\n\ntwo\n\n## 日本語\n\nthree\n\n"
           "Setext heading\n--------------\n");
  refresh("links");
  // The two runs write to differently named directories, so an output path that leaked into a page
  // would also break the comparison below.
  CliOutput first = report_into(out_.path() / "one");
  ASSERT_EQ(first.status, 0) << first.err;
  CliOutput second = report_into(out_.path() / "two");
  ASSERT_EQ(second.status, 0) << second.err;

  const auto one = read_site(out_.path() / "one");
  // Compares names as well as contents: a file present in one run alone fails too.
  EXPECT_EQ(one, read_site(out_.path() / "two"));
  for (const char* page :
       {"index.html", "graph.html", "specs/002-balance-report.html", "packages/crates_ledger.html",
        "matrix/crates_ledger.html", "matrix/crates_ledger.csv"})
    EXPECT_TRUE(one.contains(page)) << page;
  EXPECT_NE(one.at("graph.html").find("<svg"), std::string::npos);
  for (const std::string& problem : broken_links(out_.path() / "one")) ADD_FAILURE() << problem;

  // "Q&A / FAQ" needs both spellings. Turning each run of other characters into one dash gives
  // "q-a-faq"; dropping the punctuation and turning each of the two remaining spaces into a dash
  // gives "qa--faq". The second "Notes" gets the suffix "-1".
  const std::string& links = one.at("specs/005-report-links.html");
  for (const char* id : {"id=\"q-a-faq\"", "id=\"qa--faq\"", "id=\"notes\"", "id=\"notes-1\"",
                         "id=\"h:L", "id=\"setext-heading\""})
    EXPECT_NE(links.find(id), std::string::npos) << id;
  // The link was written against the source tree as "../001-ledger-entries/spec.md"; both pages
  // sit in specs/ on the site, so it must come out as a plain sibling name.
  EXPECT_NE(links.find("href=\"001-ledger-entries.html#immutability\""), std::string::npos);
  for (const auto& [path, bytes] : one) {
    if (!path.ends_with(".html")) continue;
    // Matches just the start of the policy, since the hash that follows depends on the style text.
    EXPECT_NE(bytes.find("content=\"default-src 'none'; style-src 'sha256-"), std::string::npos)
        << path;
    EXPECT_NE(bytes.find("spec-registry: fresh"), std::string::npos) << path;
  }
}

// The overview's coverage names the comment headers `index coverage` names,
// though the report takes them from check's reading of the sources.
TEST_F(ReportHtmlE2e, CoverageNamesTheNearMissesIndexCoverageNames) {
  // One header here and two in doc.rs make the 3 that both outputs must show, so the demo itself
  // must add none.
  repo_.write("crates/ledger/src/near.rs", "// Spec: 999-nowhere\npub fn near() {}\n");
  repo_.write("crates/ledger/src/doc.rs",
              "//! Spec: 001-ledger-entries\n//!Spec: 404-gone\npub fn doc() {}\n");
  refresh("near misses");
  CliOutput coverage = run_in_repo(repo_, {"index", "coverage"});
  // Status 1 is accepted as well as 0; the listing is what matters here.
  ASSERT_LE(coverage.status, 1) << coverage.err;
  const std::string heading = "near-miss comment headers (claimed nothing): 3\n";
  ASSERT_NE(coverage.out.find(heading), std::string::npos) << coverage.out;
  CliOutput site = report_into(out_.path() / "site");
  ASSERT_EQ(site.status, 0) << site.err;
  // Copies the page out, because the map returned by read_site is gone at the end of this
  // statement.
  const std::string overview = read_site(out_.path() / "site").at("index.html");
  EXPECT_NE(overview.find("Comment headers that claimed nothing: 3</summary>"), std::string::npos);
  // Each row as the text prints it: "    {path}:{line} {reason}[ (names {id})]".
  std::istringstream lines(coverage.out.substr(coverage.out.find(heading) + heading.size()));
  // The list ends at the first line not indented by four spaces.
  for (std::string line; std::getline(lines, line) && line.starts_with("    ");) {
    // For "    crates/ledger/src/near.rs:1 ..." the colon is at 29, so the path is the 25
    // characters from 4 on. The rest, colon included, must follow the link's closing tag directly.
    const size_t colon = line.find(':');
    const std::string path = line.substr(4, colon - 4);
    const std::string rest = line.substr(colon);
    EXPECT_NE(overview.find(">" + path + "</a>" + rest), std::string::npos) << line;
  }
}

// Each spec page lists the findings `lint` reports on that spec, though the
// report takes the index's mappings and its unwitnessed claims from check.
TEST_F(ReportHtmlE2e, SpecPagesListTheFindingsLintReports) {
  // The heading gives the file an "intro" anchor but no "later" one, so of the two planned
  // sections claimed below just the first resolves.
  repo_.write("docs/guide.md", "# Intro\n\ntext\n");
  repo_.write("notes/plan.txt", "a file no content hash covers\n");
  repo_.write("specs/005-lint-gaps/spec.md",
              "---\nid: 005-lint-gaps\ntitle: Lint gaps\nstatus: draft\ncreated: 2026-05-01\n"
              "summary: Findings the lint reports.\nkind: feature\ndomain: ledger\n"
              "establishes:\n  - {kind: section, file: docs/guide.md, anchor: intro, planned: true}\n"
              "  - {kind: section, file: docs/guide.md, anchor: later, planned: true}\n"
              "  - notes/plan.txt\n---\n# Lint gaps\n\ntext\n");
  refresh("lint gaps");
  CliOutput lint = run_in_repo(repo_, {"lint", "--json"});
  ASSERT_LE(lint.status, 1) << lint.err;
  std::set<std::string> codes;
  CliOutput site = report_into(out_.path() / "site");
  ASSERT_EQ(site.status, 0) << site.err;
  const auto pages = read_site(out_.path() / "site");
  const std::string& page = pages.at("specs/005-lint-gaps.html");
  const size_t from = page.find("<h2 id=\"r:lint\">");
  // If no further heading follows, this is npos and the substr below runs to the end of the page.
  const size_t to = page.find("<h2", from + 1);
  ASSERT_NE(from, std::string::npos);
  // Unescaped, so that messages can be looked up exactly as the JSON holds them.
  const std::string section = html_unescaped(page.substr(from, to - from));
  const auto verdict = nlohmann::json::parse(lint.out);
  for (const auto& finding : verdict["report"]) {
    if (finding["path"] != "specs/005-lint-gaps/spec.md") continue;
    const std::string code = finding["code"];
    // Collected so that the loop cannot pass on an empty list: the two codes expected below must
    // really have turned up.
    codes.insert(code);
    EXPECT_NE(section.find(code), std::string::npos) << code;
    EXPECT_NE(section.find(finding["message"].get<std::string>()), std::string::npos) << code;
  }
  // The planned unit that resolves, and the claimed file no hash covers.
  EXPECT_TRUE(codes.contains("L-012")) << lint.out;
  EXPECT_TRUE(codes.contains("L-008")) << lint.out;
}

TEST_F(ReportHtmlE2e, HostileSpecTextsRenderInert) {
  struct Hostile {
    std::string title;
    std::string body;
  };
  const std::vector<Hostile> cases = {
      {"<script>alert(1)</script>", "<script>alert(2)</script>\n\n<img src=x onerror=alert(3)>\n"},
      {"\"><img src=x onerror=alert(4)>",
       "[click](javascript:alert(5)) <a href=\"javascript:x\">a</a>\n"},
      {"abc\u202Edcba", "```\nif (x \u202E) {}\n```\n\nplain \u2066text\u2069\n"},
      {"\\N \\G \\l\\\" ]; evil [label=\"pwn", "![img](https://example.invalid/x.png)\n"},
      {"a & b < c > d", "<style>body{display:none}</style>\n<iframe src=x></iframe>\n"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Doubles single quotes for add_spec's quoted title: "it's" becomes "it''s". The step of 2
    // skips both quotes, otherwise the loop would find the second one again and never end.
    std::string title = cases[i].title;
    for (size_t at = 0; (at = title.find('\'', at)) != std::string::npos; at += 2)
      title.insert(at, "'");
    add_spec("01" + std::to_string(i) + "-hostile", title, "# Hostile\n\n" + cases[i].body);
  }
  refresh("hostile");
  CliOutput run = report_into(out_.path() / "site");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto site = read_site(out_.path() / "site");
  for (const auto& [path, bytes] : site) {
    if (!path.ends_with(".html")) continue;
    size_t scripts = 0;
    for (size_t at = 0; (at = bytes.find("<script", at)) != std::string::npos; ++at) ++scripts;
    // The one script is the page's own; any more would mean that spec text became markup.
    EXPECT_EQ(scripts, 1u) << path;
    // Each string is chosen to miss harmless output. "<style>body" passes over the page's own
    // style element, and "onerror=alert(4)>" needs a raw ">", which escaped text does not have.
    for (const char* markup :
         {"<img", "<iframe", "<style>body", "javascript:", "\u202E", "\u2066", "onerror=alert(4)>"})
      EXPECT_EQ(bytes.find(markup), std::string::npos) << path << " holds " << markup;
    // Nothing is fetched: an image is shown as a link to it.
    EXPECT_TRUE(attribute_values(bytes, "src").empty()) << path;
  }
  const std::string& graph = site.at("graph.html");
  // Graphviz's escapes stay text: the node's own name never shows.
  EXPECT_NE(graph.find("\\N \\G \\l\\&quot; ]; evil [label=&quot;pwn"), std::string::npos);
  // Case 2 becomes spec 012. Its direction-changing character is shown as a visible code between
  // angle quotes instead of being passed through.
  EXPECT_NE(site.at("specs/012-hostile.html").find("\u2039U+202E\u203A"), std::string::npos);
}

// Titles Graphviz would read as its own escapes, or refuse for their
// length, come out as written, and the graph is not lost for them.
TEST_F(ReportHtmlE2e, GraphKeepsEscapesAndLongTitlesAsText) {
  // These are single backslashes once C++ has read the literal, and the single-quoted YAML keeps
  // them.
  add_spec("010-node", "C:\\Node\\Graph \\E\\L\\T\\H\\l\\r", "# Node\n");
  add_spec("011-long", std::string(20000, 'w'), "# Long\n");
  refresh("titles");
  CliOutput run = report_into(out_.path() / "site");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto site = read_site(out_.path() / "site");
  const std::string& graph = site.at("graph.html");
  ASSERT_NE(graph.find("<svg"), std::string::npos) << graph.substr(0, 4000);
  EXPECT_NE(graph.find("xlink:title=\"010-node — C:\\Node\\Graph \\E\\L\\T\\H\\l\\r\""),
            std::string::npos);
  EXPECT_NE(graph.find(">C:\\Node\\Graph \\E\\L\\T\\H\\l\\r</text>"), std::string::npos);
  // The node label is cut to 40 characters plus an ellipsis, while the tooltip may be longer: the
  // next check allows up to 300 in a row.
  EXPECT_NE(graph.find(">" + std::string(40, 'w') + "…</text>"), std::string::npos);
  EXPECT_EQ(graph.find(std::string(301, 'w')), std::string::npos) << "the tooltip is cut";
  // The spec's own page draws it with what it names.
  const std::string& page = site.at("specs/010-node.html");
  size_t figure = page.find("id=\"r:neighbourhood\"");
  ASSERT_NE(figure, std::string::npos);
  // Searching from the figure's id on, and for "xlink:href", ties the match to the drawing rather
  // than to an ordinary link higher up the page.
  EXPECT_NE(page.find("xlink:href=\"../specs/001-ledger-entries.html\"", figure),
            std::string::npos);
}

// Without a working `dot` every page still comes, says why in plain words
// and lists the relations.
TEST_F(ReportHtmlE2e, GraphWithoutDotSaysWhyAndListsTheRelations) {
  repo_.commit_all("demo");
  TempDir bin;
  fs::create_directories(bin.path() / "missing");
  fs::create_directories(bin.path() / "failing");
  // The child's PATH will be a single directory, so git has to be linked into it; the printed path
  // ends in a newline, which is cut off below.
  const std::string git = run_command({"sh", "-c", "command -v git"}).out;
  for (const char* dir : {"missing", "failing"})
    fs::create_symlink(git.substr(0, git.find('\n')), bin.path() / dir / "git");
  // Stands in for a dot that starts but fails. It uses shell builtins alone, so the reduced PATH
  // does not affect it.
  bin.write("failing/dot", "#!/bin/sh\necho 'Error: syntax error in line 1' >&2\nexit 1\n");
  fs::permissions(bin.path() / "failing/dot", fs::perms::owner_all);
  struct Case {
    const char* dir;
    std::string said;
  };
  // The first message stops at the open parenthesis because what follows is the system's own
  // reason. Its apostrophe is written as an entity since the search runs on raw HTML.
  for (const Case& c : std::vector<Case>{
           {"missing", "The graph was not laid out: Graphviz&#39;s `dot` could not be run ("},
           {"failing",
            "The graph was not laid out: `dot` exited with status 1: Error: syntax error in line "
            "1"}}) {
    const fs::path out = out_.path() / c.dir;
    // Called directly because report_into has no way to pass an environment.
    CliOutput run = run_report({"--repo", repo_.path().string(), "html", "--out", out.string()},
                               {.env = {{"PATH", (bin.path() / c.dir).string()}}});
    ASSERT_EQ(run.status, 0) << c.dir << ": " << run.err;
    const auto site = read_site(out);
    const std::string& graph = site.at("graph.html");
    EXPECT_NE(graph.find(c.said), std::string::npos) << c.dir << graph.substr(0, 6000);
    EXPECT_EQ(graph.find("Some("), std::string::npos) << c.dir;
    // The spec must be named after the start of the table, so a mention earlier on the page does
    // not count.
    size_t table = graph.find("id=\"r:edges\"");
    ASSERT_NE(table, std::string::npos) << c.dir;
    EXPECT_NE(graph.find("002-balance-report.html", table), std::string::npos) << c.dir;
    EXPECT_NE(site.at("specs/002-balance-report.html").find(c.said), std::string::npos) << c.dir;
  }
}

TEST_F(ReportHtmlE2e, StaleLedgerIsSaidOnEveryPage) {
  repo_.commit_all("demo");
  std::string spec = repo_.read("specs/002-balance-report/spec.md");
  // The 18 is the length of "computed on demand". If the demo's wording changes, find gives npos
  // and replace throws. The edit comes after the commit, with no compile or index, which is what
  // makes the ledger stale.
  spec.replace(spec.find("computed on demand"), 18, "computed when asked");
  repo_.write("specs/002-balance-report/spec.md", spec);
  CliOutput run = report_into(out_.path() / "site");
  // A stale ledger is reported on the pages, not through the exit status.
  ASSERT_EQ(run.status, 0) << run.err;
  for (const auto& [path, bytes] : read_site(out_.path() / "site")) {
    if (!path.ends_with(".html")) continue;
    EXPECT_NE(bytes.find("This report shows a ledger that is not current"), std::string::npos)
        << path;
    EXPECT_NE(bytes.find("spec-registry: STALE"), std::string::npos) << path;
  }
  EXPECT_FALSE(repo_.exists("out")) << "the report writes nothing but the site";
  // The test's own unstaged edit is the single entry. The directory "out" is checked apart, as git
  // status does not list ignored paths.
  EXPECT_EQ(repo_.git({"status", "--porcelain"}), " M specs/002-balance-report/spec.md\n");
}

TEST_F(ReportHtmlE2e, OutputDirectoryIsReplacedWholeOnlyWhenTheReportMadeIt) {
  repo_.commit_all("demo");
  out_.write("theirs/notes.txt", "keep me");
  out_.write("a-file", "x");
  for (const char* place : {"theirs", "a-file"}) {
    CliOutput refused = report_into(out_.path() / place);
    EXPECT_EQ(refused.status, 3) << place;
    EXPECT_NE(refused.err.find("--out"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(out_.read("theirs/notes.txt"), "keep me");
  EXPECT_EQ(out_.read("a-file"), "x");

  // The first run finds an empty directory and the second finds the report's own site; both may be
  // written to.
  fs::create_directory(out_.path() / "empty");
  ASSERT_EQ(report_into(out_.path() / "empty").status, 0);
  CliOutput again = report_into(out_.path() / "empty");
  ASSERT_EQ(again.status, 0) << again.err;
  // A file the report did not write makes the site someone else's too.
  out_.write("empty/leftover.html", "old");
  CliOutput mixed = report_into(out_.path() / "empty");
  EXPECT_EQ(mixed.status, 3) << mixed.err;
  EXPECT_EQ(out_.read("empty/leftover.html"), "old");
  EXPECT_TRUE(out_.exists("empty/index.html"));
  // Nothing is left beside it.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out_.path())) ++entries;
  // These are "theirs", "a-file" and "empty"; a leftover working directory would make it four.
  EXPECT_EQ(entries, 3u);
}

TEST_F(ReportHtmlE2e, SourceUrlLinksClaimsToTheForgeAtTheCommit) {
  const std::string commit = repo_.commit_all("demo");
  CliOutput run =
      report_into(out_.path() / "site",
                  {"--source-url", "https://forge.example/r/{commit}/{path}#L{first}-L{last}"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = read_site(out_.path() / "site").at("specs/002-balance-report.html");
  // The line range comes from the demo's balance.rs, so moving that code means changing these
  // numbers.
  EXPECT_NE(
      page.find("https://forge.example/r/" + commit + "/crates/ledger/src/balance.rs#L19-L26"),
      std::string::npos);
  // The closing quote right after the path shows that the template's "#L{first}-L{last}" is
  // dropped when a link has no line range.
  EXPECT_NE(page.find("https://forge.example/r/" + commit + "/specs/002-balance-report/spec.md\""),
            std::string::npos);
  // In order: a scheme other than the web's, an unknown placeholder, no {path} at all, and a quote
  // that would end the attribute.
  for (const char* bad : {"javascript:alert(1)/{path}", "https://x/{path}/{branch}",
                          "https://x/nopath", "https://x/{path}\"onclick"}) {
    CliOutput refused = report_into(out_.path() / "bad", {"--source-url", bad});
    EXPECT_EQ(refused.status, 3) << bad;
    // The template must be refused before the output directory is created.
    EXPECT_FALSE(out_.exists("bad")) << bad;
  }
}

// A real browser over the demo's pages: Debian's Chromium, driven by the
// pinned playwright-core that scripts/setup --tests fetches.
TEST_F(ReportHtmlE2e, DemoPagesRenderInChromium) {
  const fs::path playwright = source_dir() / "third_party/playwright-core";
  if (!fs::exists("/usr/bin/chromium") || !fs::exists(playwright / "index.mjs"))
    GTEST_SKIP()
        << "Chromium or playwright-core is not installed (scripts/setup --tests installs both)";
  repo_.commit_all("demo");
  ASSERT_EQ(report_into(out_.path() / "site").status, 0);
  // Pictures go beside the report binary, not into a TempDir, so they can be looked at after the
  // run. Old ones are cleared first, or the check at the end could pass on a picture from an
  // earlier run.
  const fs::path shots = fs::path(BRACKWELL_REPORT_BIN).parent_path() / "report-screenshots";
  fs::remove_all(shots);
  fs::create_directories(shots);
  CliOutput run =
      run_command({"node", (source_dir() / "tests/tools/report_browser.mjs").string(),
                   playwright.string(), (out_.path() / "site").string(), shots.string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(fs::exists(shots / "00-index.html.png"));
}

// A corpus above the grouping bound whose specs have no domain: the corpus
// graph draws a node per part of it (by the words of the ids), each leads to
// that part's own page, and every page renders in a real browser.
TEST_F(ReportHtmlE2e, AGroupedCorpusWithoutDomainsRendersInChromium) {
  const fs::path playwright = source_dir() / "third_party/playwright-core";
  if (!fs::exists("/usr/bin/chromium") || !fs::exists(playwright / "index.mjs"))
    GTEST_SKIP()
        << "Chromium or playwright-core is not installed (scripts/setup --tests installs both)";
  const char* areas[] = {"auth", "billing", "cart"};
  // Makes ids 100 to 264, 55 per area. Each spec depends on the one three before it, which is in
  // the same area: i = 4 gives 104-billing-item, depending on 101-billing-item.
  for (int i = 0; i < 165; ++i) {
    const std::string id = std::to_string(100 + i) + "-" + areas[i % 3] + "-item";
    std::string depends;
    if (i >= 3)
      depends = "depends_on:\n  - " + std::to_string(100 + i - 3) + "-" + areas[i % 3] + "-item\n";
    // Every tenth spec also depends on 100-auth-item, which adds edges between areas, as from
    // 105-cart-item.
    if (i % 10 == 5)
      depends += std::string(depends.empty() ? "depends_on:\n" : "") + "  - 100-auth-item\n";
    repo_.write("specs/" + id + "/spec.md",
                "---\nid: " + id + "\ntitle: 'Item " + std::to_string(i) +
                    "'\nstatus: draft\ncreated: 2026-05-01\nsummary: S.\nkind: feature\n" +
                    depends + "---\n# " + std::to_string(100 + i) + ": Item\n\n## Part\n\nText.\n");
  }
  // Removes the demo's own specs so that just the generated ones remain; with ec, remove_all does
  // not throw.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(repo_.path() / "specs"))
    if (!entry.path().filename().string().ends_with("-item")) fs::remove_all(entry.path(), ec);
  // Run here rather than through refresh, so that a failed ASSERT ends the test itself.
  ASSERT_EQ(run_in_repo(repo_, {"compile"}).status, 0);
  ASSERT_EQ(run_in_repo(repo_, {"index"}).status, 0);
  repo_.commit_all("grouped");
  ASSERT_EQ(report_into(out_.path() / "site").status, 0);
  const auto site = read_site(out_.path() / "site");
  const std::string& graph = site.at("graph.html");
  for (const char* group : {"(no domain) › auth", "(no domain) › billing", "(no domain) › cart"})
    EXPECT_NE(graph.find(group), std::string::npos) << group;
  // One page per area, numbered from 1: three areas, so there is no fourth.
  EXPECT_TRUE(site.contains("graph/domain-3.html"));
  EXPECT_FALSE(site.contains("graph/domain-4.html"));
  // A directory of its own, so that clearing it leaves the other browser test's pictures alone.
  const fs::path shots =
      fs::path(BRACKWELL_REPORT_BIN).parent_path() / "report-screenshots-grouped";
  fs::remove_all(shots);
  fs::create_directories(shots);
  CliOutput run =
      run_command({"node", (source_dir() / "tests/tools/report_browser.mjs").string(),
                   playwright.string(), (out_.path() / "site").string(), shots.string(), "graphs"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(fs::exists(shots / "01-graph.html.png"));
  // Picture names hold a running number and the page's path with the slash turned into an
  // underscore.
  EXPECT_TRUE(fs::exists(shots / "03-graph_domain-1.html.png"));
}

}  // namespace
}  // namespace brackwell::testing
