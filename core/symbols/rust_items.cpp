#include "core/symbols/rust_items.h"

namespace brackwell {
namespace {

struct RustSource {
  std::string_view file;  // repository-relative, for locations
  std::string_view text;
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

LocationTier tier_at(unsigned depth) {
  return depth == 0 ? LocationTier::Primary : LocationTier::Secondary;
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

// The items of one scope: a file's root node or an inline module's body.
void collect_rust_items(SymbolCollector& collector, const RustSource& source, TSNode scope,
                        std::string_view crate_name, std::vector<std::string>& segments,
                        unsigned depth) {
  const LocationTier tier = tier_at(depth);
  for_each_named_child(scope, [&](TSNode item) {
    std::string_view name = node_name(item, source.text);
    if (name.empty()) {
      collect_unnamed_item(collector, source, item, crate_name, segments, depth);
      return;
    }
    std::string_view kind = node_kind(item);
    std::string id = compose_symbol_id(crate_name, segments, name);
    const LineSpan location = node_lines(item);
    if (kind == "mod_item") {
      collector.add_symbol(tier, id, source.file, location);
      std::optional<TSNode> body = child_by_field(item, "body");
      if (!body) return;
      collector.add_module(tier, id, source.file, location);
      collector.add_scope(id);
      if (depth + 1 > kMaxModuleDepth) {
        collector.record_scope_reason(id, kReasonNestingLimit);
        return;
      }
      check_scope(collector, *body, id);
      segments.emplace_back(name);
      collect_rust_items(collector, source, *body, crate_name, segments, depth + 1);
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
                       std::string_view crate_name, std::vector<std::string> segments,
                       const std::string& file) {
  std::string module_id(crate_name);
  for (const std::string& segment : segments) {
    module_id += "::";
    module_id += segment;
  }
  collector.add_module(LocationTier::Primary, module_id, file, std::nullopt);
  collector.add_scope(module_id);
  std::optional<SyntaxTree> tree = parser.parse(Grammar::Rust, text);
  if (!tree) return;
  check_scope(collector, tree->root(), module_id);
  collect_rust_items(collector, RustSource{file, text}, tree->root(), crate_name, segments, 0);
}

}  // namespace brackwell
