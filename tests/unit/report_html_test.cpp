#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/record_text.h"
#include "core/support/json_value.h"
#include "report/graph_layout.h"
#include "report/html_blocks.h"
#include "report/html_markdown.h"
#include "report/html_site.h"
#include "report/html_text.h"
#include "report/source_links.h"
#include "tests/support/spec_records.h"

namespace brackwell::report {
namespace {

TEST(ReportHtmlText, EscapesMarkupAndShowsHiddenCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"},
      {"abc\u202Edcba", "abc\u2039U+202E\u203Adcba"},
      {"a\u2066b\u2069\u200Bc", "a\u2039U+2066\u203Ab\u2039U+2069\u203A\u2039U+200B\u203Ac"},
      {std::string("x\x01y\x7f", 4), "x\u2039U+0001\u203Ay\u2039U+007F\u203A"},
      {"bad \xff byte", "bad \uFFFD byte"},
      {"line\nnext\ttab", "line\nnext\ttab"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_text(c.in), c.out) << c.in;
}

// Plain text is looked at several bytes at a time: a character to rewrite
// is found wherever it stands in such a run, and appending writes the same.
TEST(ReportHtmlText, FindsWhatToRewriteAtEveryPosition) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"<", "&lt;"},
      {"&", "&amp;"},
      {"'", "&#39;"},
      {"\"", "&quot;"},
      {std::string(1, '\0'), "\u2039U+0000\u203A"},
      {"\x1f", "\u2039U+001F\u203A"},
      {"\x7f", "\u2039U+007F\u203A"},
      {"\u202E", "\u2039U+202E\u203A"},
      {"\xc3", "\uFFFD"},
      {"\u00e9", "\u00e9"},
      {"\n", "\n"},
      {">", "&gt;"},
      {"\t", "\t"},
      {"\r", "\r"},
      {"~ ", "~ "},
      {"\x80", "\uFFFD"},
      {"\u009f", "\u2039U+009F\u203A"},
  };
  // Long enough that the character falls in each sixteen-byte block and in
  // the bytes left after them.
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  for (const Case& c : cases) {
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::string in = plain.substr(0, at) + c.in + plain.substr(at);
      const std::string out = plain.substr(0, at) + c.out + plain.substr(at);
      EXPECT_EQ(html_text(in), out) << at;
      std::string appended = "<kept>";
      append_html_text(appended, in);
      EXPECT_EQ(appended, "<kept>" + out) << at;
    }
  }
  EXPECT_EQ(show_hidden_characters(plain + "<\u202E>" + plain),
            plain + "<\u2039U+202E\u203A>" + plain);
  // The view shows the same text, and is the text itself when it shows
  // nothing hidden, wherever in a word the character that does sits.
  for (const Case& c : cases) {
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::string in = plain.substr(0, at) + c.in + plain.substr(at);
      const std::string shown = show_hidden_characters(in);
      std::string storage;
      const std::string_view view = show_hidden_characters(in, storage);
      EXPECT_EQ(view, shown) << at;
      EXPECT_EQ(view.data() == in.data(), shown == in) << at;
    }
  }
}

TEST(ReportHtmlText, DotLabelsKeepGraphvizEscapesAsText) {
  EXPECT_EQ(dot_escape("\\N \\G \\l"), "\\\\N \\\\G \\\\l");
  EXPECT_EQ(dot_escape("say \"hi\"\nthere"), "say \\\"hi\\\" there");
  EXPECT_EQ(dot_escape("<b> & </b>"), "&lt;b&gt; &amp; &lt;/b&gt;");
  EXPECT_EQ(dot_escape("x\u202Ey"), "x\u2039U+202E\u203Ay");
}

