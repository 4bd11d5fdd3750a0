#pragma once
// The selector of one piece of content to serve, and the projection that
// says which part of it is wanted.
//
// A selector is a map tagged `kind` (or a list whose first element is the
// kind). Read from a request document the kind must be a word; inside a
// held value (a documentation trace target in frontmatter or in a registry
// record) it may also be the kind's position. `path`, `directory` and
// `member` pass the portable path check as they are read and are kept as
// written; the code that opens them confines them to the repository.

#include <optional>
#include <string>
#include <string_view>

#include "core/refs/unit_ref.h"
#include "core/support/command_error.h"
#include "core/support/json_write.h"
#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

// Declared order: the position a number names.
enum class Projection : uint8_t { Full, Declaration, Signature, Documentation, Body };

std::string_view projection_name(Projection projection);
// A word in a text, the single-entry map form, or (frontmatter) a tagged
// null, by the rules of the source.
ReadStatus read_projection(ValueReader& r, Projection& out);
inline ReadStatus read_value(ValueReader& r, Projection& out) {
  return read_projection(r, out);
}
Json write_projection(Projection projection);

// Declared order: the position a number names.
enum class SelectorKind : uint8_t {
  Spec,
  SpecSection,
  Obligation,
  OwnedUnit,
  File,
  DirectoryMember,
  Symbol,
  Module,
  Test,
};

struct ContentSelector {
  SelectorKind kind = SelectorKind::Spec;
  std::string spec;        // Spec, SpecSection, OwnedUnit: a spec reference
  std::string anchor;      // SpecSection
  std::string obligation;  // Obligation: "<spec-id>#<obligation-id>", unchecked
  UnitRef unit;            // OwnedUnit
  std::string path;        // File: portable repository path
  std::string directory;   // DirectoryMember: portable repository path
  std::string member;      // DirectoryMember: portable path below `directory`
  std::string id;          // Symbol, Module, Test
  // Not set: the document that holds the selector decides.
  std::optional<Projection> projection;
  bool required = true;

  // Same kind, the kind's members, `projection` and `required`.
  bool operator==(const ContentSelector& other) const;
};

// "spec", "spec-section", ...
std::string_view selector_kind_name(SelectorKind kind);

// The member reader for every document.
ReadStatus read_content_selector(ValueReader& r, ContentSelector& out);
inline ReadStatus read_value(ValueReader& r, ContentSelector& out) {
  return read_content_selector(r, out);
}

// The written form: `kind`, the kind's members, `projection` only when set,
// `required` always.
Json write_content_selector(const ContentSelector& selector);

// How the request verbs report a request document that fails to read (a
// usage error, exit 3), the reader's message in the placeholder.
CommandError invalid_content_request(std::string_view message);
CommandError invalid_context_packet_request(std::string_view message);

}  // namespace brackwell
