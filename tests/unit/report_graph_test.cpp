/*
 * Tests how relations between specs become Graphviz text, SVG and pages, and how the gaps and
 * coverage pages show what a model holds. Corpus builds a small model in memory; site() then adds
 * page names and plans the graphs, so a test changes the model first and asks for the site
 * afterwards. Data runs from site to dot text to SVG or page, and a test may stop at any of these
 * steps. The two tests that need a real `dot` skip when there is none, the failure test puts its
 * own scripts on PATH, and the page tests pass an error or a null in place of a picture.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/support/process.h"
#include "report/graph_layout.h"
#include "report/html_site.h"
#include "report/html_text.h"
#include "tests/support/e2e.h"

namespace brackwell::report {
namespace {

namespace fs = std::filesystem;

// A model of specs by id, title and domain, and the relations between
// them, as the site's pages read it.
class Corpus {
 public:
  struct Spec {
    std::string id;
    std::string title;
    std::string domain;
  };

  // Builds in three passes: records, then edges, then views. The views point into the record
  // vector, so it must be full before the first view is made; a later push_back could move the
  // records and leave those pointers dangling.
  Corpus(const std::vector<Spec>& specs,
         const std::vector<std::pair<std::string, std::string>>& edges) {
    for (const Spec& spec : specs) {
      SpecRecord record;
      record.id = spec.id;
      record.title = spec.title;
      record.spec_path = "specs/" + spec.id + "/spec.md";
      // An empty domain in the test's list leaves the record's domain unset instead of setting it
      // to an empty name.
      if (!spec.domain.empty()) record.domain = spec.domain;
      model_.registry.specs.push_back(std::move(record));
    }
    // An edge counts as resolved when its target is one of the ids given. Only the target is
    // looked up; the source is taken as it is.
    std::set<std::string> known;
    for (const Spec& spec : specs) known.insert(spec.id);
    for (const auto& [from, to] : edges)
      model_.edges.push_back({from, to, known.contains(to), EdgeKind::DependsOn});
    for (const SpecRecord& record : model_.registry.specs) {
      SpecView view;
      view.record = &record;
      for (const SpecEdge& edge : model_.edges) {
        if (edge.from == record.id) view.outgoing.push_back(edge);
        // An unresolved edge shows up only in its source's outgoing list, since no spec exists to
        // receive it.
        if (edge.resolved && edge.to == record.id) view.incoming.push_back(edge);
      }
      model_.specs.push_back(std::move(view));
    }
  }

  // Open to change, so that a test can add units, lint or coverage that the constructor does not
  // take. Specs must not be added or removed through it, because the views hold pointers to the
  // records.
  ReportModel& model() { return model_; }

  // Maps each spec id to its page under specs/, then plans the graphs. Call it after the last
  // change to the model, and keep the Corpus alive while the site is used.
  Site site() {
    Site site{model_, *links_, {}, {}, {}};
    for (size_t i = 0; i < model_.specs.size(); ++i)
      site.spec_pages.emplace(model_.specs[i].record->id,
                              "specs/" + spec_page_name(*model_.specs[i].record, i));
    site.plan_graphs();
    return site;
  }

 private:
  ReportModel model_;
  // Made with no link template and no commit, only a relative place for the repository. site()
  // dereferences it without a check, so these arguments must stay ones that make() accepts.
  Result<SourceLinks> links_ = SourceLinks::make(std::nullopt, "", "../repo/");
};

// Looks only at whether running `dot -V` gave a result; the exit status and the printed version
// are not read.
bool has_dot() {
  return run_process({.argv = {"dot", "-V"}}).has_value();
}

// PATH set to one folder for the scope, so that `dot` is whatever it holds.
class PathOnly {
 public:
  // The old value is copied before setenv runs, since the pointer getenv returns may not outlive a
  // change to the variable. An unset PATH is kept as empty text, because a string cannot be built
  // from null. PATH belongs to the whole process, so two of these must not overlap on different
  // threads.
  explicit PathOnly(const fs::path& dir) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", dir.c_str(), 1);
  }
  ~PathOnly() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST(ReportGraphText, TooltipsAndLabelsAreExactlyTheTextAndBounded) {
  if (!has_dot()) GTEST_SKIP() << "Graphviz is not installed";
  struct Case {
    std::string title;
    std::string label;    // what the node's label shows of the title
    std::string tooltip;  // the node's tooltip as written into the SVG
  };
  const std::string long_title(20000, 'x');
  // Sequences such as \N, \G and \L are ones Graphviz would replace with names of its own, so they
  // must come out as typed. For the long title the label keeps 40 characters and an ellipsis; the
  // tooltip keeps 300, which are the 4 of "b — " and 296 of the title, and then an ellipsis.
  const std::vector<Case> cases = {
      {"C:\\Node\\Graph", "C:\\Node\\Graph", "b — C:\\Node\\Graph"},
      {"\\E \\L \\T \\H \\l \\r \\N", "\\E \\L \\T \\H \\l \\r \\N",
       "b — \\E \\L \\T \\H \\l \\r \\N"},
      {"say \"hi\" & <b>", "say \"hi\" & <b>", "b — say \"hi\" & <b>"},
      {long_title, std::string(40, 'x') + "…", "b — " + std::string(296, 'x') + "…"},
  };
  for (const Case& c : cases) {
    Corpus corpus({{"a", "A", ""}, {"b", c.title, ""}}, {{"a", "b"}});
    Site site = corpus.site();
    DotGraph graph = relation_graph_dot(site);
    // The long title alone is 20000 bytes, so this fails if it reaches the dot text uncut, whether
    // in a label or in a tooltip.
    EXPECT_LT(graph.dot.size(), 4000u) << "every attribute given to dot is bounded";
    auto svg = lay_out_graph(graph);
    ASSERT_TRUE(svg) << svg.error();
    // The SVG holds escaped text, so the expected tooltip is escaped the same way before the
    // search: a quote in the title is looked for as &quot;.
    EXPECT_NE(svg->find("xlink:title=\"" + html_text(c.tooltip) + "\""), std::string::npos) << *svg;
    EXPECT_NE(svg->find(">" + html_text(c.label) + "</text>"), std::string::npos) << *svg;
    // Tooltips travel through `dot` as marks like @t0@ and are put in after the layout; a mark
    // still there means one was missed.
    EXPECT_EQ(svg->find("@t"), std::string::npos) << "every placeholder is filled";
    EXPECT_EQ(svg->find("<g id="), std::string::npos) << "no id of Graphviz's is left";
  }
}

// One `dot` for many graphs gives each the SVG it would have alone.
TEST(ReportGraphText, ABatchLaysOutEachGraphAsAlone) {
  if (!has_dot()) GTEST_SKIP() << "Graphviz is not installed";
  // All three specs take part in a relation, and b is shared by both edges. The title of c holds
  // \N, so the batch is also tried with a Graphviz escape.
  Corpus corpus({{"a", "A", ""}, {"b", "B", ""}, {"c", "C \\N", ""}}, {{"a", "b"}, {"c", "b"}});
  Site site = corpus.site();
  std::vector<DotGraph> graphs;
  // Each spec here has a neighbour, so neighbourhood_dot gives a graph for each and its result can
  // be dereferenced unchecked. A spec without relations would give none.
  for (const SpecView& spec : corpus.model().specs)
    graphs.push_back(*neighbourhood_dot(site, spec));
  // Pointers are taken only once the graphs vector is complete; taken while it grew, they could be
  // left dangling by a reallocation.
  std::vector<const DotGraph*> batch;
  for (const DotGraph& graph : graphs) batch.push_back(&graph);
  auto svgs = lay_out_graphs(batch);
  ASSERT_EQ(svgs.size(), 3u);
  for (size_t i = 0; i < graphs.size(); ++i) {
    auto alone = lay_out_graph(graphs[i]);
    ASSERT_TRUE(alone && svgs[i]) << i;
    EXPECT_EQ(*svgs[i], *alone) << i;
    // Found at position 0 means that nothing, neither an XML prolog nor the end of the graph
    // before it in the batch, comes ahead of the svg tag.
    EXPECT_EQ(svgs[i]->find("<svg"), 0u) << i;
  }
  EXPECT_NE(svgs[2]->find("xlink:title=\"c — C \\N\""), std::string::npos) << *svgs[2];
}

// Needs no installed Graphviz: each case puts a script named `dot`, or nothing, on PATH and checks
// how the resulting error begins.
TEST(ReportGraphText, LayoutFailuresAreSaidInPlainWords) {
  testing::TempDir bin;
  struct Case {
    const char* name;
    std::string script;  // the `dot` found on PATH; empty: none
    std::chrono::milliseconds limit;
    std::string said;
  };
  // Each text is only the start of the message. The "missing" one stops at the bracket because the
  // reason that follows comes from the system. In "killed" the shell sends signal 9 to itself
  // through $$, so it ends by a signal and not with an exit status.
  const std::vector<Case> cases = {
      {"missing", "", kLayoutTimeLimit,
       "The graph was not laid out: Graphviz's `dot` could not be run ("},
      {"failing", "#!/bin/sh\necho 'Error: longer than 16384' >&2\nexit 1\n", kLayoutTimeLimit,
       "The graph was not laid out: `dot` exited with status 1: Error: longer than 16384"},
      {"killed", "#!/bin/sh\nkill -9 $$\n", kLayoutTimeLimit,
       "The graph was not laid out: `dot` was ended by signal 9"},
      {"silent", "#!/bin/sh\ncat >/dev/null\n", kLayoutTimeLimit,
       "The graph was not laid out: `dot` gave no SVG."},
      // Reads its input, then never ends.
      {"runaway", "#!/bin/sh\ncat >/dev/null\nexec tail -f /dev/null\n",
       std::chrono::milliseconds(300),
       "The graph was not laid out: `dot` was still running after 0.3 s and was stopped."},
  };
  for (const Case& c : cases) {
    // One folder for each case, so that the "missing" case cannot find a script written for
    // another.
    fs::path dir = bin.path() / c.name;
    fs::create_directories(dir);
    if (!c.script.empty()) {
      // The stream is a temporary, closed at the end of this statement. The script is therefore
      // fully written, and no longer open for writing, when it is run.
      std::ofstream(dir / "dot") << c.script;
      fs::permissions(dir / "dot", fs::perms::owner_all);
    }
    // The shell and `cat` the scripts run are found by their full path.
    PathOnly path(dir.string() + ":/usr/bin:/bin");
    // With no script, the system folders must go as well, or a `dot` installed in /usr/bin would
    // be found. PathOnly still restores the PATH it saved at the start.
    if (c.script.empty()) ::setenv("PATH", dir.c_str(), 1);
    // The empty second member means there are no tooltips to fill in. The limit matters for
    // "runaway", which would otherwise hold the test for the full default time.
    auto svg = lay_out_graph({"digraph g { a -> b; }\n", {}}, c.limit);
    ASSERT_FALSE(svg) << c.name;
    EXPECT_TRUE(svg.error().starts_with(c.said)) << c.name << ": " << svg.error();
    EXPECT_EQ(svg.error().find("Some("), std::string::npos) << c.name;
  }
}

TEST(ReportGraphText, SvgLosesGroupIdsAndEveryCommentEvenOnesThatJoin) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The second case has two ids in one tag, and both must go while the class stays. The third has
  // an id whose quote never closes, and it is left as it stands.
  const std::vector<Case> cases = {
      {"<svg><g id=\"node1\" class=\"node\"><g id=\"a_node1\"></g></g></svg>",
       "<svg><g class=\"node\"><g></g></g></svg>"},
      {"<svg><g id=\"a\" id=\"b\" class=\"c\"/></svg>", "<svg><g class=\"c\"/></svg>"},
      {"<svg><g id=\"open", "<svg><g id=\"open"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_group_ids(c.in), c.out) << c.in;
  // Taking out "<!-- x -->" joins "<!-" and "-b -->" into a new comment, which must go too,
  // leaving "a" and "c". The last comment never ends, so everything from its start is dropped.
  EXPECT_EQ(strip_svg_prolog("<svg>a<!-<!-- x -->-b -->c<!-- open"), "<svg>ac");
}

// One tooltip is given, so only index 0 exists. @t0@ becomes that text, escaped; @t9@ is well
// formed but has no tooltip and becomes empty; @tx@ has no number and stays as written.
TEST(ReportGraphText, PlaceholdersOutOfRangeOrMalformedAreLeftAlone) {
  EXPECT_EQ(
      fill_tooltips("<a xlink:title=\"@t0@\"><a xlink:title=\"@t9@\"><a xlink:title=\"@tx@\">",
                    {"a<b"}),
      "<a xlink:title=\"a&lt;b\"><a xlink:title=\"\"><a xlink:title=\"@tx@\">");
}

// Deals specs out to domains in turn: with 3 domains, index 4 gives id s-004 in area-1. The domain
// count must not be zero, as it is the divisor.
std::vector<Corpus::Spec> numbered(size_t count, size_t domains) {
  std::vector<Corpus::Spec> specs;
  for (size_t i = 0; i < count; ++i)
    specs.push_back({fmt::format("s-{:03}", i), "Spec", fmt::format("area-{}", i % domains)});
  return specs;
}

TEST(ReportGraphShape, CorpusGraphLeavesIsolatedSpecsOutAndGroupsLargeCorporaByDomain) {
  struct Case {
    size_t specs;
    bool grouped;
  };
  // Tests both sides of the limit: exactly kGroupAbove specs are still drawn one by one, and one
  // more turns on grouping by domain.
  for (const Case& c : {Case{kGroupAbove, false}, Case{kGroupAbove + 1, true}}) {
    std::vector<std::pair<std::string, std::string>> edges;
    // A chain through every spec but the last ten, and one name that resolves to none.
    for (size_t i = 1; i + 10 < c.specs; ++i)
      edges.emplace_back(fmt::format("s-{:03}", i), fmt::format("s-{:03}", i - 1));
    edges.emplace_back("s-000", "nowhere");
    Corpus corpus(numbered(c.specs, 3), edges);
    Site site = corpus.site();
    DotGraph graph = relation_graph_dot(site);
    // A node's name is "s" and the spec's index in the model. The space and bracket after it keep
    // a search for s1 from matching s10.
    const std::string last = fmt::format("s{} [", c.specs - 1);
    EXPECT_EQ(graph.dot.find(last), std::string::npos) << "an isolated spec is no node";
    // The error takes the place of the SVG, so the page is built without running `dot`, and its
    // text must appear on the page.
    const std::string page = graph_page(site, std::unexpected(std::string("not laid out")));
    EXPECT_NE(page.find("id=\"r:isolated\""), std::string::npos);
    EXPECT_NE(page.find(fmt::format("specs/s-{:03}.html", c.specs - 1)), std::string::npos)
        << "it is listed beside the graph";
    // The relations stay listed when there is no picture.
    EXPECT_NE(page.find("id=\"r:edges\""), std::string::npos);
    EXPECT_NE(page.find("not laid out"), std::string::npos);
    EXPECT_EQ(site.grouped, c.grouped);
    if (!c.grouped) {
      EXPECT_NE(graph.dot.find("s0 ["), std::string::npos);
      EXPECT_NE(graph.dot.find("(does not resolve)"), std::string::npos);
      EXPECT_EQ(graph.dot.find("d0 ["), std::string::npos);
      continue;
    }
    // Stops the test here if the count is wrong, since site.domains[0] is read below.
    ASSERT_EQ(site.domains.size(), 3u);
    EXPECT_EQ(graph.dot.find("s0 ["), std::string::npos) << "no spec of its own";
    for (size_t d = 0; d < 3; ++d) {
      EXPECT_NE(graph.dot.find(fmt::format("d{} [", d)), std::string::npos);
      // Page numbers start at 1 while node numbers start at 0, so d0 links to graph/domain-1.html.
      EXPECT_NE(graph.dot.find(fmt::format("URL=\"graph/domain-{}.html\"", d + 1)),
                std::string::npos);
    }
    // The chain steps from each domain to the next: s-001 (area-1) names s-000 (area-0).
    EXPECT_NE(graph.dot.find("d1 -> d0 [label=\""), std::string::npos) << graph.dot;
    // The edge from s-000 to "nowhere" has no domain to point to, so the grouped graph gives it as
    // a count.
    EXPECT_NE(graph.dot.find("1 unresolved"), std::string::npos) << graph.dot;
    // A domain's own graph draws its specs; the hundred specs outside it
    // they touch are left to the table.
    DotGraph area0 = domain_graph_dot(site, site.domains[0]);
    EXPECT_NE(area0.dot.find("s0 ["), std::string::npos);
    EXPECT_EQ(area0.dot.find("s1 [label="), std::string::npos);
    EXPECT_NE(area0.dot.find("style=\"rounded,dashed\""), std::string::npos);
    EXPECT_EQ(area0.dot.find(last), std::string::npos);
    // Domain pages lie in graph/, so a link from one to a spec page first climbs a folder.
    EXPECT_NE(domain_page(site, site.domains[0], std::unexpected(std::string("x")))
                  .find("../specs/s-000.html"),
              std::string::npos);
  }
}

// A group whose specs name many outside it draws the relations within it
// alone, and its page says the rest are in the table.
TEST(ReportGraphShape, AGroupTouchingManyOutsideDrawsOnlyItsOwnRelations) {
  // The order fixes the node numbers: alpha is s0 to s49, beta s50 to s99 and gamma s100 to s159.
  // Gamma has no relations; it adds to the size of the corpus and makes a third domain.
  std::vector<Corpus::Spec> specs;
  for (size_t i = 0; i < 50; ++i) specs.push_back({fmt::format("a-{:03}", i), "A", "alpha"});
  for (size_t i = 0; i < 50; ++i) specs.push_back({fmt::format("b-{:03}", i), "B", "beta"});
  for (size_t i = 0; i < 60; ++i) specs.push_back({fmt::format("c-{:03}", i), "C", "gamma"});
  std::vector<std::pair<std::string, std::string>> edges;
  // Only a-000, a-001 and a-002 name beta's fifty specs, taking turns: b-000 goes to a-000, b-004
  // to a-001. Seen from alpha, 50 specs outside are touched; seen from beta, only 3 are.
  for (size_t i = 0; i < 50; ++i)
    edges.emplace_back(fmt::format("a-{:03}", i % 3), fmt::format("b-{:03}", i));
  edges.emplace_back("a-000", "a-001");
  edges.emplace_back("a-002", "nowhere");
  Corpus corpus(specs, edges);
  Site site = corpus.site();
  ASSERT_TRUE(site.grouped);
  ASSERT_EQ(site.domains.size(), 3u);
  DotGraph alpha = domain_graph_dot(site, site.domains[0]);
  EXPECT_EQ(alpha.dot.find("s50 ["), std::string::npos) << "no spec of beta is drawn";
  EXPECT_NE(alpha.dot.find("s0 -> s1 ["), std::string::npos) << "relations within stay";
  EXPECT_NE(alpha.dot.find("(does not resolve)"), std::string::npos);
  const std::string page = domain_page(site, site.domains[0], std::unexpected(std::string("x")));
  EXPECT_NE(page.find("the 50 specs outside it"), std::string::npos);
  EXPECT_NE(page.find("../specs/b-049.html"), std::string::npos) << "the table lists them";
  // Beta's graph, named by few, draws them dashed beside its own.
  DotGraph beta = domain_graph_dot(site, site.domains[1]);
  // s0 is a-000, which lies outside beta but is one of just three neighbours, so it is drawn. Its
  // edge to s50 is the first one the loop made, a-000 to b-000.
  EXPECT_NE(beta.dot.find("s0 ["), std::string::npos);
  EXPECT_NE(beta.dot.find("s0 -> s50 ["), std::string::npos);
}

// Nodes are numbered in the order listed, from a as s0 to far as s5. The graph is taken around b:
// a and d name it, and it names c and "gone". far is reached only through c, two hops away, and e
// has no relation.
TEST(ReportGraphShape, NeighbourhoodIsOneHopBothWays) {
  Corpus corpus({{"a", "A", ""},
                 {"b", "B", ""},
                 {"c", "C", ""},
                 {"d", "D", ""},
                 {"e", "E", ""},
                 {"far", "Far", ""}},
                {{"a", "b"}, {"b", "c"}, {"d", "b"}, {"c", "far"}, {"b", "gone"}});
  Site site = corpus.site();
  auto graph = neighbourhood_dot(site, corpus.model().specs[1]);
  ASSERT_TRUE(graph);
  for (const char* node : {"s0 [", "s1 [", "s2 [", "s3 ["})
    EXPECT_NE(graph->dot.find(node), std::string::npos) << node;
  for (const char* node : {"s4 [", "s5 ["})
    EXPECT_EQ(graph->dot.find(node), std::string::npos) << node << " is not one hop away";
  // Arrows run from the spec that names to the one named, whichever of the two is the centre: b to
  // c goes out, while a to b and d to b come in.
  EXPECT_NE(graph->dot.find("s1 -> s2"), std::string::npos);
  EXPECT_NE(graph->dot.find("s0 -> s1"), std::string::npos);
  EXPECT_NE(graph->dot.find("s3 -> s1"), std::string::npos);
  EXPECT_EQ(graph->dot.find("s2 -> s5"), std::string::npos);
  // The doubled backslash puts the two characters \n into the dot text, which Graphviz reads as a
  // line break inside the label.
  EXPECT_NE(graph->dot.find("gone\\n(does not resolve)"), std::string::npos);
  EXPECT_NE(graph->dot.find("URL=\"../specs/c.html\""), std::string::npos);
  EXPECT_FALSE(neighbourhood_dot(site, corpus.model().specs[4])) << "e names none, none names e";
}

// The hub is s0 and n-0 is s1, so the first 40 neighbours are s1 to s40. The other 300 - 40 = 260
// are gathered into the single node more_in.
TEST(ReportGraphShape, AHubsNeighbourhoodIsBounded) {
  std::vector<Corpus::Spec> specs = {{"hub", "Hub", ""}};
  std::vector<std::pair<std::string, std::string>> edges;
  for (int i = 0; i < 300; ++i) {
    specs.push_back({fmt::format("n-{}", i), "N", ""});
    edges.emplace_back(fmt::format("n-{}", i), "hub");
  }
  Corpus corpus(specs, edges);
  Site site = corpus.site();
  auto graph = neighbourhood_dot(site, corpus.model().specs[0]);
  ASSERT_TRUE(graph);
  EXPECT_NE(graph->dot.find("s40 ["), std::string::npos);
  EXPECT_EQ(graph->dot.find("s41 ["), std::string::npos);
  EXPECT_NE(graph->dot.find("more_in [label=\"260 more\""), std::string::npos);
  // The page's table still names every one of them.
  const std::string page = spec_page(site, corpus.model().specs[0], nullptr);
  EXPECT_NE(page.find("n-299.html"), std::string::npos);
}

// Two specs: `a` claims a unit and has two obligations, one traced to an
// implementation the probe cannot judge; `b` claims nothing and a claim of
// it does not resolve; the lint warns on `a`.
class GapsCorpus : public Corpus {
 public:
  // The base builds both specs with no relations, and the body then fills in the gaps. The
  // reference to the first spec holds because no spec is added after it is taken.
  GapsCorpus() : Corpus({{"a", "A", ""}, {"b", "B", ""}}, {}) {
    ReportModel& m = model();
    SpecView& a = m.specs[0];
    UnitView unit;
    unit.key = "{kind: module, id: x::y}";
    a.units.push_back(unit);
    for (const char* id : {"o1", "o2"}) {
      Obligation o;
      o.id = id;
      o.text = std::string("Obligation ") + id;
      a.obligations.push_back({o, {}});
    }
    // Traces o1 to an implementation, with a judgement of Unsupported. That makes the trace a gap
    // of its own while o1 still counts as having an implementation.
    TracedRelation traced;
    traced.declared_by = "a";
    traced.declaration.id = "impl-1";
    traced.declaration.obligation = "a#o1";
    traced.declaration.relation = TraceRelationKind::ImplementedBy;
    traced.target_identity = "code:x::y::run";
    traced.judgement = {TraceState::Unsupported, "no symbol table for it"};
    a.traceability.push_back(traced);
    m.unresolved_claims.push_back({"b", "I-004", "no such module", "by-spec/b.json", "src/b.rs"});
    Violation lint{
        "L-003", Severity::Warning, "the title heading has no ordinal", "specs/a/spec.md", {}};
    // The finding goes into the model's list and into the spec's own, as the tests look for it
    // both on the gaps page and on the page of `a`.
    m.lint.push_back(lint);
    a.lint.push_back(lint);
  }
};

TEST(ReportGaps, EachKindOfGapIsARowLinkingItsSpec) {
  GapsCorpus corpus;
  Site site = corpus.site();
  const std::string page = gaps_page(site);
  struct Row {
    const char* section;
    std::vector<std::string> holds;
  };
  // Rows must stand in the order of the page's sections, because each section is cut off where the
  // next row's heading begins.
  const std::vector<Row> rows = {
      {"r:unresolved", {"href=\"specs/b.html\"", "I-004", "no such module", "src/b.rs"}},
      // o1 has an implementation trace and no test; o2 has neither.
      {"r:untraced",
       {"href=\"specs/a.html#o:o1\"", "href=\"specs/a.html#o:o2\"", ">implemented-by</span>",
        ">tested-by</span>"}},
      {"r:traces", {"impl-1", "a#o1", "unsupported", "no symbol table for it"}},
      {"r:claim-nothing", {"href=\"specs/b.html\""}},
      {"r:lint", {"L-003", "the title heading has no ordinal", "href=\"specs/a.html\""}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    size_t start = page.find(std::string("<h2 id=\"") + rows[i].section + "\"");
    ASSERT_NE(start, std::string::npos) << rows[i].section;
    // The last row has no heading after it, so its section runs to the end of main.
    size_t end = i + 1 < rows.size() ? page.find(std::string("<h2 id=\"") + rows[i + 1].section)
                                     : page.find("</main>");
    const std::string part = page.substr(start, end - start);
    for (const std::string& text : rows[i].holds)
      EXPECT_NE(part.find(text), std::string::npos) << rows[i].section << " lacks " << text;
  }
  // o1 lacks only its test: one tag of implemented-by, for o2.
  size_t untraced = page.find("<h2 id=\"r:untraced\"");
  std::string part = page.substr(untraced, page.find("<h2 id=\"r:traces\"") - untraced);
  // First and last match are at the same place only when there is a single one; the rows above
  // have already looked for its presence.
  EXPECT_EQ(part.find(">implemented-by</span>"), part.rfind(">implemented-by</span>"));
  // One unresolved claim, two obligations lacking a trace, one unsupported trace, one spec that
  // claims nothing and one lint finding make 6. An obligation counts once even when it lacks both
  // kinds of trace, as o2 does.
  EXPECT_EQ(count_gaps(corpus.model()), 6u);
  EXPECT_NE(overview_page(site).find("<a href=\"gaps.html\">The gaps: 6 to look at</a>"),
            std::string::npos);
}

TEST(ReportGaps, ASpecPageShowsItsLintFindingsBesideItsValidationFindings) {
  GapsCorpus corpus;
  Site site = corpus.site();
  const std::string page = spec_page(site, corpus.model().specs[0], nullptr);
  size_t findings = page.find("<h2 id=\"r:findings\"");
  size_t lint = page.find("<h2 id=\"r:lint\"");
  ASSERT_NE(findings, std::string::npos);
  ASSERT_NE(lint, std::string::npos);
  EXPECT_LT(findings, lint);
  // The search starts at the lint heading, so a mention of the rule higher up the page does not
  // count.
  EXPECT_NE(page.find("L-003", lint), std::string::npos);
  EXPECT_NE(spec_page(site, corpus.model().specs[1], nullptr).find("The lint finds nothing in it."),
            std::string::npos);
}

TEST(ReportCoverage, PackagesAreASortableTableWithTheirShare) {
  Corpus corpus({{"a", "A", ""}}, {});
  ReportModel& m = corpus.model();
  CoverageReport coverage;
  coverage.source_files = 10;
  coverage.claimed_files = 4;
  coverage.unclaimed_files = {"tools/x.rs", "tools/y.rs", "crates/x/src/c.rs"};
  // Shares come from the first two numbers: 4 of 8 gives 50.0 for crates/x, and 0 of 2 gives 0.0
  // for tools.
  coverage.packages = {{"crates/x", "a", 8, 4, 1, 3}, {"tools", std::nullopt, 2, 0, 0, 2}};
  m.coverage = coverage;
  // Only crates/x gets a view, so its row links to a page named by the slug and shows the escaped
  // name, while tools appears as plain text.
  PackageView x;
  x.record.path = "crates/x";
  x.record.name = "x<1>";
  x.slug = "crates_x";
  m.packages.push_back(x);
  Site site = corpus.site();
  const std::string page = overview_page(site);
  EXPECT_EQ(page.find("<pre>"), std::string::npos);
  EXPECT_NE(page.find("4 of 10 source files specifically claimed (40.0%)"), std::string::npos);
  size_t table = page.find("<table class=\"sortable\" id=\"r:coverage-table\">");
  ASSERT_NE(table, std::string::npos);
  // Cut down to the one table, so that a number or name elsewhere on the page cannot satisfy the
  // checks.
  const std::string rows = page.substr(table, page.find("</table>", table) - table);
  for (const char* cell : {"<a href=\"packages/crates_x.html\">x&lt;1&gt;</a>",
                           "<td class=\"num\">8</td>", "<td class=\"num\">50.0</td>", ">tools</td>",
                           "<td class=\"num\">0.0</td>", "Share claimed (%)"})
    EXPECT_NE(rows.find(cell), std::string::npos) << cell;
}

}  // namespace
}  // namespace brackwell::report