TEST(ReportHtmlText, ForgeSlugs) {
  struct Case {
    const char* title;
    const char* slug;
  };
  for (const Case& c :
       std::vector<Case>{{"Q&A / FAQ", "qa--faq"},
                         {"§3.2 Route table", "32-route-table"},
                         {"snake_case_name", "snake_case_name"},
                         {"Mixed-Case ~Tilde~ `code` 123!", "mixed-case-tilde-code-123"},
                         {"Tab\there\x7f", "tabhere"},
                         {"Ünïcode", "ünïcode"},
                         {"日本語", "日本語"}})
    EXPECT_EQ(forge_slug(c.title), c.slug) << c.title;
}

// A spec page shows its record's declarations from the record's canonical
// text: the markup is what the value tree the text parses to gives, for
// every shape of value, escapes, hidden characters and number forms.
TEST(ReportHtmlBlocks, DeclarationsFromTextAreTheTreesMarkup) {
  const std::vector<std::string> shapes = {
      "{}",
      "[]",
      "null",
      "true",
      "false",
      "0",
      "-3",
      "18446744073709551615",
      "-9223372036854775808",
      "0.5",
      "1e100",
      "-2.5e-7",
      "1.0",
      R"("<a href='x'>&amp;</a>")",
      R"("caf\u00e9 \ud83d\ude00 \u202e \u0001 \u007f")",
      R"("line\nbreak\ttab \"q\" \\ \/")",
      R"({"":{"\u0001":[null,false,0.5]},"<k>":"v","a":[[],{}],"b":[1,[2,[3]]]})",
      R"([{"x":{}},{"y":[]},"",[""]])",
  };
  std::vector<std::pair<std::string, Json>> cases;
  for (const std::string& shape : shapes) cases.emplace_back(shape, Json::parse(shape));
  auto full = read_spec_record(testing::kFullSpecRecordJson);
  ASSERT_TRUE(full) << full.error();
  for (const SpecRecord& record : {testing::minimal_spec_record(), *full}) {
    std::string text;
    JsonTextWriter writer(text);
    write_spec_record(writer, record);
    ASSERT_FALSE(writer.error()) << record.id;
    cases.emplace_back(text, serialize_spec_record(record));
  }
  for (const auto& [text, tree] : cases) {
    std::string expected = "<p>";
    append_json_html(tree, expected);
    for (const std::string& form : {text, dump_pretty_json(tree)}) {
      std::string html = "<p>";
      EXPECT_TRUE(append_json_text_html(form, html)) << form;
      EXPECT_EQ(html, expected) << form;
    }
    // The same values handed over as they are written, with no text between.
    std::string html = "<p>";
    EXPECT_TRUE(append_written_json_html([&](JsonTextWriter& w) { w.json(tree); }, html)) << text;
    EXPECT_EQ(html, expected) << text;
  }
  for (const SpecRecord& record : {testing::minimal_spec_record(), *full}) {
    std::string expected = "<p>";
    append_json_html(serialize_spec_record(record), expected);
    std::string html = "<p>";
    EXPECT_TRUE(
        append_written_json_html([&](JsonTextWriter& w) { write_spec_record(w, record); }, html));
    EXPECT_EQ(html, expected) << record.id;
  }
  // A float that prints as null, and a text the writer refuses, which
  // leaves the page as it was.
  {
    std::string html = "<p>";
    EXPECT_TRUE(append_written_json_html(
        [](JsonTextWriter& w) { w.json(Json::array({std::nan(""), 2.5})); }, html));
    EXPECT_EQ(html, "<p><ul><li><span class=\"muted\">null</span></li><li><span "
                    "class=\"mono\">2.5</span></li></ul>");
    html = "<p>";
    EXPECT_FALSE(append_written_json_html(
        [](JsonTextWriter& w) {
          w.begin_object();
          w.key("k");
          w.text("bad \xff");
          w.end_object();
        },
        html));
    EXPECT_EQ(html, "<p>");
  }
  // Text that does not parse leaves the page as it was. Each is read from a
  // buffer of exactly its size, so a read past its end is an overflow the
  // sanitizer sees (a literal's terminating NUL would hide it).
  for (std::string_view bad : {"{", "[1,]", R"({"a" 1})", "tru", R"("\x")", "1 2", "", "x", "[x]",
                               R"({"a":})", "-", R"({"a":)", "[1,"}) {
    std::unique_ptr<char[]> exact(new char[bad.size()]);
    std::copy(bad.begin(), bad.end(), exact.get());
    std::string html = "<p>";
    EXPECT_FALSE(append_json_text_html(std::string_view(exact.get(), bad.size()), html)) << bad;
    EXPECT_EQ(html, "<p>") << bad;
  }
}

