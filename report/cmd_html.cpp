#include "report/cmd_html.h"

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/git/revisions.h"
#include "core/report/report_model.h"
#include "core/support/stdout.h"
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
  for (const SpecView& spec : model->specs)
    files.emplace(site.spec_pages.at(spec.record->id), spec_page(site, spec));
  for (const PackageView& package : model->packages) {
    files.emplace("packages/" + package.slug + ".html", package_page(site, package));
    files.emplace("matrix/" + package.slug + ".html", matrix_page(site, package));
    files.emplace("matrix/" + package.slug + ".csv", matrix_csv(package));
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
