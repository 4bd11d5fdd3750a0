#pragma once
// A loaded YAML document in flat form, as the loader composes it: every node
// in one array (a node after its children), the child lists in a second one
// and every scalar text and tag in one buffer. An alias is its anchor's node
// once more, not a copy. Loading into the same document again keeps its
// storage, so a thread reading many documents allocates almost nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/value.h"

namespace brackwell {

struct YamlDocument {
  using Index = uint32_t;

  // The scalar members mean what they mean in Value, by kind.
  struct Node {
    ValueKind kind = ValueKind::Null;
    bool boolean = false;
    bool tagged = false;
    int64_t integer = 0;
    uint64_t unsigned_integer = 0;
    double number = 0;
    size_t text = 0;  // String, or a scalar kept as written: offset and size in `texts`
    size_t text_size = 0;
    size_t tag = 0;  // tagged: the tag as written, in `texts`
    size_t tag_size = 0;
    Index first = 0;  // in `children`: Sequence items; Mapping key, value, key, value...
    Index count = 0;
    Mark start;
    Mark end;
  };

  std::vector<Node> nodes;
  std::vector<Index> children;
  std::string texts;
  Index root = 0;

  const Node& node(Index i) const { return nodes[i]; }
  std::string_view text(const Node& n) const { return {texts.data() + n.text, n.text_size}; }
  std::optional<std::string_view> tag(const Node& n) const {
    if (!n.tagged) return std::nullopt;
    return std::string_view(texts.data() + n.tag, n.tag_size);
  }
  std::span<const Index> children_of(const Node& n) const {
    return std::span<const Index>(children).subspan(n.first, n.count);
  }
  void clear() {
    nodes.clear();
    children.clear();
    texts.clear();
    root = 0;
  }
};

// The node and all below it as a loaded value (aliases copied out).
Value yaml_node_value(const YamlDocument& document, YamlDocument::Index node);

}  // namespace brackwell