TEST(ReportMarkdown, HeadingsTakeBrackwellsAnchorsByLine) {
  std::vector<std::string> taken = {"r:body"};
  RenderedBody body = render_markdown_body(
      "# Known Defects\n\n## Q&A / FAQ\n\n## Q&A / FAQ\n\n# \n\nSetext\n===\n\n    # code\n", 10,
      [](std::string_view) { return std::nullopt; }, taken);
  EXPECT_EQ(body.ids, (std::vector<std::string>{"known-defects", "q-a-faq", "qa--faq", "q-a-faq-1",
                                                "h:L16", "h:L18", "setext"}));
  EXPECT_NE(body.html.find("<h2 id=\"q-a-faq\"><a class=\"alt-anchor\" id=\"qa--faq\"></a>"),
            std::string::npos)
      << body.html;
  EXPECT_EQ(body.html.find("data-sourcepos"), std::string::npos);
  EXPECT_EQ(taken.size(), 8u);
}

TEST(ReportMarkdown, RawHtmlAndScriptLinksAreLeftOut) {
  std::vector<std::string> taken;
  RenderedBody body = render_markdown_body(
      "<script>x()</script>\n\n[a](javascript:alert(1)) ![i](https://h/i.png) "
      "[b](../x/spec.md#s)\n",
      1,
      [](std::string_view url) -> std::optional<std::string> {
        if (url.starts_with("../")) return "x.html#s";
        return std::nullopt;
      },
      taken);
  EXPECT_EQ(body.html.find("<script"), std::string::npos) << body.html;
  EXPECT_EQ(body.html.find("javascript:"), std::string::npos) << body.html;
  EXPECT_EQ(body.html.find("<img"), std::string::npos) << body.html;
  EXPECT_NE(body.html.find("<a href=\"https://h/i.png\">i</a>"), std::string::npos) << body.html;
  EXPECT_NE(body.html.find("href=\"x.html#s\""), std::string::npos) << body.html;
}

// A body far larger than the blocks the renderer's memory comes in, twice
// on one thread: the second rendering reuses what the first took.
TEST(ReportMarkdown, RendersBodiesLargerThanItsMemoryBlocks) {
  std::string body;
  for (int i = 0; i < 20000; ++i)
    body += "Paragraph " + std::to_string(i) + " with *emphasis* and a [link](x.md).\n\n";
  body += "| a | b |\n|---|---|\n| last | row |\n";
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> taken;
    RenderedBody rendered = render_markdown_body(
        body, 1, [](std::string_view) { return std::nullopt; }, taken);
    EXPECT_NE(rendered.html.find("<p>Paragraph 0 with <em>emphasis</em>"), std::string::npos);
    EXPECT_NE(rendered.html.find("<p>Paragraph 19999 with <em>emphasis</em> and a <a "
                                 "href=\"x.md\">link</a>.</p>"),
              std::string::npos);
    EXPECT_NE(rendered.html.find("<td>last</td>"), std::string::npos);
  }
}

