#include "core/symbols/rust_items.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "core/support/portable_path.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

class IncludeFollower;

struct RustSource {
  std::string_view file;  // repository-relative, for locations
  std::string_view text;
  const RustFileInfo* info = nullptr;
  std::vector<RustModuleFile>* follow = nullptr;
  // The directories that the inline modules entered so far stand for.
  std::vector<std::string>* inline_dirs = nullptr;
  IncludeFollower* includes = nullptr;
};

void collect_rust_items(SymbolCollector& collector, const RustSource& source, TSNode scope,
                        std::string_view crate_name, std::vector<std::string>& segments,
                        unsigned depth);
// Records why the scope's contents may be incomplete: a syntax error below
// it, or a macro invocation among its own children.
void check_scope(SymbolCollector& collector, TSNode scope, std::string_view scope_id);
// The names a use tree brings into its module; a glob brings none.
void collect_use_leaves(TSNode node, std::string_view text,
                        std::optional<std::string_view> current_name,
                        std::vector<std::string>& names, unsigned depth);

// An item of an inline module is as much a candidate for its id as one of
// the module's file: which of them rustc compiles depends on the `mod`
// lines and their `#[cfg]`s, so both stay.
LocationTier tier_at(unsigned) {
  return LocationTier::Primary;
}

std::string module_id_of(std::string_view crate_name, const std::vector<std::string>& segments) {
  std::string id(crate_name);
  for (const std::string& segment : segments) {
    id += "::";
    id += segment;
  }
  return id;
}

// What the `#[path]` attributes above a `mod` line say: the literal paths
// (one per alternative, `cfg_attr` included), and whether some value could
// not be read as a literal.
struct ModulePaths {
  std::vector<std::string> literals;
  bool unknown = false;
  bool conditional = false;  // only under `cfg_attr`: the default file stays a candidate
};

// The text of a plain or raw string literal, or none for any other node
// and for escapes other than \\ and \".
std::optional<std::string> string_literal_value(TSNode node, std::string_view text) {
  std::string_view kind = node_kind(node);
  std::string_view raw = node_text(node, text);
  if (kind == "raw_string_literal") {
    size_t open = raw.find('"');
    size_t close = raw.rfind('"');
    if (open == std::string_view::npos || close <= open) return std::nullopt;
    return std::string(raw.substr(open + 1, close - open - 1));
  }
  if (kind != "string_literal" || raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
    return std::nullopt;
  raw = raw.substr(1, raw.size() - 2);
  std::string value;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      value += raw[i];
      continue;
    }
    if (i + 1 >= raw.size() || (raw[i + 1] != '\\' && raw[i + 1] != '"')) return std::nullopt;
    value += raw[++i];
  }
  return value;
}

// Whether a macro name is one of the includes, and which: true for
// `include!`, false for `include_str!` and `include_bytes!`.
std::optional<bool> include_macro(std::string_view name) {
  if (name.starts_with("::")) name.remove_prefix(2);
  for (std::string_view prefix : {"std::", "core::"}) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  if (name == "include") return true;
  if (name == "include_str" || name == "include_bytes") return false;
  return std::nullopt;
}

std::vector<TSNode> children_of(TSNode node) {
  std::vector<TSNode> children;
  TreeCursor cursor(node);
  if (!cursor.first_child()) return children;
  do {
    children.push_back(cursor.node());
  } while (cursor.next_sibling());
  return children;
}

// The path an include's argument tokens name: one string literal, a
// trailing comma allowed. Anything else (`concat!`, `env!`, a constant) is
// no literal.
IncludeSite include_site(TSNode tokens, std::string_view text, bool code) {
  IncludeSite site{std::nullopt, code};
  if (node_kind(tokens) == "token_tree" && ts_node_named_child_count(tokens) == 1)
    site.literal = string_literal_value(ts_node_named_child(tokens, 0), text);
  return site;
}

// Includes written as tokens of another macro's invocation, such as the
// body of `lazy_static!`; attributes among the tokens are passed over.
void scan_token_includes(TSNode tokens, std::string_view text, std::vector<IncludeSite>& sites) {
  std::vector<TSNode> trees{tokens};
  while (!trees.empty()) {
    const std::vector<TSNode> children = children_of(trees.back());
    trees.pop_back();
    for (size_t i = 0; i < children.size(); ++i) {
      std::string_view kind = node_kind(children[i]);
      if (kind == "token_tree") {
        trees.push_back(children[i]);
      } else if (kind == "#") {
        size_t next = i + 1;
        if (next < children.size() && node_kind(children[next]) == "!") ++next;
        if (next < children.size() && node_kind(children[next]) == "token_tree") i = next;
      } else if (kind == "identifier" && i + 2 < children.size() &&
                 node_kind(children[i + 1]) == "!" && node_kind(children[i + 2]) == "token_tree") {
        std::optional<bool> code = include_macro(node_text(children[i], text));
        // A path before the name must be std's or core's: `my::include!` is
        // some other macro.
        if (code && i >= 2 && node_kind(children[i - 1]) == "::" &&
            node_kind(children[i - 2]) == "identifier") {
          std::string_view owner = node_text(children[i - 2], text);
          if (owner != "std" && owner != "core") code.reset();
        }
        if (code) {
          sites.push_back(include_site(children[i + 2], text, *code));
          i += 2;
        }
      }
    }
  }
}

