#include "report/cmd_html.h"

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/git/revisions.h"
#include "core/report/report_model.h"
#include "core/support/stdout.h"
#include "core/support/worker_pool.h"
#include "report/graph_layout.h"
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

Result<SiteFiles> build_site(const Config& config, const HtmlOptions& options, bool lay_out) {
  if (auto place = check_site_place(options.out); !place) return fail(std::move(place.error()));
  std::string commit;
  if (auto head = resolve_commit(options.repo, "HEAD")) commit = *head;
  auto links = SourceLinks::make(options.source_url, commit,
                                 repository_from_site(options.repo, options.out));
  if (!links) return fail(std::move(links.error()));
  auto model = build_report_model(config, options.repo);
  if (!model) return fail(std::move(model.error()));

  Site site{*model, *links, {}};
  for (size_t i = 0; i < model->specs.size(); ++i) {
    const SpecRecord& record = *model->specs[i].record;
    site.spec_pages.emplace(record.id, "specs/" + spec_page_name(record, i));
  }
  SiteFiles out;
  std::map<std::string, std::string>& files = out.files;
  files.emplace(std::string(kSiteMarker),
                "Written by brackwell-report html; a later run replaces this directory whole.\n");
  files.emplace("index.html", overview_page(site));
  // Each page is a function of the model alone, so they are written side
  // by side and gathered by name: the bytes are the same on any core count.
  WorkerPool& pool = shared_worker_pool();
  std::vector<std::string> specs =
      pool.map(model->specs.size(), [&](size_t i) { return spec_page(site, model->specs[i]); });
  for (size_t i = 0; i < specs.size(); ++i)
    files.emplace(site.spec_pages.at(model->specs[i].record->id), std::move(specs[i]));
  const std::vector<PackageView>& packages = model->packages;
  std::vector<std::string> package_files = pool.map(packages.size() * 3, [&](size_t i) {
    const PackageView& package = packages[i / 3];
    switch (i % 3) {
      case 0:
        return package_page(site, package);
      case 1:
        return matrix_page(site, package);
      default:
        return matrix_csv(package);
    }
  });
  for (size_t i = 0; i < packages.size(); ++i) {
    files.emplace("packages/" + packages[i].slug + ".html", std::move(package_files[i * 3]));
    files.emplace("matrix/" + packages[i].slug + ".html", std::move(package_files[i * 3 + 1]));
    files.emplace("matrix/" + packages[i].slug + ".csv", std::move(package_files[i * 3 + 2]));
  }
  out.dot = relation_graph_dot(site);
  files.emplace("graph.dot", out.dot);
  if (lay_out) {
    auto svg = lay_out_graph(out.dot);
    files.emplace("graph.html",
                  svg ? graph_page(site, *svg, "") : graph_page(site, "", svg.error()));
  }
  return out;
}

int run_html(const HtmlOptions& options) {
  auto config = load_repo_config(options.repo);
  if (!config) {
    print_error_line(render_report_error(config.error()));
    return exit_code(config.error());
  }
  auto site = build_site(*config, options, true);
  if (!site) {
    print_error_line(render_report_error(site.error()));
    return exit_code(site.error());
  }
  if (auto written = write_site(options.out, site->files); !written) {
    print_error_line(render_report_error(written.error()));
    return exit_code(written.error());
  }
  print_line("brackwell-report: wrote {} files to {}", site->files.size(), options.out.string());
  return 0;
}

}  // namespace brackwell::report
