/*
 * Judges one parsed spec frontmatter against its directory name, the configuration and the known
 * ids, appending a violation for each rule it breaks. The rules do not return early, so one spec
 * can collect several violations, in the order the code tests them. A frontmatter that failed to
 * parse goes through frontmatter_violation instead, which makes a single violation out of the
 * parse error.
 */
#include "core/compile/frontmatter_checks.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/compile/spec_id_shape.h"
#include "core/compile/spec_violation.h"

namespace brackwell {

void check_spec_frontmatter(const Config& config, std::string_view directory,
                            std::string_view spec_path, const Frontmatter& frontmatter,
                            const KnownIds& known_ids, std::vector<Violation>& out) {
  auto error = [&](std::string_view code, std::string message) {
    out.push_back(spec_error(code, std::move(message), spec_path));
  };
  const std::string& id = frontmatter.id;
  if (!matches_spec_id_shape(id))
    error("V-012", fmt::format("id '{}' does not match ^[0-9]{{3}}-[a-z0-9]+(-[a-z0-9]+)*$", id));
  if (directory != id)
    error("V-001", fmt::format("directory '{}' does not equal id '{}'", directory, id));
  // An absent domain or kind is accepted; the allowlists judge only a value that is given.
  if (frontmatter.domain && !config.domains.allowlist_permits(*frontmatter.domain))
    error("V-005", fmt::format("domain '{}' is not in domains.allowed", *frontmatter.domain));
  if (frontmatter.kind && !config.kind.allowlist_permits(*frontmatter.kind))
    error("V-006", fmt::format("kind '{}' is not in kind.allowed", *frontmatter.kind));

  const std::vector<std::string>& declared = config.frontmatter.extra_known_keys;
  size_t undeclared =
      std::count_if(frontmatter.extra.begin(), frontmatter.extra.end(), [&](const auto& entry) {
        return std::find(declared.begin(), declared.end(), entry.first) == declared.end();
      });
  // Keys listed in extra_known_keys do not count. The cap itself is allowed: 8 undeclared keys
  // pass and 9 give one error for the whole spec.
  if (undeclared > kUndeclaredExtraKeyCap) {
    error("V-007", fmt::format("{} undeclared extra-frontmatter keys exceed the cap of {} "
                               "(declare them in frontmatter.extra_known_keys or model them)",
                               undeclared, kUndeclaredExtraKeyCap));
  }

  // superseded_by is looked at only under this status, and its absence and its failure to resolve
  // exclude each other, so at most one V-008 arises.
  if (frontmatter.status == Status::Superseded) {
    if (!frontmatter.superseded_by) {
      error("V-008", "status is 'superseded' but superseded_by is missing");
    } else if (!known_ids.contains(*frontmatter.superseded_by)) {
      error("V-008", fmt::format("superseded_by '{}' does not resolve to an existing spec",
                                 *frontmatter.superseded_by));
    }
  }
  if (frontmatter.status == Status::Retired && !frontmatter.retirement_rationale)
    error("V-009", "status is 'retired' but retirement_rationale is missing");
  // An unresolved dependency is a warning, unlike the other rules here, and each such entry gets
  // its own.
  for (const std::string& entry : frontmatter.depends_on) {
    if (known_ids.contains(entry)) continue;
    out.push_back({"V-010",
                   Severity::Warning,
                   fmt::format("depends_on '{}' does not resolve to an existing spec", entry),
                   std::string(spec_path),
                   {}});
  }
  for (const ConstrainItem& item : frontmatter.constrains) {
    if (!item.unit && item.target_specs.empty())
      error("V-011", "constrains item declares neither a unit nor target_specs");
  }
}

Violation frontmatter_violation(const FrontmatterError& failure, const std::string& spec_path) {
  if (const auto* bad = std::get_if<UnrepresentableDeclaredValue>(&failure.error))
    return {"V-013",
            Severity::Error,
            fmt::format("declared extra-frontmatter key '{}' carries an unrepresentable YAML "
                        "value: {}",
                        bad->key, bad->reason),
            spec_path,
            {}};
  // Any other failure must hold the plain string alternative, since std::get throws on a mismatch.
  return {"V-002",
          Severity::Error,
          fmt::format("malformed frontmatter: {}", std::get<std::string>(failure.error)),
          spec_path,
          {}};
}

}  // namespace brackwell
