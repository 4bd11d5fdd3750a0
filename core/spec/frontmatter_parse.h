#pragma once
// From the text of a spec.md to its typed Frontmatter: the block is split
// off and loaded (under the YAML reader's caps on nesting and alias
// expansion), read into the 37 keys, its extra keys kept as JSON values, the
// `paths:` shorthand of extends and refines items expanded and scoped
// `supersedes` items of full scope reduced to the bare spec.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/spec/frontmatter.h"
#include "core/support/command_error.h"
#include "core/support/json_write.h"
#include "core/support/value.h"
#include "core/support/yaml_document.h"

namespace brackwell {

// A declared extra key whose value JSON cannot hold.
struct UnrepresentableDeclaredValue {
  std::string key;     // as written
  std::string reason;  // yaml_to_json's refusal
  bool operator==(const UnrepresentableDeclaredValue&) const = default;
};

// A message (the whole error text), or an unrepresentable declared value.
struct FrontmatterError {
  std::variant<std::string, UnrepresentableDeclaredValue> error;
  bool operator==(const FrontmatterError&) const = default;
};

// `declared_keys`: the `[frontmatter] extra_known_keys` setting, any order.
std::expected<Frontmatter, FrontmatterError> parse_frontmatter(
    std::string_view text, std::span<const std::string> declared_keys);
// The same, handing over the body after the block, so that a caller who
// keeps it splits the text once.
std::expected<Frontmatter, FrontmatterError> parse_frontmatter(
    std::string_view text, std::span<const std::string> declared_keys, std::string& body);
// The same, the body left in place: the part of `text` after the block with
// its line ends as written (the body above is this with CRLF made LF).
std::expected<Frontmatter, FrontmatterError> parse_frontmatter(
    std::string_view text, std::span<const std::string> declared_keys, std::string_view& body);

// The same after the split and the load: the block loaded by
// load_yaml_document with its default limits, for a caller that reads the
// loaded block itself too.
std::expected<Frontmatter, FrontmatterError> read_loaded_frontmatter(
    const YamlDocument& document, std::span<const std::string> declared_keys);

// The whole frontmatter when it parses; otherwise, when the block is a YAML
// mapping whose id and claim-bearing keys read, those alone
// (read_frontmatter_claims_in_yaml): a spec whose other fields are in error
// still says what it owns. Nothing when even its claims cannot be read.
std::optional<Frontmatter> parse_frontmatter_claims(std::string_view text,
                                                    std::span<const std::string> declared_keys);

// parse_frontmatter with no declared keys, its failure as a parse error.
Result<Frontmatter> parse_frontmatter_plain(std::string_view text);

// A parse-kind CommandError; an unrepresentable value becomes
// "declared extra-frontmatter key '{}' carries an unrepresentable YAML value: {}".
CommandError format_frontmatter_error(const FrontmatterError& error);

// One YAML value as JSON (for declared extra keys), or the reason it cannot be.
std::expected<Json, std::string> yaml_to_json(const Value& value);

// The `paths:` shorthand expanded into one item per path with a file unit;
// an item with both `unit` and `paths`, or with an empty `paths`, is refused.
std::expected<std::vector<ExtendItem>, std::string> check_extends_items(
    std::vector<ExtendItem> items);
std::expected<std::vector<RefineItem>, std::string> check_refines_items(
    std::vector<RefineItem> items);

}  // namespace brackwell