TEST(ReportSourceLinks, FillsTheTemplateAndRefusesOthers) {
  auto links = SourceLinks::make("https://h/r/{commit}/{path}#L{first}-L{last}", "abc", "../r/");
  ASSERT_TRUE(links);
  EXPECT_EQ(links->href(1, "src/a b.rs", 3, 9), "https://h/r/abc/src/a%20b.rs#L3-L9");
  EXPECT_EQ(links->href(1, "src/a.rs"), "https://h/r/abc/src/a.rs");
  auto local = SourceLinks::make(std::nullopt, "", "../repo/");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->href(1, "src/a.rs", 3, 9), "../../repo/src/a.rs");
  // Written into an attribute, the link is the href escaped for HTML, with
  // and without a template, whatever the path and the repository's place hold.
  for (const char* repo : {"../repo/", "../a&b \"q\"/", "../caf\u00e9\u202e/", ""}) {
    auto plain = SourceLinks::make(std::nullopt, "", repo);
    ASSERT_TRUE(plain);
    for (const char* path : {"src/a.rs", "src/a b&c%.rs", "src/\u00e9<x>'.rs", "", "~/-_./"}) {
      for (int depth : {0, 2}) {
        std::string attribute = "<";
        plain->append_href_html(attribute, depth, path);
        EXPECT_EQ(attribute, "<" + html_text(plain->href(depth, path))) << repo << " " << path;
        attribute.clear();
        links->append_href_html(attribute, depth, path, 4, 5);
        EXPECT_EQ(attribute, html_text(links->href(depth, path, 4, 5))) << path;
      }
    }
  }
  EXPECT_EQ(url_path("a b/\u00e9%~"), "a%20b/%C3%A9%25~");
  for (const char* bad : {"javascript:{path}", "https://h/{path}/{tree}", "https://h/x",
                          "https://h/{path} x", "https://h/{commit}/{path}"}) {
    auto refused = SourceLinks::make(std::string(bad), "", "");
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().kind(), ErrorKind::Usage) << bad;
  }
}

// Every field a spreadsheet reads: quoted when it holds a separator, a
// quote or a line end, and a leading = + - @ tab or carriage return made
// text, in whichever part of a joined field it stands.
TEST(ReportMatrixCsv, QuotesFieldsAndDefusesFormulas) {
  PackageView package;
  package.record.name = "=core";
  FileView plain{.path = "src/a,b.rs", .owners = {}, .coverage = FileView::Coverage::Unclaimed};
  FileView owned{.path = "src/\"q\".rs",
                 .owners = {{"001-x", OwnerKind::Unit, "src/\"q\".rs (establishes)"},
                            {"@evil", OwnerKind::Header, "-1+2\nline"}},
                 .coverage = FileView::Coverage::Claimed};
  package.files = {plain, owned};
  package.symbols = {{"001-x", "symbol:core::f", "+extends", {"src/l.rs", LineSpan{3, 9}}},
                     {"002-y", "module:\rcore", "", {"src/m.rs", std::nullopt}}};
  package.unresolved = {"003-z: I-004 \"gone\", twice"};
  EXPECT_EQ(matrix_csv(package),
            "package,path,unit,first_line,last_line,spec,claim,coverage\r\n"
            "'=core,\"src/a,b.rs\",,,,,,unclaimed\r\n"
            "'=core,\"src/\"\"q\"\".rs\",,,,001-x,\"unit: src/\"\"q\"\".rs (establishes)\",claimed\r\n"
            "'=core,\"src/\"\"q\"\".rs\",,,,'@evil,\"header: -1+2\nline\",claimed\r\n"
            "'=core,src/l.rs,symbol:core::f,3,9,001-x,'+extends,\r\n"
            "'=core,src/m.rs,\"module:\rcore\",,,002-y,,\r\n"
            "'=core,,,,,,\"unresolved: 003-z: I-004 \"\"gone\"\", twice\",\r\n");
}

TEST(ReportGraph, SvgKeepsNoVersionCommentOrProlog) {
  EXPECT_EQ(strip_svg_prolog("<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<!-- Generated by "
                             "graphviz version 2.43.0 (0)\n -->\n<svg a=\"1\">\n<!-- s0 -->\n<g/>"
                             "\n</svg>\n"),
            "<svg a=\"1\">\n<g/>\n</svg>\n");
}

}  // namespace
}  // namespace brackwell::report
