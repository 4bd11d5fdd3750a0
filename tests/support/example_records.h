#pragma once
// Records declared on the typed reader for its own tests and fuzz targets:
// the violation of a registry shard, the unit reference with its three
// reading forms, the content selector and the trace target. They follow the
// record rules in full and show how a record family is declared.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/support/record_reader.h"
#include "core/support/violation.h"

namespace brackwell::example {

ReadStatus read_violation(ValueReader& r, Violation& out);

enum class UnitKind { File, Section, Symbol, Directory, Crate, Module };

struct UnitRef {
  UnitKind kind = UnitKind::File;
  std::string path;  // File, Directory
  std::string file;  // Section
  std::string anchor;
  std::string id;  // Symbol, Crate, Module
  bool planned = false;
  bool operator==(const UnitRef&) const = default;
};

// A path text, a map tagged `kind`, or a map wrapping either under `unit`.
ReadStatus read_unit_ref(ValueReader& r, UnitRef& out);

enum class Projection { Full, Declaration, Signature, Documentation, Body };

struct SpecSelector {
  std::string spec;
  std::optional<Projection> projection;
  bool required = true;
};
struct SpecSectionSelector {
  std::string spec;
  std::string anchor;
  std::optional<Projection> projection;
  bool required = true;
};
struct OwnedUnitSelector {
  std::string spec;
  UnitRef unit;
  std::optional<Projection> projection;
  bool required = true;
};
struct PathSelector {  // obligation, file, symbol, module and test share one text member
  std::string text;
  std::optional<Projection> projection;
  bool required = true;
};
struct DirectoryMemberSelector {
  std::string directory;
  std::string member;
  std::optional<Projection> projection;
  bool required = true;
};

struct ContentSelector {
  size_t kind = 0;  // position of the tag word
  std::variant<SpecSelector, SpecSectionSelector, PathSelector, OwnedUnitSelector,
               DirectoryMemberSelector>
      members;
};

ReadStatus read_content_selector(ValueReader& r, ContentSelector& out);

enum class InterfaceRole { Producer, Consumer };

struct UnitTarget {
  std::string spec;
  UnitRef unit;
};
struct TestTarget {
  std::string selector;
};
struct InvariantTarget {
  std::string obligation;
};
struct DocumentationTarget {
  ContentSelector selector;
};
struct InterfaceTarget {
  InterfaceRole role = InterfaceRole::Producer;
  std::string spec;
  std::optional<UnitRef> unit;
  std::optional<std::string> corpus;
};

using TraceTarget =
    std::variant<UnitTarget, TestTarget, InvariantTarget, DocumentationTarget, InterfaceTarget>;

ReadStatus read_trace_target(ValueReader& r, TraceTarget& out);

// A record holding one of each, as a document's top level.
struct TraceDeclaration {
  std::string id;
  std::string obligation;
  TraceTarget target;
  bool withdrawn = false;
};

ReadStatus read_trace_declaration(ValueReader& r, TraceDeclaration& out);

}  // namespace brackwell::example
