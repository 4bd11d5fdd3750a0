// The typed reading of brackwell.toml: each section's keys, their types and
// the messages of an unknown key or a value of the wrong type, positioned at
// the offending key or value.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/support/toml_diagnostic.h"
#include "core/support/toml_parser.h"

namespace brackwell {
namespace {

struct ReadFailure {
  std::string message;
  Mark start;
  Mark end;
};
using Status = std::optional<ReadFailure>;

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string escape_string(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

std::string describe(const Value& value) {
  switch (value.kind) {
    case ValueKind::String:
      return fmt::format("string \"{}\"", escape_string(value.text));
    case ValueKind::Int:
      return fmt::format("integer `{}`", value.integer);
    case ValueKind::UInt:
      return fmt::format("integer `{}`", value.unsigned_integer);
    case ValueKind::Float:
      return fmt::format("floating point `{}`", format_float(value.number));
    case ValueKind::Bool:
      return fmt::format("boolean `{}`", value.boolean);
    case ValueKind::Sequence:
      return "sequence";
    case ValueKind::Null:
      return "unit value";
    case ValueKind::Mapping:
    case ValueKind::DateTime:
      break;
  }
  return "map";
}

Status wrong_type(const Value& value, std::string_view expected) {
  return ReadFailure{fmt::format("invalid type: {}, expected {}", describe(value), expected),
                     value.start, value.end};
}

std::string key_list(const std::vector<std::string_view>& keys) {
  auto quoted = [](std::string_view key) { return fmt::format("`{}`", key); };
  if (keys.size() == 1) return quoted(keys[0]);
  if (keys.size() == 2) return quoted(keys[0]) + " or " + quoted(keys[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(keys[i]);
  }
  return out;
}

Status read_text(const Value& value, std::string& out) {
  if (!value.is_string()) return wrong_type(value, "a string");
  out = value.text;
  return {};
}

Status read_flag(const Value& value, bool& out) {
  if (value.kind != ValueKind::Bool) return wrong_type(value, "a boolean");
  out = value.boolean;
  return {};
}

Status read_texts(const Value& value, std::vector<std::string>& out) {
  if (!value.is_sequence()) return wrong_type(value, "a sequence");
  std::vector<std::string> texts;
  texts.reserve(value.items.size());
  for (const Value& item : value.items) {
    if (!item.is_string()) return wrong_type(item, "a string");
    texts.push_back(item.text);
  }
  out = std::move(texts);
  return {};
}

Status read_optional_text(const Value& value, std::optional<std::string>& out) {
  std::string text;
  if (auto failure = read_text(value, text)) return failure;
  out = std::move(text);
  return {};
}

// A table of free names, each value read by `read`; held in name order.
template <class V>
Status read_table(const Value& value, std::map<std::string, V>& out,
                  Status (*read)(const Value&, V&)) {
  if (!value.is_mapping()) return wrong_type(value, "a map");
  std::map<std::string, V> table;
  for (const MapEntry& entry : value.entries) {
    V item{};
    if (auto failure = read(entry.value, item)) return failure;
    table[entry.key.text] = std::move(item);
  }
  out = std::move(table);
  return {};
}

template <class S>
struct Field {
  std::string_view key;
  std::function<Status(const Value&, S&)> read;
};

template <class S, class M>
Field<S> field(std::string_view key, M S::*member, Status (*read)(const Value&, M&)) {
  return {key,
          [member, read](const Value& value, S& section) { return read(value, section.*member); }};
}

// A table's entries in bytewise order of their keys, so that of several
// problems the one under the lowest name is met first.
std::vector<const MapEntry*> sorted_entries(const Value& table) {
  std::vector<const MapEntry*> entries;
  entries.reserve(table.entries.size());
  for (const MapEntry& entry : table.entries) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const MapEntry* a, const MapEntry* b) { return a->key.text < b->key.text; });
  return entries;
}

template <class S>
Status read_fields(const Value& value, std::string_view struct_name,
                   const std::vector<Field<S>>& fields, S& out) {
  std::vector<std::string_view> keys;
  for (const Field<S>& f : fields) keys.push_back(f.key);
  if (value.is_mapping()) {
    for (const MapEntry* entry : sorted_entries(value)) {
      auto known = std::find_if(fields.begin(), fields.end(),
                                [&](const Field<S>& f) { return f.key == entry->key.text; });
      if (known == fields.end()) {
        return ReadFailure{
            fmt::format("unknown field `{}`, expected {}", entry->key.text, key_list(keys)),
            entry->key.start, entry->key.end};
      }
      if (auto failure = known->read(entry->value, out)) return failure;
    }
    return {};
  }
  if (value.is_sequence()) {
    for (size_t i = 0; i < value.items.size() && i < fields.size(); ++i) {
      if (auto failure = fields[i].read(value.items[i], out)) return failure;
    }
    return {};
  }
  if (value.kind == ValueKind::DateTime) {
    return ReadFailure{fmt::format("unknown field `{}`, expected {}", value.text, key_list(keys)),
                       value.start, value.end};
  }
  return wrong_type(value, fmt::format("struct {}", struct_name));
}

template <class S>
Field<Config> section(std::string_view key, S Config::*member, std::string_view struct_name,
                      std::vector<Field<S>> fields) {
  return {key,
          [member, struct_name, fields = std::move(fields)](const Value& value, Config& config) {
            return read_fields(value, struct_name, fields, config.*member);
          }};
}

const std::vector<Field<Config>>& config_fields() {
  using L = LayoutConfig;
  using I = IndexConfig;
  using C = CouplingConfig;
  static const std::vector<Field<Config>> fields = {
      section<ManifestConfig>(
          "manifest", &Config::manifest, "ManifestConfig",
          {field("metadata_namespace", &ManifestConfig::metadata_namespace, read_text)}),
      section<AllowlistConfig>("domains", &Config::domains, "AllowlistConfig",
                               {field("allowed", &AllowlistConfig::allowed, read_texts)}),
      section<AllowlistConfig>("kind", &Config::kind, "AllowlistConfig",
                               {field("allowed", &AllowlistConfig::allowed, read_texts)}),
      section<L>("layout", &Config::layout, "LayoutConfig",
                 {field("specs_dir", &L::specs_dir, read_text),
                  field("derived_dir", &L::derived_dir, read_text),
                  field("standards_dir", &L::standards_dir, read_text),
                  field("schemas_dir", &L::schemas_dir, read_text),
                  field("cargo_workspace", &L::cargo_workspace, read_text),
                  field("npm_workspaces", &L::npm_workspaces, read_texts),
                  field("standalone_rust_workspaces", &L::standalone_rust_workspaces, read_texts),
                  field("standalone_npm_packages", &L::standalone_npm_packages, read_texts),
                  field("state_dir", &L::state_dir, read_text)}),
      section<I>(
          "index", &Config::index, "IndexConfig",
          {field("extra_hashed_inputs", &I::extra_hashed_inputs, read_texts),
           field("resolver_exclusions", &I::resolver_exclusions, read_texts),
           {"slices", [](const Value& value,
                         I& index) { return read_table(value, index.slices, read_texts); }}}),
      section<BrandingConfig>("branding", &Config::branding, "BrandingConfig",
                              {field("compiler_id", &BrandingConfig::compiler_id, read_text),
                               field("indexer_id", &BrandingConfig::indexer_id, read_text)}),
      section<C>("coupling", &Config::coupling, "CouplingConfig",
                 {field("bypass_prefixes", &C::bypass_prefixes, read_texts),
                  field("waiver_keyword", &C::waiver_keyword, read_text),
                  field("auto_waive_dependency_only", &C::auto_waive_dependency_only, read_flag),
                  field("require_ownership", &C::require_ownership, read_flag)}),
      section<ProvenanceConfig>("provenance", &Config::provenance, "ProvenanceConfig",
                                {{"uri_schemes",
                                  [](const Value& value, ProvenanceConfig& provenance) {
                                    return read_table(value, provenance.uri_schemes, read_text);
                                  }}}),
      section<FrontmatterConfig>(
          "frontmatter", &Config::frontmatter, "FrontmatterConfig",
          {field("extra_known_keys", &FrontmatterConfig::extra_known_keys, read_texts)}),
      section<LintConfig>(
          "lint", &Config::lint, "LintConfig",
          {field("require_ordinal_monotonic_depends_on",
                 &LintConfig::require_ordinal_monotonic_depends_on, read_flag),
           field("unwitnessed_allowed", &LintConfig::unwitnessed_allowed, read_texts)}),
      section<CoverageConfig>("coverage", &Config::coverage, "CoverageConfig",
                              {field("governed_scope", &CoverageConfig::governed_scope, read_texts),
                               field("governed_scope_exclusions",
                                     &CoverageConfig::governed_scope_exclusions, read_texts)}),
      section<AcceptanceConfig>(
          "acceptance", &Config::acceptance, "AcceptanceConfig",
          {field("select_all_on", &AcceptanceConfig::select_all_on, read_texts)}),
      section<MetaConfig>(
          "meta", &Config::meta, "MetaConfig",
          {field("required_version", &MetaConfig::required_version, read_optional_text)}),
  };
  return fields;
}

}  // namespace

Result<Config> config_from_toml(std::string_view text) {
  TomlDocument document = parse_toml(text);
  if (!document.ok()) {
    const TomlError& error = *document.error;
    return fail(
        CommandError::config(render_toml_diagnostic(text, error.start, error.end, error.message)));
  }
  Config config = default_config();
  if (auto failure = read_fields(document.root, "Config", config_fields(), config)) {
    return fail(CommandError::config(
        render_toml_diagnostic(text, failure->start, failure->end, failure->message)));
  }
  return config;
}

Result<Config> parse_config(std::string_view text) {
  auto config = config_from_toml(text);
  if (!config) return config;
  if (auto checked = validate_config(*config); !checked) return fail(std::move(checked.error()));
  return config;
}

}  // namespace brackwell
