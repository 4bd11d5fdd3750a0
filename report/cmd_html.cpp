#include "report/cmd_html.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/git/revisions.h"
#include "core/report/report_model.h"
#include "core/support/stdout.h"
#include "core/support/worker_pool.h"
#include "report/graph_layout.h"
#include "report/html_markdown.h"
#include "report/html_site.h"
#include "report/report_cli.h"
#include "report/site_output.h"

namespace brackwell::report {
namespace fs = std::filesystem;
namespace {

// The repository root as a link from the site's root: lexical, so that the
// same repository and place give the same bytes.
std::string repository_from_site(const fs::path& repo, const fs::path& out) {
  std::error_code ec;
  fs::path from = fs::weakly_canonical(fs::absolute(out, ec), ec);
  fs::path to = fs::weakly_canonical(fs::absolute(repo, ec), ec);
  std::string relative = to.lexically_relative(from).generic_string();
  if (relative.empty() || relative == ".") return "";
  return relative + "/";
}

}  // namespace

Result<std::string> build_site(const Config& config, const HtmlOptions& options, bool lay_out,
                               SiteStaging& staging) {
  std::string commit;
  if (auto head = resolve_commit(options.repo, "HEAD")) commit = *head;
  auto links = SourceLinks::make(options.source_url, commit,
                                 repository_from_site(options.repo, options.out));
  if (!links) return fail(std::move(links.error()));
  auto built = build_report_model(config, options.repo, commit);
  if (!built) return fail(std::move(built.error()));
  auto model = std::make_unique<ReportModel>(std::move(*built));

  prepare_markdown_renderer();  // before any page is rendered on the pool's threads
  Site site{*model, *links, {}, {}, {}};
  for (size_t i = 0; i < model->specs.size(); ++i) {
    const SpecRecord& record = *model->specs[i].record;
    site.spec_pages.emplace(record.id, "specs/" + spec_page_name(record, i));
  }
  for (const SpecView& spec : model->specs)
    site.pages_by_spec_path.emplace(spec.record->spec_path, site.spec_pages.at(spec.record->id));
  size_t files = 0;
  for (const PackageView& package : model->packages) files += package.files.size();
  site.package_of_file.reserve(files);
  for (const PackageView& package : model->packages)
    for (const FileView& file : package.files)
      site.package_of_file.insert_or_assign(file.path, package.record.name);

  site.plan_graphs();
  if (auto written = staging.write("index.html", overview_page(site)); !written)
    return fail(std::move(written.error()));
  if (auto written = staging.write("gaps.html", gaps_page(site)); !written)
    return fail(std::move(written.error()));
  // Each page is a function of the model alone: they are made and written
  // side by side, each written as soon as it is made, and the bytes are
  // the same on any number of cores (each graph's SVG is the same whichever
  // batch laid it out). A spec's page shows its own neighbourhood graph; a
  // large corpus has a page per domain besides.
  const std::vector<PackageView>& packages = model->packages;
  const size_t spec_count = model->specs.size();
  const size_t domain_count = site.grouped ? site.domains.size() : 0;
  // Every spec's and domain's graph first, laid out by one `dot` for each
  // worker's share of them; then the pages.
  std::vector<std::optional<DotGraph>> graphs(spec_count + domain_count);
  shared_worker_pool().for_each(graphs.size(), [&](size_t i) {
    graphs[i] = i < spec_count ? neighbourhood_dot(site, model->specs[i])
                               : domain_graph_dot(site, site.domains[i - spec_count]);
  });
  std::vector<std::optional<LaidOutGraph>> laid_out(graphs.size());
  if (lay_out) {
    std::vector<size_t> drawn;
    for (size_t i = 0; i < graphs.size(); ++i)
      if (graphs[i]) drawn.push_back(i);
    const size_t shares = std::min(drawn.size(), shared_worker_pool().size());
    shared_worker_pool().for_each(shares, [&](size_t share) {
      std::vector<const DotGraph*> batch;
      std::vector<size_t> at;
      for (size_t k = share; k < drawn.size(); k += shares) {
        batch.push_back(&*graphs[drawn[k]]);
        at.push_back(drawn[k]);
      }
      std::vector<LaidOutGraph> svgs = lay_out_graphs(batch);
      for (size_t k = 0; k < at.size(); ++k) laid_out[at[k]] = std::move(svgs[k]);
    });
  }
  const LaidOutGraph not_laid_out = std::unexpected(std::string("The graph was not laid out."));
  std::vector<Result<void>> written = shared_worker_pool().map(
      spec_count + domain_count + packages.size() * 3, [&](size_t i) -> Result<void> {
        if (i < spec_count) {
          const SpecView& spec = model->specs[i];
          return staging.write(site.spec_pages.at(spec.record->id),
                               spec_page(site, spec, laid_out[i] ? &*laid_out[i] : nullptr));
        }
        if (i < spec_count + domain_count) {
          const DomainGroup& domain = site.domains[i - spec_count];
          return staging.write(
              domain.page, domain_page(site, domain, laid_out[i] ? *laid_out[i] : not_laid_out));
        }
        i -= spec_count + domain_count;
        const PackageView& package = packages[i / 3];
        switch (i % 3) {
          case 0:
            return staging.write("packages/" + package.slug + ".html", package_page(site, package));
          case 1:
            return staging.write("matrix/" + package.slug + ".html", matrix_page(site, package));
          default:
            return staging.write("matrix/" + package.slug + ".csv", matrix_csv(package));
        }
      });
  for (Result<void>& one : written)
    if (!one) return fail(std::move(one.error()));
  DotGraph graph = relation_graph_dot(site);
  if (auto wrote = staging.write("graph.dot", graph.dot); !wrote)
    return fail(std::move(wrote.error()));
  if (lay_out) {
    if (auto wrote = staging.write("graph.html", graph_page(site, lay_out_graph(graph))); !wrote)
      return fail(std::move(wrote.error()));
  }
#if !defined(__SANITIZE_ADDRESS__)
  // The run ends with the site: the model's memory goes back with the
  // process, not one record at a time.
  (void)model.release();
#endif
  return graph.dot;
}

int run_html(const HtmlOptions& options) {
  auto config = load_repo_config(options.repo);
  if (!config) {
    print_error_line(render_report_error(config.error()));
    return exit_code(config.error());
  }
  auto staging = SiteStaging::open(options.out, options.repo);
  if (!staging) {
    print_error_line(render_report_error(staging.error()));
    return exit_code(staging.error());
  }
  auto site = build_site(*config, options, true, **staging);
  if (!site) {
    print_error_line(render_report_error(site.error()));
    return exit_code(site.error());
  }
  if (auto finished = (*staging)->finish(); !finished) {
    print_error_line(render_report_error(finished.error()));
    return exit_code(finished.error());
  }
  print_line("brackwell-report: wrote {} files to {}", (*staging)->written(), options.out.string());
  return 0;
}

}  // namespace brackwell::report
