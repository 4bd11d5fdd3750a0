#pragma once
// The symbol tables of a run: where each Rust and TypeScript symbol and Rust
// module is declared, the names known to exist but not indexed, and the
// scopes that were read (completely or not). Built once, then read-only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/location.h"

namespace brackwell {

// Symbol sorts before module wherever the two share an order.
enum class SymbolNamespace : uint8_t { Symbol, Module };

using LocationTable = std::map<std::string, std::vector<ResolvedLocation>, std::less<>>;
using UnsupportedKey = std::pair<SymbolNamespace, std::string>;

inline constexpr std::string_view kReasonMember = "member";
inline constexpr std::string_view kReasonNestedItem = "nested-item";
inline constexpr std::string_view kReasonImplTypeForm = "impl-type-form";
inline constexpr std::string_view kReasonForeignItem = "foreign-item";
inline constexpr std::string_view kReasonReExport = "re-export";

inline constexpr std::string_view kReasonNestingLimit = "nesting-limit";
inline constexpr std::string_view kReasonParseError = "parse-error-in-scope";
inline constexpr std::string_view kReasonItemMacro = "item-macro-in-scope";

struct SymbolTables {
  LocationTable symbols;
  LocationTable modules;
  std::map<UnsupportedKey, std::string> unsupported;
  std::set<std::string, std::less<>> scopes;
  std::map<std::string, std::string, std::less<>> scope_reasons;
};

// Which location table an entry goes to while the tables are built: the
// secondary tables only fill ids that the primary ones lack.
enum class LocationTier : uint8_t { Primary, Secondary };

// The tables under construction, for one file or for a whole build.
class SymbolCollector {
 public:
  void add_symbol(LocationTier tier, std::string id, ResolvedLocation location);
  void add_module(LocationTier tier, std::string id, ResolvedLocation location);
  void add_scope(std::string id);
  // The first reason recorded for a name stays.
  void record_unsupported(std::string id, std::string_view reason);
  // The stronger of the stored and the new reason stays; on a tie, the stored.
  void record_scope_reason(std::string_view id, std::string_view reason);

  // Adds what a later collector gathered, as if its entries had been added
  // here after this one's.
  void absorb(SymbolCollector&& later);

  // Moves the secondary entries in where the primary tables lack the id,
  // then sorts and de-duplicates every location list.
  SymbolTables finish() &&;

 private:
  SymbolTables tables_;
  LocationTable secondary_symbols_;
  LocationTable secondary_modules_;
};

// head, each segment and name joined with "::"; segments are not escaped.
std::string compose_symbol_id(std::string_view head, std::span<const std::string> segments,
                              std::string_view name);

// The components of a path as text, invalid UTF-8 replaced with U+FFFD.
std::vector<std::string> collect_module_segments(const std::filesystem::path& path);

}  // namespace brackwell
