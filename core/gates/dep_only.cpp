/*
 * Decides whether a set of manifest changes moves nothing but dependency versions. Each file is
 * parsed on both sides and the two value trees are walked together, with differences tolerated
 * only at particular places: version strings in dependency tables and the refs of workflow `uses:`
 * entries. Text that fails to parse, a missing side or a file of another kind makes the answer no.
 * check_dependency_only picks the comparison by path and needs every file to pass.
 */
#include "core/gates/dep_only.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/support/json_reader.h"
#include "core/support/toml_parser.h"
#include "core/support/value_equal.h"
#include "core/support/yaml_loader.h"

namespace brackwell {
namespace {

// In these tables the comparison loosens. The Cargo names are recognised at any depth, because
// compare_toml_values recurses, but the npm names only at the top level of package.json.
constexpr std::array<std::string_view, 3> kCargoTables = {"dependencies", "dev-dependencies",
                                                          "build-dependencies"};
constexpr std::array<std::string_view, 4> kNpmTables = {"dependencies", "devDependencies",
                                                        "peerDependencies", "optionalDependencies"};

template <size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view key) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

bool is_workflow_file(std::string_view path) {
  // The size test refuses the bare directory. The second search also accepts the directory further
  // down, as in "tools/x/.github/workflows/ci.yml".
  constexpr std::string_view kDir = ".github/workflows/";
  bool placed = (path.starts_with(kDir) && path.size() > kDir.size()) ||
                path.find("/.github/workflows/") != std::string_view::npos;
  return placed && (path.ends_with(".yml") || path.ends_with(".yaml"));
}

bool is_named(std::string_view path, std::string_view name) {
  // The name must be the whole last component: in "web/package.json" the byte before it, at 16 -
  // 12 - 1 = 3, is a slash, while "my-package.json" has a '-' there and is refused.
  return path == name || (path.size() > name.size() && path.ends_with(name) &&
                          path[path.size() - name.size() - 1] == '/');
}

// JSON kinds: the three number kinds are one.
int json_kind(const Value& v) {
  // Without this, 1 against 1.0 would be refused on kind alone; values_equal still decides whether
  // the numbers match.
  return v.kind == ValueKind::UInt || v.kind == ValueKind::Float ? static_cast<int>(ValueKind::Int)
                                                                 : static_cast<int>(v.kind);
}

bool npm_entries_match(const MapEntry& base, const MapEntry& head) {
  const Value& a = base.value;
  const Value& b = head.value;
  if (json_kind(a) != json_kind(b)) return false;
  // Two differing strings match only if neither names a source: "^1.2.0" to "^1.3.0" passes,
  // "^1.2.0" to "file:../lib" does not, since that changes where the package comes from.
  if (a.is_string())
    return a.text == b.text || (!is_npm_source_form(a.text) && !is_npm_source_form(b.text));
  if (a.is_null()) return true;
  return values_equal(a, b);
}

bool cargo_entries_match(const MapEntry& base, const MapEntry& head) {
  const Value& a = base.value;
  const Value& b = head.value;
  // "1.2" to "1.3" passes as two strings. A string that becomes a table is refused even with the
  // same version, and between two tables only a string `version` may differ, so a changed feature
  // list or git source is refused.
  if (!a.is_mapping()) return a.is_string() && b.is_string();
  if (!b.is_mapping()) return false;
  return mappings_match(a, b, [](const MapEntry& x, const MapEntry& y) {
    if (x.key.text == "version" && x.value.is_string() && y.value.is_string()) return true;
    return values_equal(x.value, y.value);
  });
}

bool cargo_tables_match(const Value& a, const Value& b) {
  return a.is_mapping() && b.is_mapping() && mappings_match(a, b, cargo_entries_match);
}

// The action before the first '@' stays; the ref after it may move.
bool action_refs_match(std::string_view x, std::string_view y) {
  size_t at_x = x.find('@');
  size_t at_y = y.find('@');
  // "owner/tool@v1" matches "owner/tool@v2". Without an '@' on either side the texts must be
  // equal, a ref on one side only is refused, and so is an empty action such as "@v1".
  if (at_x == std::string_view::npos && at_y == std::string_view::npos) return x == y;
  if (at_x == std::string_view::npos || at_y == std::string_view::npos) return false;
  return at_x > 0 && x.substr(0, at_x) == y.substr(0, at_y);
}

bool parse_json_text(std::string_view text, Value& out) {
  return static_cast<bool>(parse_json_document(text, out));
}

}  // namespace

