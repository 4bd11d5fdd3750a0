#pragma once
// Our YAML loader: libyaml's event parser with a composer of our own that
// builds a flat document (yaml_document.h), and from it the loaded-value
// model where a caller wants one.
//
// - Exactly one document; a second one is refused with "deserializing from
//   YAML containing more than one document is not supported". An empty
//   stream loads as null.
// - Plain scalars resolve by the YAML 1.2 core schema: null (~, null, Null,
//   NULL, empty), booleans (true/True/TRUE, false/False/FALSE), integers
//   (decimal, 0o octal, 0x hex; >= 0 unsigned, < 0 signed, beyond 64 bits a
//   float), floats (including .inf and .nan); everything else (yes, on,
//   2024-05-01) is a string. Quoted and block scalars are always strings.
// - The core schema's own tags resolve and are not kept: !!str makes a
//   string, !!int / !!float / !!bool / !!null require their form, !!seq and
//   !!map require their kind, and the non-specific "!" means a string. Any
//   other tag is kept on the node as written ("!custom", "!!binary",
//   "!<verbatim>") over the value resolved as if untagged.
// - A mapping that repeats a key (equal kind, value and tag) is refused,
//   unless YamlKeep says otherwise.
// - Aliases are expanded into copies; a recursive or undefined alias, a
//   nesting beyond 127 levels and an expansion beyond the copy budget are
//   refused with an ordinary error.
//
// Errors carry " at line {} column {}" (1-based) where libyaml or the
// composer knows the place.

#include <cstddef>
#include <string_view>

#include "core/support/read_status.h"
#include "core/support/value.h"
#include "core/support/yaml_document.h"

namespace brackwell {

struct YamlLimits {
  size_t max_depth = 127;           // levels of sequences and mappings
  size_t max_alias_nodes = 100000;  // nodes copied through aliases, in total
};

// What the composer keeps beyond the usual model, for a reader with rules of
// its own (the compaction plan takes every scalar as written).
struct YamlKeep {
  bool repeated_keys = false;  // a repeated key is one more entry, not a refusal
  bool scalar_text = false;    // every scalar keeps its text as written in `text`
};

ReadStatus load_yaml(std::string_view text, Value& out, const YamlLimits& limits = {});
ReadStatus load_yaml(std::string_view text, Value& out, const YamlLimits& limits,
                     const YamlKeep& keep);
// The same document in flat form, `out` reused; after a failure it holds
// nothing meaningful.
ReadStatus load_yaml_document(std::string_view text, YamlDocument& out,
                              const YamlLimits& limits = {}, const YamlKeep& keep = {});

// The length of the line break at `pos` as the loader counts lines and
// columns: CR LF, CR, LF, U+0085, U+2028 or U+2029; 0 when none begins there.
size_t yaml_line_break_at(std::string_view text, size_t pos);

}  // namespace brackwell