// The includes written anywhere below the node. Attributes are left out:
// `#[doc = include_str!(…)]` is documentation, not behaviour.
void scan_includes(TSNode node, std::string_view text, std::vector<IncludeSite>& sites) {
  std::vector<TSNode> pending{node};
  while (!pending.empty()) {
    TSNode current = pending.back();
    pending.pop_back();
    std::string_view kind = node_kind(current);
    if (kind == "attribute_item" || kind == "inner_attribute_item") continue;
    if (kind == "macro_invocation") {
      const uint32_t named = ts_node_named_child_count(current);
      TSNode tokens = named > 0 ? ts_node_named_child(current, named - 1) : current;
      std::optional<TSNode> macro = child_by_field(current, "macro");
      std::optional<bool> code;
      if (macro) code = include_macro(node_text(*macro, text));
      if (code) {
        sites.push_back(include_site(tokens, text, *code));
      } else if (node_kind(tokens) == "token_tree") {
        scan_token_includes(tokens, text, sites);
      }
      continue;
    }
    std::vector<TSNode> children;
    for_each_named_child(current, [&](TSNode child) { children.push_back(child); });
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

// The last line of a text: 1 for an empty one.
uint64_t last_line_of(std::string_view text) {
  uint64_t lines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (text.empty() || text.back() != '\n') ++lines;
  return std::max<uint64_t>(lines, 1);
}

}  // namespace

namespace {
thread_local uint64_t included_lookups = 0;
}  // namespace

uint64_t included_lookups_on_this_thread() {
  return included_lookups;
}

const IncludedFile& IncludedFiles::get(const std::string& path, bool code, SyntaxParser& parser) {
  ++included_lookups;
  const std::pair<std::string, bool> key(path, code);
  {
    std::lock_guard lock(mutex_);
    if (auto found = files_.find(key); found != files_.end()) return *found->second;
  }
  auto file = std::make_unique<IncludedFile>();
  if (std::optional<std::string> bytes = reader_(path)) {
    file->found = true;
    file->last_line = last_line_of(*bytes);
    std::string_view text = drop_byte_order_mark(*bytes);
    if (code && text.find("include") != std::string_view::npos) {
      if (std::optional<SyntaxTree> tree = parser.parse(Grammar::Rust, text))
        scan_includes(tree->root(), text, file->sites);
    }
  }
  std::lock_guard lock(mutex_);
  // Another thread may have read it meanwhile: the first stays.
  return *files_.try_emplace(key, std::move(file)).first->second;
}

namespace {

// The repository-relative file an include names, resolved from the file it
// is written in; none for a path that is empty, absolute or leaves the
// repository, and for one holding a NUL byte, which no file name holds.
std::optional<std::string> include_target(std::string_view from, std::string_view literal) {
  if (literal.empty() || literal.front() == '/' || literal.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string normal = (std::filesystem::path(from).parent_path() / std::filesystem::path(literal))
                           .lexically_normal()
                           .generic_string();
  if (normal.empty() || normal.ends_with('/') || !stays_in_repository(normal)) return std::nullopt;
  return normal;
}

// The files the includes of one source reach, each read and parsed once
// however many items include it.
class IncludeFollower {
 public:
  IncludeFollower(IncludedFiles& files, SyntaxParser& parser) : files_(files), parser_(parser) {}

  struct Reach {
    std::vector<std::pair<std::string, LineSpan>> files;
    // Some include names its file in a way that cannot be followed.
    bool unknown = false;
  };

  // What the sites of one item reach from the source, kept for the next
  // item with the same sites: a file whose functions all include one
  // chain follows it once.
  const Reach& follow(const std::string& from, std::vector<IncludeSite> sites) {
    std::string key;
    for (const IncludeSite& site : sites) {
      key += site.code ? 'c' : 't';
      if (site.literal) key += std::to_string(site.literal->size()) + ':' + *site.literal;
      key += ';';
    }
    auto [it, added] = reaches_.try_emplace(std::move(key));
    if (added) it->second = reach_from(from, std::move(sites));
    return it->second;
  }

  // Whether the file is new to the id: a file included by many items of
  // one module is recorded for the module once.
  bool first_for(SymbolNamespace space, LocationTier tier, std::string_view id,
                 std::string_view file) {
    std::string key{static_cast<char>('0' + static_cast<int>(space)),
                    static_cast<char>('0' + static_cast<int>(tier))};
    key += id;
    key += '\0';
    key += file;
    return recorded_.insert(std::move(key)).second;
  }

 private:
  // Breadth first, so that each file counts at the depth it is first
  // reached: an include back into the chain adds nothing, and one deeper
  // than the bound cannot be known.
  Reach reach_from(const std::string& from, std::vector<IncludeSite> sites) {
    Reach reach;
    std::map<std::string, bool, std::less<>> seen{{from, true}};  // file → read as code
    std::vector<std::pair<std::string, IncludeSite>> level;
    for (IncludeSite& site : sites) level.emplace_back(from, std::move(site));
    for (unsigned depth = 1; !level.empty(); ++depth) {
      std::vector<std::pair<std::string, IncludeSite>> next;
      for (auto& [origin, site] : level) {
        std::optional<std::string> target;
        if (site.literal && depth <= kMaxIncludeDepth)
          target = include_target(origin, *site.literal);
        if (!target) {
          reach.unknown = true;
          continue;
        }
        auto known = seen.find(*target);
        if (known != seen.end() && (known->second || !site.code)) continue;
        const IncludedFile& file = read(*target, site.code);
        if (!file.found) {
          reach.unknown = true;
          continue;
        }
        if (known == seen.end()) {
          reach.files.emplace_back(*target, LineSpan{1, file.last_line});
          known = seen.emplace(*target, false).first;
        }
        if (!site.code) continue;
        known->second = true;
        for (const IncludeSite& nested : file.sites) next.emplace_back(*target, nested);
      }
      level = std::move(next);
    }
    return reach;
  }

  const IncludedFile& read(const std::string& path, bool code) {
    return files_.get(path, code, parser_);
  }

  IncludedFiles& files_;
  SyntaxParser& parser_;
  std::map<std::string, Reach> reaches_;  // one follower serves one source file
  std::set<std::string> recorded_;
};

// Where the includes written inside the node lead; none when it holds no
// include or they are not followed.
const IncludeFollower::Reach* reach_of(const RustSource& source, TSNode node) {
  if (!source.includes || node_text(node, source.text).find("include") == std::string_view::npos)
    return nullptr;
  std::vector<IncludeSite> sites;
  scan_includes(node, source.text, sites);
  if (sites.empty()) return nullptr;
  return &source.includes->follow(std::string(source.file), std::move(sites));
}

// Each file reached becomes a location of the id; an include that cannot be
// followed widens it to the crate's directory.
void add_reach(SymbolCollector& collector, const RustSource& source,
               const IncludeFollower::Reach& reach, SymbolNamespace space, std::string_view id,
               LocationTier tier) {
  auto first = [&](std::string_view file) {
    return source.includes->first_for(space, tier, id, file);
  };
  for (const auto& [file, span] : reach.files)
    if (first(file)) collector.add_included(space, tier, id, file, span);
  if (reach.unknown && !source.info->crate_dir.empty() && first(source.info->crate_dir))
    collector.add_included(space, tier, id, source.info->crate_dir, std::nullopt);
}

// The includes inside an item lead into the item's own id (when it has one)
// and into every module around it, an inline module's symbol included.
void add_item_includes(SymbolCollector& collector, const RustSource& source, TSNode node,
                       std::optional<std::pair<std::string_view, LocationTier>> item,
                       std::string_view crate_name, const std::vector<std::string>& segments) {
  const IncludeFollower::Reach* reach = reach_of(source, node);
  if (!reach) return;
  if (item)
    add_reach(collector, source, *reach, SymbolNamespace::Symbol, item->first, item->second);
  const size_t file_level = source.info->segments.size();
  for (size_t k = file_level; k <= segments.size(); ++k) {
    const std::vector<std::string> prefix(segments.begin(), segments.begin() + k);
    const std::string id = module_id_of(crate_name, prefix);
    add_reach(collector, source, *reach, SymbolNamespace::Module, id, LocationTier::Primary);
    if (k > file_level)
      add_reach(collector, source, *reach, SymbolNamespace::Symbol, id, LocationTier::Primary);
  }
}

// A member's includes lead into the member alone: the modules around it
// take them in with the whole trait or impl block.
void add_member_includes(SymbolCollector& collector, const RustSource& source, TSNode member,
                         std::string_view id) {
  if (const IncludeFollower::Reach* reach = reach_of(source, member))
    add_reach(collector, source, *reach, SymbolNamespace::Symbol, id, LocationTier::Secondary);
}

// `path = VALUE` inside the arguments of a `cfg_attr`, nested ones included.
void scan_cfg_attr_paths(TSNode tokens, std::string_view text, ModulePaths& paths, unsigned depth) {
  if (depth > kMaxUseDepth) {
    paths.unknown = true;
    return;
  }
  const uint32_t count = ts_node_child_count(tokens);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(tokens, i);
    std::string_view kind = node_kind(child);
    if (kind == "token_tree") {
      scan_cfg_attr_paths(child, text, paths, depth + 1);
      continue;
    }
    if (kind != "identifier" || node_text(child, text) != "path" || i + 1 >= count ||
        node_kind(ts_node_child(tokens, i + 1)) != "=")
      continue;
    paths.conditional = true;
    std::optional<std::string> value;
    if (i + 2 < count) value = string_literal_value(ts_node_child(tokens, i + 2), text);
    if (value) {
      paths.literals.push_back(std::move(*value));
    } else {
      paths.unknown = true;
    }
  }
}

ModulePaths read_module_paths(std::span<const TSNode> attributes, std::string_view text) {
  ModulePaths paths;
  bool unconditional = false;
  for (TSNode item : attributes) {
    TSNode attribute = ts_node_named_child(item, 0);
    if (ts_node_is_null(attribute)) continue;
    TSNode name = ts_node_named_child(attribute, 0);
    if (ts_node_is_null(name)) continue;
    std::string_view attribute_name = node_text(name, text);
    if (attribute_name == "path") {
      unconditional = true;
      std::optional<TSNode> value = child_by_field(attribute, "value");
      std::optional<std::string> literal;
      if (value) literal = string_literal_value(*value, text);
      if (literal) {
        paths.literals.push_back(std::move(*literal));
      } else {
        paths.unknown = true;
      }
    } else if (attribute_name == "cfg_attr") {
      if (std::optional<TSNode> arguments = child_by_field(attribute, "arguments"))
        scan_cfg_attr_paths(*arguments, text, paths, 0);
    }
  }
  if (unconditional) paths.conditional = false;
  return paths;
}

// The directory, below the file's own, that holds the submodules of the
// current scope: a file that is not a mod.rs adds its stem, and every
// inline module entered adds its directory.
std::filesystem::path submodule_dir(const RustSource& source) {
  std::filesystem::path file(source.info->file);
  std::filesystem::path dir = file.parent_path();
  if (!source.info->mod_rs) dir /= file.stem();
  for (const std::string& component : *source.inline_dirs) dir /= component;
  return dir;
}

void follow_file(const RustSource& source, const std::filesystem::path& path,
                 std::vector<std::string> segments, bool mod_rs, bool& unknown) {
  std::string normal = path.lexically_normal().generic_string();
  if (normal.empty() || !stays_in_repository(normal)) {
    unknown = true;
    return;
  }
  source.follow->push_back({std::move(normal), std::move(segments), mod_rs});
}

// A `mod` line without a body: the files it names that the walk does not
// read under its id. A `#[path]` at the file's level is relative to the
// file's directory, one inside inline modules to the scope's directory.
void follow_module_declaration(SymbolCollector& collector, const RustSource& source,
                               const ModulePaths& paths, std::string_view name,
                               const std::string& id, const std::vector<std::string>& segments) {
  if (!source.info || !source.follow) return;
  std::vector<std::string> module_segments = segments;
  module_segments.emplace_back(name);
  bool unknown = paths.unknown;
  const std::filesystem::path base = source.inline_dirs->empty()
                                         ? std::filesystem::path(source.info->file).parent_path()
                                         : submodule_dir(source);
  for (const std::string& literal : paths.literals) {
    if (literal.empty() || literal.front() == '/') {
      unknown = true;
      continue;
    }
    follow_file(source, base / literal, module_segments, true, unknown);
  }
  const bool default_stays = paths.literals.empty() || paths.conditional;
  if (default_stays && !paths.unknown && source.info->followed) {
    const std::filesystem::path dir = submodule_dir(source);
    follow_file(source, dir / (std::string(name) + ".rs"), module_segments, false, unknown);
    follow_file(source, dir / std::string(name) / "mod.rs", module_segments, true, unknown);
  }
  if (unknown && !source.info->crate_dir.empty())
    collector.add_module(LocationTier::Primary, id, source.info->crate_dir, std::nullopt);
}

// `#[path = "…"] mod name;` written inside a macro's tokens, as `cfg_if!`
// holds its alternatives: each names another candidate file of the module.
// Only literal paths directly before a `mod` line count.
void scan_macro_module_paths(TSNode tokens, std::string_view text, unsigned depth,
                             std::vector<std::pair<std::string, std::string_view>>& found) {
  if (depth > kMaxUseDepth) return;
  std::vector<std::string> pending;
  const uint32_t count = ts_node_child_count(tokens);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(tokens, i);
    std::string_view kind = node_kind(child);
    if (kind == "#" && i + 1 < count && node_kind(ts_node_child(tokens, i + 1)) == "token_tree") {
      TSNode attribute = ts_node_child(tokens, ++i);
      if (ts_node_child_count(attribute) >= 5) {
        TSNode name = ts_node_child(attribute, 1);
        std::optional<std::string> literal;
        if (node_kind(name) == "identifier" && node_text(name, text) == "path" &&
            node_kind(ts_node_child(attribute, 2)) == "=")
          literal = string_literal_value(ts_node_child(attribute, 3), text);
        if (literal) pending.push_back(std::move(*literal));
      }
      continue;
    }
    if (kind == "mod" && i + 1 < count && node_kind(ts_node_child(tokens, i + 1)) == "identifier") {
      std::string_view name = node_text(ts_node_child(tokens, ++i), text);
      for (std::string& literal : pending) found.emplace_back(std::move(literal), name);
      pending.clear();
      continue;
    }
    if (kind == "token_tree") {
      pending.clear();
      scan_macro_module_paths(child, text, depth + 1, found);
    } else if (kind == ";") {
      pending.clear();
    }
  }
}

bool is_include_invocation(TSNode item, std::string_view text) {
  TSNode invocation = item;
  if (node_kind(item) == "expression_statement") invocation = ts_node_named_child(item, 0);
  if (ts_node_is_null(invocation) || node_kind(invocation) != "macro_invocation") return false;
  std::optional<TSNode> macro = child_by_field(invocation, "macro");
  if (!macro) return false;
  std::string_view name = node_text(*macro, text);
  if (name.starts_with("::")) name.remove_prefix(2);
  return name == "include" || name == "std::include" || name == "core::include";
}

// The named items that get a symbol entry of their own (inline modules
// aside, whose contents are walked item by item).
bool is_indexed_item_kind(std::string_view kind) {
  static constexpr std::string_view kinds[] = {"function_item", "type_item",   "const_item",
                                               "static_item",   "struct_item", "enum_item",
                                               "union_item",    "trait_item",  "macro_definition"};
  return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

std::string member_id(std::string_view owner, std::string_view name) {
  return compose_symbol_id(owner, {}, name);
}

bool is_nested_item_kind(std::string_view kind) {
  static constexpr std::string_view kinds[] = {
      "mod_item",   "function_item", "struct_item", "enum_item",   "union_item",
      "trait_item", "type_item",     "const_item",  "static_item", "macro_definition"};
  for (std::string_view k : kinds)
    if (kind == k) return true;
  return false;
}

// Items declared inside a function body, at any depth, are named but not
// indexed. A nested function's children are handled as at level 1 again, but
// the bound counts every level below the outer item: restarting it would let
// a chain of nested functions grow without limit, and every id along the
// chain repeats the names above it. The walk keeps its own stack.
void scan_nested_items(SymbolCollector& collector, TSNode function, std::string owner,
                       std::string_view text) {
  struct Frame {
    size_t owner;    // index into `owners`
    unsigned level;  // the level at which the current node's children are handled
    unsigned depth;  // levels below the outer item, for the bound
    bool owns;       // this frame pushed its owner
  };
  std::vector<std::string> owners;
  owners.push_back(std::move(owner));
  std::vector<Frame> frames{{0, 0, 0, false}};
  TreeCursor cursor(function);
  if (!cursor.first_child()) return;
  for (;;) {
    TSNode child = cursor.node();
    const Frame frame = frames.back();
    std::optional<Frame> enter;
    if (ts_node_is_named(child)) {
      std::string_view kind = node_kind(child);
      if (frame.level == 0) {
        if (kind == "block") enter = Frame{frame.owner, 1, frame.depth + 1, false};
      } else if (is_nested_item_kind(kind)) {
        std::string_view name = node_name(child, text);
        if (!name.empty()) {
          std::string id = member_id(owners[frame.owner], name);
          if (kind == "macro_definition") id += '!';
          if (kind == "function_item") {
            collector.record_unsupported(id, kReasonNestedItem);
            owners.push_back(std::move(id));
            enter = Frame{owners.size() - 1, 1, frame.depth + 1, true};
          } else {
            collector.record_unsupported(std::move(id), kReasonNestedItem);
          }
        }
      } else {
        enter = Frame{frame.owner, frame.level + 1, frame.depth + 1, false};
      }
    }
    if (enter) {
      if (enter->depth <= kMaxNestedLevel && cursor.first_child()) {
        frames.push_back(*enter);
        continue;
      }
      if (enter->owns) owners.pop_back();
    }
    while (!cursor.next_sibling()) {
      if (frames.size() == 1) return;
      cursor.parent();
      if (frames.back().owns) owners.pop_back();
      frames.pop_back();
    }
  }
}

std::optional<std::string_view> leaf_name(TSNode node, std::string_view text) {
  std::string_view kind = node_kind(node);
  if (kind == "identifier" || kind == "self" || kind == "crate" || kind == "super")
    return node_text(node, text);
  if (kind == "scoped_identifier") {
    if (std::optional<TSNode> name = child_by_field(node, "name")) return node_text(*name, text);
  }
  return std::nullopt;
}

void record_struct_members(SymbolCollector& collector, TSNode item, const std::string& id,
                           std::string_view text) {
  std::optional<TSNode> body = child_by_field(item, "body");
  if (!body) return;
  for_each_named_child(*body, [&](TSNode member) {
    std::string_view kind = node_kind(member);
    if (kind != "field_declaration" && kind != "enum_variant") return;
    std::string_view name = node_name(member, text);
    if (!name.empty()) collector.record_unsupported(member_id(id, name), kReasonMember);
  });
}

void collect_trait_members(SymbolCollector& collector, const RustSource& source, TSNode item,
                           const std::string& id, unsigned depth) {
  // The members' own includes; the trait's and its modules' come with the
  // whole item.
  std::optional<TSNode> body = child_by_field(item, "body");
  if (!body) return;
  if (depth >= kMaxModuleDepth) {
    collector.record_scope_reason(id, kReasonNestingLimit);
    return;
  }
  check_scope(collector, *body, id);
  for_each_named_child(*body, [&](TSNode member) {
    std::string_view kind = node_kind(member);
    if (kind != "function_item" && kind != "function_signature_item" && kind != "const_item" &&
        kind != "associated_type")
      return;
    std::string_view name = node_name(member, source.text);
    if (name.empty()) return;
    std::string member_path = member_id(id, name);
    collector.add_symbol(LocationTier::Secondary, member_path, source.file, node_lines(member));
    if (kind == "function_item" || kind == "const_item")
      add_member_includes(collector, source, member, member_path);
    if (kind == "function_item")
      scan_nested_items(collector, member, std::move(member_path), source.text);
  });
}

void collect_impl_items(SymbolCollector& collector, const RustSource& source, TSNode impl,
                        std::string_view crate_name, const std::vector<std::string>& segments,
                        unsigned depth) {
  std::optional<TSNode> self_type = child_by_field(impl, "type");
  if (!self_type) return;
  std::string name;
  bool plain = false;
  std::string_view type_kind = node_kind(*self_type);
  if (type_kind == "type_identifier") {
    name = node_text(*self_type, source.text);
    plain = true;
  } else if (std::optional<TSNode> inner; type_kind == "generic_type" &&
                                          (inner = child_by_field(*self_type, "type")) &&
                                          node_kind(*inner) == "type_identifier") {
    name = node_text(*inner, source.text);
    plain = true;
  } else {
    name = node_text(*self_type, source.text);
  }
  if (std::optional<TSNode> trait = child_by_field(impl, "trait")) {
    name = "<" + name + " as ";
    name += node_text(*trait, source.text);
    name += '>';
  }
  std::string impl_id = compose_symbol_id(crate_name, segments, name);
  std::optional<TSNode> body = child_by_field(impl, "body");
  if (!body) return;
  if (plain) {
    collector.add_scope(impl_id);
    if (depth >= kMaxModuleDepth) {
      collector.record_scope_reason(impl_id, kReasonNestingLimit);
      return;
    }
    check_scope(collector, *body, impl_id);
  }
  for_each_named_child(*body, [&](TSNode member) {
    std::string_view kind = node_kind(member);
    if (kind != "function_item" && kind != "const_item" && kind != "type_item") return;
    std::string_view member_name = node_name(member, source.text);
    if (member_name.empty()) return;
    std::string member_path = member_id(impl_id, member_name);
    if (plain) {
      collector.add_symbol(LocationTier::Secondary, member_path, source.file, node_lines(member));
      add_member_includes(collector, source, member, member_path);
    } else {
      collector.record_unsupported(member_path, kReasonImplTypeForm);
    }
    if (kind == "function_item")
      scan_nested_items(collector, member, std::move(member_path), source.text);
  });
}

void collect_unnamed_item(SymbolCollector& collector, const RustSource& source, TSNode item,
                          std::string_view crate_name, std::vector<std::string>& segments,
                          unsigned depth) {
  std::string_view kind = node_kind(item);
  if (kind == "impl_item") {
    collect_impl_items(collector, source, item, crate_name, segments, depth);
  } else if (kind == "use_declaration") {
    std::optional<TSNode> argument = child_by_field(item, "argument");
    if (!argument) return;
    std::vector<std::string> names;
    collect_use_leaves(*argument, source.text, std::nullopt, names, 0);
    for (const std::string& name : names)
      collector.record_unsupported(compose_symbol_id(crate_name, segments, name), kReasonReExport);
  } else if (kind == "foreign_mod_item") {
    std::optional<TSNode> body = child_by_field(item, "body");
    if (!body) return;
    for_each_named_child(*body, [&](TSNode foreign) {
      std::string_view name = node_name(foreign, source.text);
      if (!name.empty())
        collector.record_unsupported(compose_symbol_id(crate_name, segments, name),
                                     kReasonForeignItem);
    });
  }
}

void follow_macro_modules(SymbolCollector& collector, const RustSource& source, TSNode item,
                          std::string_view crate_name, const std::vector<std::string>& segments) {
  TSNode invocation = item;
  if (node_kind(item) == "expression_statement") invocation = ts_node_named_child(item, 0);
  if (ts_node_is_null(invocation) || node_kind(invocation) != "macro_invocation") return;
  const uint32_t named = ts_node_named_child_count(invocation);
  if (named == 0) return;
  TSNode tokens = ts_node_named_child(invocation, named - 1);
  if (node_kind(tokens) != "token_tree") return;
  std::vector<std::pair<std::string, std::string_view>> found;
  scan_macro_module_paths(tokens, source.text, 0, found);
  for (auto& [literal, name] : found) {
    ModulePaths paths;
    paths.literals.push_back(std::move(literal));
    follow_module_declaration(collector, source, paths, name,
                              compose_symbol_id(crate_name, segments, name), segments);
  }
}

// The items of one scope: a file's root node or an inline module's body.
void collect_rust_items(SymbolCollector& collector, const RustSource& source, TSNode scope,
                        std::string_view crate_name, std::vector<std::string>& segments,
                        unsigned depth) {
  const LocationTier tier = tier_at(depth);
  // The attributes written above the item at hand, comments between them
  // passed over.
  std::vector<TSNode> attributes;
  for_each_named_child(scope, [&](TSNode item) {
    std::string_view kind = node_kind(item);
    if (kind == "attribute_item") {
      attributes.push_back(item);
      return;
    }
    if (kind == "line_comment" || kind == "block_comment") return;
    std::vector<TSNode> above = std::move(attributes);
    attributes.clear();
    std::string_view name = node_name(item, source.text);
    if (name.empty()) {
      if (source.info && !source.info->crate_dir.empty() &&
          is_include_invocation(item, source.text)) {
        collector.add_module(LocationTier::Primary, module_id_of(crate_name, segments),
                             source.info->crate_dir, std::nullopt);
      } else {
        if (source.follow) follow_macro_modules(collector, source, item, crate_name, segments);
        if (kind != "use_declaration")
          add_item_includes(collector, source, item, std::nullopt, crate_name, segments);
      }
      collect_unnamed_item(collector, source, item, crate_name, segments, depth);
      return;
    }
    std::string id = compose_symbol_id(crate_name, segments, name);
    const LineSpan location = node_lines(item);
    if (kind != "mod_item") {
      const bool macro = kind == "macro_definition";
      const std::string item_id = macro ? id + '!' : id;
      std::optional<std::pair<std::string_view, LocationTier>> indexed;
      if (is_indexed_item_kind(kind))
        indexed.emplace(item_id, macro ? LocationTier::Secondary : tier);
      add_item_includes(collector, source, item, indexed, crate_name, segments);
    }
    if (kind == "mod_item") {
      collector.add_symbol(tier, id, source.file, location);
      std::optional<TSNode> body = child_by_field(item, "body");
      const ModulePaths paths = source.info ? read_module_paths(above, source.text) : ModulePaths{};
      if (!body) {
        follow_module_declaration(collector, source, paths, name, id, segments);
        return;
      }
      collector.add_module(tier, id, source.file, location);
      collector.add_scope(id);
      if (depth + 1 > kMaxModuleDepth) {
        collector.record_scope_reason(id, kReasonNestingLimit);
        return;
      }
      check_scope(collector, *body, id);
      segments.emplace_back(name);
      if (source.inline_dirs)
        source.inline_dirs->push_back(paths.literals.size() == 1 && !paths.unknown
                                          ? paths.literals.front()
                                          : std::string(name));
      collect_rust_items(collector, source, *body, crate_name, segments, depth + 1);
      if (source.inline_dirs) source.inline_dirs->pop_back();
      segments.pop_back();
    } else if (kind == "function_item") {
      collector.add_symbol(tier, id, source.file, location);
      scan_nested_items(collector, item, std::move(id), source.text);
    } else if (kind == "type_item" || kind == "const_item" || kind == "static_item") {
      collector.add_symbol(tier, id, source.file, location);
    } else if (kind == "struct_item" || kind == "enum_item" || kind == "union_item") {
      collector.add_symbol(tier, id, source.file, location);
      collector.add_scope(id);
      if (ts_node_has_error(item)) collector.record_scope_reason(id, kReasonParseError);
      record_struct_members(collector, item, id, source.text);
    } else if (kind == "trait_item") {
      collector.add_symbol(tier, id, source.file, location);
      collector.add_scope(id);
      collect_trait_members(collector, source, item, id, depth);
    } else if (kind == "macro_definition") {
      id += '!';
      collector.add_symbol(LocationTier::Secondary, id, source.file, location);
    }
  });
}

void check_scope(SymbolCollector& collector, TSNode scope, std::string_view scope_id) {
  if (ts_node_has_error(scope)) collector.record_scope_reason(scope_id, kReasonParseError);
  for_each_named_child(scope, [&](TSNode child) {
    std::string_view kind = node_kind(child);
    bool macro = kind == "macro_invocation";
    if (!macro && kind == "expression_statement") {
      TSNode first = ts_node_named_child(child, 0);
      macro = !ts_node_is_null(first) && node_kind(first) == "macro_invocation";
    }
    if (macro) collector.record_scope_reason(scope_id, kReasonItemMacro);
  });
}

void collect_use_leaves(TSNode node, std::string_view text,
                        std::optional<std::string_view> current_name,
                        std::vector<std::string>& names, unsigned depth) {
  if (depth > kMaxUseDepth) return;
  std::string_view kind = node_kind(node);
  if (kind == "self") {
    if (current_name) names.emplace_back(*current_name);
  } else if (kind == "use_list") {
    for_each_named_child(node, [&](TSNode child) {
      collect_use_leaves(child, text, current_name, names, depth + 1);
    });
  } else if (kind == "use_as_clause") {
    if (std::optional<TSNode> alias = child_by_field(node, "alias"))
      names.emplace_back(node_text(*alias, text));
  } else if (kind == "scoped_use_list") {
    std::optional<std::string_view> name = current_name;
    if (std::optional<TSNode> path = child_by_field(node, "path")) {
      if (std::optional<std::string_view> leaf = leaf_name(*path, text)) name = leaf;
    }
    if (std::optional<TSNode> list = child_by_field(node, "list"))
      collect_use_leaves(*list, text, name, names, depth + 1);
  } else if (std::optional<std::string_view> leaf = leaf_name(node, text)) {
    names.emplace_back(*leaf);
  }
}

}  // namespace

void collect_rust_file(SymbolCollector& collector, SyntaxParser& parser, std::string_view text,
                       const RustFileInfo& info, std::vector<RustModuleFile>* follow) {
  const std::string module_id = module_id_of(info.crate_name, info.segments);
  collector.add_module(LocationTier::Primary, module_id, info.file, std::nullopt);
  collector.add_scope(module_id);
  std::optional<SyntaxTree> tree = parser.parse(Grammar::Rust, text);
  if (!tree) return;
  check_scope(collector, tree->root(), module_id);
  std::vector<std::string> inline_dirs;
  std::vector<std::string> segments = info.segments;
  std::optional<IncludeFollower> includes;
  if (info.includes && text.find("include") != std::string_view::npos)
    includes.emplace(*info.includes, parser);
  collect_rust_items(
      collector,
      RustSource{info.file, text, &info, follow, &inline_dirs, includes ? &*includes : nullptr},
      tree->root(), info.crate_name, segments, 0);
}

void collect_rust_file(SymbolCollector& collector, SyntaxParser& parser, std::string_view text,
                       std::string_view crate_name, std::vector<std::string> segments,
                       const std::string& file) {
  RustFileInfo info{crate_name, std::move(segments), file};
  collect_rust_file(collector, parser, text, info);
}

}  // namespace brackwell