// The separators count anywhere in the text, so "user/repo" and "npm:other@1" are sources while
// "1.2.0" and "~1.2.0" are not.
bool is_npm_source_form(std::string_view spec) {
  return spec.find_first_of(":/\\") != std::string_view::npos || spec.starts_with('.') ||
         spec.starts_with("~/");
}

bool is_dependency_manifest(std::string_view path) {
  return is_named(path, "package.json") || is_named(path, "Cargo.toml") || is_workflow_file(path);
}

// Nothing means no waiver, which is also the answer for an empty list. One change that fails
// withdraws the waiver from the whole set.
std::optional<std::string> check_dependency_only(const std::vector<ManifestChange>& changes) {
  if (changes.empty()) return std::nullopt;
  for (const ManifestChange& change : changes) {
    // An added or deleted manifest has only one side, so there is no earlier version to compare
    // with.
    if (!change.base || !change.head) return std::nullopt;
    bool same;
    if (is_named(change.path, "package.json")) {
      same = compare_dependency_tables(*change.base, *change.head);
    } else if (is_named(change.path, "Cargo.toml")) {
      same = compare_cargo_manifests(*change.base, *change.head);
    } else if (is_workflow_file(change.path)) {
      same = compare_workflow_files(*change.base, *change.head);
    } else {
      return std::nullopt;
    }
    if (!same) return std::nullopt;
  }
  return fmt::format(
      "dependency-only diff (mechanical auto-waiver): version pins only, across {} manifest "
      "file(s) (package.json / Cargo.toml dependency tables, workflow `uses:` action refs)",
      changes.size());
}

bool compare_dependency_tables(std::string_view base, std::string_view head) {
  Value a, b;
  if (!parse_json_text(base, a) || !parse_json_text(head, b)) return false;
  if (!a.is_mapping() || !b.is_mapping()) return false;
  return mappings_match(a, b, [](const MapEntry& x, const MapEntry& y) {
    // Keys outside the dependency tables, such as scripts, go to values_equal and get no version
    // leeway.
    if (!is_one_of(kNpmTables, x.key.text)) return values_equal(x.value, y.value);
    return x.value.is_mapping() && y.value.is_mapping() &&
           mappings_match(x.value, y.value, npm_entries_match);
  });
}

bool compare_cargo_manifests(std::string_view base, std::string_view head) {
  TomlDocument a = parse_toml(base);
  if (!a.ok()) return false;
  TomlDocument b = parse_toml(head);
  return b.ok() && compare_toml_values(a.root, b.root);
}

bool compare_toml_values(const Value& a, const Value& b) {
  if (a.is_sequence()) {
    // Passing both end iterators makes a difference in length a mismatch, and items are compared
    // in order.
    return b.is_sequence() && std::equal(a.items.begin(), a.items.end(), b.items.begin(),
                                         b.items.end(), compare_toml_values);
  }
  if (a.is_mapping() && b.is_mapping()) {
    return mappings_match(a, b, [](const MapEntry& x, const MapEntry& y) {
      // Tested at each level of the recursion, so a table such as [target.x.dependencies] gets the
      // same leeway as a top-level [dependencies].
      if (is_one_of(kCargoTables, x.key.text)) return cargo_tables_match(x.value, y.value);
      return compare_toml_values(x.value, y.value);
    });
  }
  return values_equal(a, b);
}

bool compare_workflow_files(std::string_view base, std::string_view head) {
  Value a, b;
  if (!load_yaml(base, a) || !load_yaml(head, b)) return false;
  return compare_yaml_values(a, b);
}

bool compare_yaml_values(const Value& a, const Value& b) {
  // A tagged node skips the recursion and goes whole to values_equal, so a `uses` inside it gets
  // no leeway.
  if (a.is_sequence() && !a.is_tagged()) {
    return b.is_sequence() && !b.is_tagged() &&
           std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(),
                      compare_yaml_values);
  }
  if (a.is_mapping() && b.is_mapping() && !a.is_tagged() && !b.is_tagged()) {
    return mappings_match(a, b, [](const MapEntry& x, const MapEntry& y) {
      // Only a plain string key `uses` loosens the comparison, at any depth; other values are
      // walked further. If either `uses` value is not a string, values_equal decides.
      if (!(x.key.is_string() && x.key.text == "uses"))
        return compare_yaml_values(x.value, y.value);
      if (x.value.is_string() && y.value.is_string())
        return action_refs_match(x.value.text, y.value.text);
      return values_equal(x.value, y.value);
    });
  }
  return values_equal(a, b);
}

}  // namespace brackwell
