/*
 * Takes spec text through the split, the YAML load and the typed read, then adds the extra keys
 * and normalises the extends, refines and supersedes items. The first stage to fail ends the parse
 * with its error, and no partial Frontmatter is returned. The public parse_frontmatter overloads
 * differ only in what they do with the body; they meet in parse_block, which loads into a document
 * reused per thread and passes it to read_loaded_frontmatter. parse_frontmatter_claims tries that
 * whole path first and only then a narrower read of its own.
 */
#include "core/spec/frontmatter_parse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "core/spec/frontmatter_split.h"
#include "core/support/describe_value.h"
#include "core/support/yaml_loader.h"
#include "core/support/yaml_source.h"

namespace brackwell {
namespace {

std::unexpected<FrontmatterError> message_error(std::string message) {
  return std::unexpected(FrontmatterError{std::move(message)});
}

// An undeclared extra key's value, judged by its own kind (a tag is not
// looked through). Gives false for a null, which is not stored.
std::expected<bool, std::string> undeclared_extra_value(const Value& value, Json& out) {
  constexpr std::string_view kNested =
      "extra-frontmatter values must be scalars or string lists, not nested maps";
  // Has to come before the switch, which looks at the kind alone and would drop the tag without a
  // word.
  if (value.is_tagged()) return std::unexpected(std::string(kNested));
  switch (value.kind) {
    case ValueKind::Null:
      return false;
    case ValueKind::Bool:
      out = value.boolean;
      return true;
    case ValueKind::Int:
      out = value.integer;
      return true;
    case ValueKind::UInt:
      // Kept as a double, so large values are rounded to 53 significant bits: 18446744073709551615
      // is stored as 18446744073709551616. A declared key goes through to_json instead and keeps
      // the exact integer.
      out = static_cast<double>(value.unsigned_integer);
      return true;
    case ValueKind::Float:
      // JSON has no spelling for NaN or the infinities, so they are refused here and in to_json.
      if (!std::isfinite(value.number))
        return std::unexpected(std::string("unsupported numeric extra-frontmatter value"));
      out = value.number;
      return true;
    case ValueKind::String:
    case ValueKind::DateTime:
      out = value.text;
      return true;
    case ValueKind::Sequence: {
      Json list = Json::array();
      // One item that is not a string refuses the whole list: [a, 1] is an error, not [a]. An
      // empty list is kept as an empty array.
      for (const Value& item : value.items) {
        if (!item.is_string())
          return std::unexpected(std::string("extra-frontmatter lists must contain only strings"));
        list.push_back(item.text);
      }
      out = std::move(list);
      return true;
    }
    case ValueKind::Mapping:
      break;
  }
  return std::unexpected(std::string(kNested));
}

// Converts depth first and stops at the first value JSON cannot hold. The reason is passed up
// unchanged from any depth, so it describes the offending value but not where in the structure it
// sits. Nulls inside lists and maps are kept.
std::expected<Json, std::string> to_json(const Value& value) {
  if (value.is_tagged())
    return std::unexpected(fmt::format("YAML tag '{}' is not JSON-representable", *value.tag));
  switch (value.kind) {
    case ValueKind::Null:
      return Json(nullptr);
    case ValueKind::Bool:
      return Json(value.boolean);
    case ValueKind::Int:
      return Json(value.integer);
    case ValueKind::UInt:
      return Json(value.unsigned_integer);
    case ValueKind::Float:
      if (!std::isfinite(value.number))
        return std::unexpected(fmt::format("non-finite number {} is not JSON-representable",
                                           format_float(value.number)));
      return Json(value.number);
    case ValueKind::String:
    case ValueKind::DateTime:
      return Json(value.text);
    case ValueKind::Sequence: {
      Json list = Json::array();
      for (const Value& item : value.items) {
        auto converted = to_json(item);
        if (!converted) return converted;
        list.push_back(std::move(*converted));
      }
      return list;
    }
    case ValueKind::Mapping: {
      Json object = Json::object();
      for (const MapEntry& entry : value.entries) {
        if (!entry.key.is_string())
          return std::unexpected(std::string("non-string mapping key is not JSON-representable"));
        auto converted = to_json(entry.value);
        if (!converted) return converted;
        object[entry.key.text] = std::move(*converted);
      }
      return object;
    }
  }
  // The cases above all return, so this is reached only for a kind that the switch does not list.
  return Json(nullptr);
}

// Stores the root mapping's entries that are not known frontmatter keys. The root must already be
// known to be a mapping, which read_loaded_frontmatter checks. On an error `extra` may be partly
// filled, so the caller has to drop it.
std::expected<void, FrontmatterError> fill_extra_keys(const YamlDocument& document,
                                                      std::span<const std::string> declared,
                                                      ExtraFrontmatter& extra) {
  const FlatYamlNode block(document, document.root);
  for (size_t i = 0; i < block.size(); ++i) {
    const FlatYamlNode key_node = block.key(i);
    if (key_node.kind() != ValueKind::String)
      return message_error("frontmatter keys must be strings");
    const std::string_view key = key_node.text();
    // Known keys were read before this call. Skipping them here also means that a full Value is
    // built for extra keys only.
    if (is_frontmatter_key(key)) continue;
    const Value entry_value = yaml_node_value(document, block.entry_value(i).index());
    Json value;
    // Declaring a key widens what it may hold: a value such as {team: core} is kept as an object
    // under a declared key and refused under an undeclared one. The search is linear because the
    // declared keys come in any order.
    if (std::find(declared.begin(), declared.end(), key) != declared.end()) {
      auto converted = to_json(entry_value);
      if (!converted)
        return std::unexpected(FrontmatterError{
            UnrepresentableDeclaredValue{std::string(key), std::move(converted.error())}});
      // A null at the top level counts as absent, the same as for an undeclared key.
      if (converted->is_null()) continue;
      value = std::move(*converted);
    } else {
      auto kept = undeclared_extra_value(entry_value, value);
      if (!kept) return message_error(std::move(kept.error()));
      if (!*kept) continue;
    }
    // Two entries share a key text only when a tag tells their keys apart.
    extra.insert_or_assign(std::string(key), std::move(value));
  }
  return {};
}

// Shared by extends and refines: `name` says how a refused item is named.
template <class Item>
std::expected<std::vector<Item>, std::string> expand_paths(std::vector<Item> items,
                                                           std::string_view what,
                                                           const std::string Item::*name) {
  // Most lists name no paths and are kept as they are.
  if (std::none_of(items.begin(), items.end(),
                   [](const Item& item) { return item.paths.has_value(); }))
    return items;
  std::vector<Item> out;
  // A lower bound, since each item gives at least one: an empty list is refused below.
  out.reserve(items.size());
  for (Item& item : items) {
    if (!item.paths) {
      out.push_back(std::move(item));
      continue;
    }
    // The expansion writes each path into `unit`, so a unit given beside the paths would be lost.
    if (item.unit)
      return std::unexpected(
          fmt::format("{} '{}' cannot carry both unit: and paths:", what, item.*name));
    // Without this the loop below would run zero times and the item would vanish from the result.
    if (item.paths->empty())
      return std::unexpected(fmt::format("{} '{}' has an empty paths: list", what, item.*name));
    // The list is taken out and cleared before the item is copied, so no copy carries it. An item
    // with paths [a, b] becomes two items in its place, with file units a and b and all other
    // fields equal. A second pass over the result changes nothing, as no item has paths any more.
    std::vector<std::string> paths = std::move(*item.paths);
    item.paths.reset();
    for (std::string& path : paths) {
      Item expanded = item;
      expanded.unit = UnitRef::of_file(std::move(path));
      out.push_back(std::move(expanded));
    }
  }
  return out;
}

void reduce_full_supersedes(std::vector<SupersedeItem>& items) {
  for (SupersedeItem& item : items) {
    // A plain item is already the bare spec; past this line the form has to be SupersedeScoped, or
    // std::get throws.
    if (item.is_plain()) continue;
    auto& scoped = std::get<SupersedeScoped>(item.form);
    // The string is built as a temporary first, because assigning to `form` destroys the
    // SupersedeScoped that `scoped` refers to. `scoped` must not be used after this.
    if (scoped.scope == SupersedeScope::Full) item.form = std::string(std::move(scoped.spec));
  }
}

// Kept per thread from one spec to the next, unless one was very large.
constexpr size_t kKeptDocumentNodes = 1 << 14;
constexpr size_t kKeptDocumentText = 1 << 20;

// The block's lines, line ends as written.
std::expected<Frontmatter, FrontmatterError> parse_block(std::string_view yaml,
                                                         std::span<const std::string> declared) {
  // Given to the loader as it stands unless a CRLF must go.
  std::string copied;
  // `yaml` now views `copied`, which is why `copied` is declared outside the condition: it has to
  // live through the load.
  if (yaml.find('\r') != std::string_view::npos) yaml = copied = with_lf_line_ends(yaml);
  // Reusing the document saves allocating its storage for each spec. Nothing may keep a reference
  // into it past this call, as the next parse on the thread loads over it. The trim tests
  // capacity, not size, because capacity is the memory that would stay held.
  thread_local YamlDocument document;
  struct Trim {
    ~Trim() {
      if (document.nodes.capacity() > kKeptDocumentNodes ||
          document.texts.capacity() > kKeptDocumentText)
        document = YamlDocument();
    }
  } trim;
  if (auto s = load_yaml_document(yaml, document); !s)
    return message_error("invalid YAML frontmatter: " + s.message());
  // The result is complete before the destructor of `trim` runs, so the document is still whole
  // while it is read.
  return read_loaded_frontmatter(document, declared);
}

}  // namespace

std::expected<Frontmatter, FrontmatterError> read_loaded_frontmatter(
    const YamlDocument& document, std::span<const std::string> declared_keys) {
  // Tested first because fill_extra_keys walks the root as pairs of key and value.
  if (document.node(document.root).kind != ValueKind::Mapping)
    return message_error("frontmatter must be a YAML mapping");

  auto read = read_frontmatter_in_yaml(document);
  if (!read) return message_error("invalid frontmatter: " + read.error());
  Frontmatter frontmatter = std::move(read).value();

  // Runs after the known keys are read, so an error in one of those is reported ahead of an error
  // in an extra key.
  if (auto filled = fill_extra_keys(document, declared_keys, frontmatter.extra); !filled)
    return std::unexpected(std::move(filled.error()));

  // The list is moved out and put back expanded. On failure it is lost, but so is the whole
  // frontmatter.
  auto extends = check_extends_items(std::move(frontmatter.extends));
  if (!extends) return message_error(std::move(extends.error()));
  frontmatter.extends = std::move(*extends);
  auto refines = check_refines_items(std::move(frontmatter.refines));
  if (!refines) return message_error(std::move(refines.error()));
  frontmatter.refines = std::move(*refines);

  reduce_full_supersedes(frontmatter.supersedes);
  return frontmatter;
}

std::expected<Json, std::string> yaml_to_json(const Value& value) {
  return to_json(value);
}

std::expected<std::vector<ExtendItem>, std::string> check_extends_items(
    std::vector<ExtendItem> items) {
  return expand_paths(std::move(items), "extends item for spec", &ExtendItem::spec);
}

std::expected<std::vector<RefineItem>, std::string> check_refines_items(
    std::vector<RefineItem> items) {
  return expand_paths(std::move(items), "refines item for aspect", &RefineItem::aspect);
}

std::expected<Frontmatter, FrontmatterError> parse_frontmatter(
    std::string_view text, std::span<const std::string> declared_keys) {
  // A view as the throwaway body selects the overload that does not copy the body.
  std::string_view body;
  return parse_frontmatter(text, declared_keys, body);
}

std::expected<Frontmatter, FrontmatterError> parse_frontmatter(
    std::string_view text, std::span<const std::string> declared_keys, std::string& body) {
  auto parts = locate_frontmatter(text);
  if (!parts) return message_error(parts.error().message());
  // Set before the block is parsed, so the caller has the body even when the YAML is refused. It
  // is left untouched only when the split fails.
  body = with_lf_line_ends(parts->body);
  return parse_block(parts->block, declared_keys);
}

std::expected<Frontmatter, FrontmatterError> parse_frontmatter(
    std::string_view text, std::span<const std::string> declared_keys, std::string_view& body) {
  auto parts = locate_frontmatter(text);
  if (!parts) return message_error(parts.error().message());
  // Points into the caller's text and is valid only as long as that text is.
  body = parts->body;
  return parse_block(parts->block, declared_keys);
}

std::optional<Frontmatter> parse_frontmatter_claims(std::string_view text,
                                                    std::span<const std::string> declared_keys) {
  if (auto whole = parse_frontmatter(text, declared_keys)) return std::move(*whole);
  // The error of the first try does not say which stage failed, so the fallback splits and loads
  // again. It never looks at the extra keys: one that cannot be stored fails the first try but
  // does not cost the spec its claims. Extends and refines items are still checked, and a bad one
  // gives nothing.
  auto parts = locate_frontmatter(text);
  if (!parts) return std::nullopt;
  std::string copied;
  std::string_view yaml = parts->block;
  if (yaml.find('\r') != std::string_view::npos) yaml = copied = with_lf_line_ends(yaml);
  YamlDocument document;
  if (!load_yaml_document(yaml, document)) return std::nullopt;
  if (document.node(document.root).kind != ValueKind::Mapping) return std::nullopt;
  auto read = read_frontmatter_claims_in_yaml(document);
  if (!read) return std::nullopt;
  Frontmatter frontmatter = std::move(read).value();
  auto extends = check_extends_items(std::move(frontmatter.extends));
  if (!extends) return std::nullopt;
  frontmatter.extends = std::move(*extends);
  auto refines = check_refines_items(std::move(frontmatter.refines));
  if (!refines) return std::nullopt;
  frontmatter.refines = std::move(*refines);
  reduce_full_supersedes(frontmatter.supersedes);
  return frontmatter;
}

Result<Frontmatter> parse_frontmatter_plain(std::string_view text) {
  // With no declared keys every extra key is held to the undeclared rules, so nested maps are
  // refused and UnrepresentableDeclaredValue cannot arise.
  auto parsed = parse_frontmatter(text, {});
  if (!parsed) return fail(format_frontmatter_error(parsed.error()));
  return std::move(*parsed);
}

CommandError format_frontmatter_error(const FrontmatterError& error) {
  if (const auto* message = std::get_if<std::string>(&error.error))
    return CommandError::parse(*message);
  // The variant has two alternatives and the string was ruled out above, so this get cannot throw.
  const auto& value = std::get<UnrepresentableDeclaredValue>(error.error);
  return CommandError::parse(
      fmt::format("declared extra-frontmatter key '{}' carries an unrepresentable YAML value: {}",
                  value.key, value.reason));
}

}  // namespace brackwell
