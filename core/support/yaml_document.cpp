/*
 * Copies a node of the flat document, and by recursion what lies below it, into a nested Value.
 * The recursion goes as deep as the collections nest, and a node shared through aliases is copied
 * again at each place it appears.
 */
#include "core/support/yaml_document.h"

namespace brackwell {

Value yaml_node_value(const YamlDocument& document, YamlDocument::Index index) {
  const YamlDocument::Node& node = document.node(index);
  Value value;
  value.kind = node.kind;
  value.boolean = node.boolean;
  value.integer = node.integer;
  value.unsigned_integer = node.unsigned_integer;
  value.number = node.number;
  // A scalar of another kind holds a text only when the loader kept it.
  if (node.kind != ValueKind::Sequence && node.kind != ValueKind::Mapping)
    value.text = document.text(node);
  if (auto tag = document.tag(node)) value.tag = std::string(*tag);
  value.start = node.start;
  value.end = node.end;
  std::span<const YamlDocument::Index> children = document.children_of(node);
  if (node.kind == ValueKind::Sequence) {
    value.items.reserve(children.size());
    for (YamlDocument::Index child : children)
      value.items.push_back(yaml_node_value(document, child));
  } else if (node.kind == ValueKind::Mapping) {
    value.entries.reserve(children.size() / 2);
    // Keys sit at even positions with their values right after, so four children give two entries;
    // the bound keeps an unpaired last child from reading beyond the list.
    for (size_t i = 0; i + 1 < children.size(); i += 2)
      value.entries.push_back(MapEntry{yaml_node_value(document, children[i]),
                                       yaml_node_value(document, children[i + 1])});
  }
  return value;
}

}  // namespace brackwell
