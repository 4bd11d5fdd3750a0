// `config show`: the effective configuration as sectioned text or as one
// JSON document that carries its own version member.

#include "cli/runners.h"
#include "core/config/effective_config.h"
#include "core/derived/derived_dir.h"
#include "core/support/read_document.h"
#include "core/support/stdout.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// The blank line goes before the header, so it separates a section from whatever was printed last,
// including the config_version line at the top.
void print_header(std::string_view name) {
  print_line("");
  print_line("[{}]", name);
}

// Values are shown as held, only their control characters escaped.
void print_text(std::string_view key, std::string_view value) {
  print_escaped_line("  {} = \"{}\"", key, value);
}

void print_flag(std::string_view key, bool value) {
  print_line("  {} = {}", key, value);
}

// Two values a and b print as key = ["a", "b"], and an empty list prints as key = [] on the early
// path.
void print_config_list(std::string_view key, const std::vector<std::string>& values) {
  if (values.empty()) {
    print_line("  {} = []", key);
    return;
  }
  std::string joined;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += '"';
    joined += values[i];
    joined += '"';
  }
  // Escaping is applied once to the joined text, not value by value, so the quotes and commas
  // added above pass through it too.
  print_escaped_line("  {} = [{}]", key, joined);
}

// This works in two passes: the prefixes are gathered and escaped together as one column, then
// each is printed with its sources. A prefix with two sources shows them as "(first, second)".
void print_bypass_prefixes(const std::vector<BypassPrefix>& prefixes) {
  print_line("  bypass_prefixes:");
  std::vector<std::string> column;
  for (const BypassPrefix& entry : prefixes) column.push_back(entry.prefix);
  // The loop below pairs column[i] with prefixes[i], so it relies on getting back one entry for
  // each prefix in the same order.
  column = escaped_column(column);
  for (size_t i = 0; i < prefixes.size(); ++i) {
    std::string sources;
    for (size_t j = 0; j < prefixes[i].sources.size(); ++j) {
      if (j > 0) sources += ", ";
      sources += bypass_source_name(prefixes[i].sources[j]);
    }
    print_line("    {}  ({})", column[i], sources);
  }
}

// Sections and fields are written out by hand in a fixed order. A field added to EffectiveConfig
// stays out of the text form until a line is added here, whereas the JSON form goes through
// serialize_effective_config.
void print_effective_config(const EffectiveConfig& c) {
  print_line("config_version = \"{}\"", c.config_version);
  print_header("manifest");
  print_text("metadata_namespace", c.manifest.metadata_namespace);
  print_header("domains");
  print_config_list("allowed", c.domains.allowed);
  print_header("kind");
  print_config_list("allowed", c.kind.allowed);
  print_header("layout");
  print_text("specs_dir", c.layout.specs_dir);
  print_text("derived_dir", c.layout.derived_dir);
  print_text("standards_dir", c.layout.standards_dir);
  print_text("schemas_dir", c.layout.schemas_dir);
  print_text("state_dir", c.layout.state_dir);
  print_text("cargo_workspace", c.layout.cargo_workspace);
  print_config_list("npm_workspaces", c.layout.npm_workspaces);
  print_config_list("standalone_rust_workspaces", c.layout.standalone_rust_workspaces);
  print_config_list("standalone_npm_packages", c.layout.standalone_npm_packages);
  print_header("index");
  print_config_list("extra_hashed_inputs", c.index.extra_hashed_inputs);
  print_config_list("resolver_exclusions", c.index.resolver_exclusions);
  print_header("branding");
  print_text("compiler_id", c.branding.compiler_id);
  print_text("indexer_id", c.branding.indexer_id);
  print_header("coupling");
  print_text("waiver_keyword", c.coupling.waiver_keyword);
  print_flag("require_ownership", c.coupling.require_ownership);
  print_flag("auto_waive_dependency_only", c.coupling.auto_waive_dependency_only);
  print_bypass_prefixes(c.coupling.bypass_prefixes);
  print_header("coverage");
  print_config_list("governed_scope", c.coverage.governed_scope);
  print_config_list("governed_scope_exclusions", c.coverage.governed_scope_exclusions);
  print_header("acceptance");
  print_config_list("select_all_on", c.acceptance.select_all_on);
  print_header("provenance.uri_schemes");
  // The keys in this section are data, namely the configured schemes. With an empty map the header
  // stands alone.
  for (const auto& [scheme, prefix] : c.provenance.uri_schemes) print_text(scheme, prefix);
  print_header("frontmatter");
  print_config_list("extra_known_keys", c.frontmatter.extra_known_keys);
  print_header("meta");
  // An unset version prints without quotes, so it cannot be mistaken for a configured value, which
  // print_text puts in quotes.
  if (c.meta.required_version) {
    print_text("required_version", *c.meta.required_version);
  } else {
    print_line("  required_version = (unpinned)");
  }
  print_header("lint");
  print_flag("require_ordinal_monotonic_depends_on", c.lint.require_ordinal_monotonic_depends_on);
}

}  // namespace

RunResult run_config_show(const std::filesystem::path& root, bool json) {
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  // Shown only when every other verb would accept it.
  if (auto derived = derived_dir_path(root, config->layout.derived_dir); !derived)
    return fail(std::move(derived.error()));
  // The bypass prefixes are worked out from the config first and then moved into the effective
  // configuration, so bypass must not be read after the next line.
  std::vector<BypassPrefix> bypass = effective_bypass_prefixes(*config);
  EffectiveConfig effective = build_effective_config(*config, std::move(bypass));
  // The text form returns before anything is serialized, so an error from read_document_envelope
  // can arise only with --json.
  if (!json) {
    print_effective_config(effective);
    return 0;
  }
  // The version member of this document is called config_version, so that name is passed along. If
  // the envelope is refused, the command fails with nothing printed.
  auto rendered = read_document_envelope(serialize_effective_config(effective), "config_version");
  if (!rendered) return fail(std::move(rendered.error()));
  // print_line ends the line itself, so trailing breaks are cut first: a text ending in two line
  // breaks is printed with one. The view points into rendered, which must stay alive until the
  // print.
  std::string_view text = *rendered;
  while (text.ends_with('\n')) text.remove_suffix(1);
  print_line("{}", text);
  return 0;
}

}  // namespace brackwell
