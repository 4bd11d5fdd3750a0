#pragma once
// One content selector resolved against what a resolver holds: the
// identity that names the content, and either the located text or the
// omission that stands for it. The single place that knows, per kind of
// selector, where its text lives, which projections it supports and which
// failures end a whole selection rather than omit one selector.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/config/config.h"
#include "core/content/content_resolution.h"
#include "core/records/index_records.h"
#include "core/records/shard.h"
#include "core/refs/content_selector.h"
#include "core/support/command_error.h"
#include "core/symbols/symbol_tables.h"

namespace brackwell {

// What selectors resolve against; it borrows everything it points at. A
// selector whose knowledge is not held is an internal error, never a read
// through a null.
struct ContentResolver {
  const Config& config;
  std::filesystem::path root;
  std::filesystem::path canonical_root;
  const RegistryDocument* registry = nullptr;  // spec, spec-section, obligation, owned-unit
  const CodebaseIndex* index = nullptr;        // owned-unit
  uint64_t max_bytes = 0;
  const SymbolTables* tables = nullptr;  // symbol, module
};

struct SelectorResolution {
  std::string identity;
  ContentSelector selector;
  Projection projection = Projection::Full;  // the effective one
  ContentResolution resolution;
};

// Errors: usage for an obligation reference that is not qualified; refused
// for an ambiguous spec, symbol or module and for a path that is not
// portable or leaves its directory; internal for a registry record whose
// path is not portable, or knowledge the resolver does not hold.
Result<SelectorResolution> resolve_content_selector(const ContentResolver& resolver,
                                                    const ContentSelector& selector,
                                                    Projection projection);

}  // namespace brackwell
