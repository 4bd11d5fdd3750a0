#pragma once
// The symbol tables of a run: where each Rust and TypeScript symbol and Rust
// module is declared, the names known to exist but not indexed, and the
// scopes that were read (completely or not). Built once, then read-only.
//
// The tables are flat arrays in bytewise id order over texts the tables own
// in a few large blocks, one per file collected: a build over a large
// repository makes no allocation per symbol, and its tables are freed in
// one sweep.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/location.h"

namespace brackwell {

class WorkerPool;

// Symbol sorts before module wherever the two share an order.
enum class SymbolNamespace : uint8_t { Symbol, Module };

inline constexpr std::string_view kReasonMember = "member";
inline constexpr std::string_view kReasonNestedItem = "nested-item";
inline constexpr std::string_view kReasonImplTypeForm = "impl-type-form";
inline constexpr std::string_view kReasonForeignItem = "foreign-item";
inline constexpr std::string_view kReasonReExport = "re-export";

inline constexpr std::string_view kReasonNestingLimit = "nesting-limit";
inline constexpr std::string_view kReasonParseError = "parse-error-in-scope";
inline constexpr std::string_view kReasonItemMacro = "item-macro-in-scope";

// A location as the tables hold it, its file text in the tables' storage.
struct TableLocation {
  std::string_view file;
  std::optional<LineSpan> span;
  ResolvedLocation resolved() const { return {std::string(file), span}; }
  bool operator==(const TableLocation&) const = default;
  bool operator==(const ResolvedLocation& other) const {
    return file == other.file && span == other.span;
  }
};

// A read-only view of sorted entries by index, for range-for.
template <class Table>
class TableIterator {
 public:
  TableIterator(const Table* table, size_t index) : table_(table), index_(index) {}
  auto operator*() const { return table_->entry(index_); }
  TableIterator& operator++() {
    ++index_;
    return *this;
  }
  bool operator==(const TableIterator&) const = default;

 private:
  const Table* table_;
  size_t index_;
};

// id → the list of its locations, sorted by file, whole-file first, then
// start line.
class LocationTable {
 public:
  struct Entry {
    std::string_view id;
    std::span<const TableLocation> locations;
  };
  // Empty when the id is not in the table.
  std::span<const TableLocation> find(std::string_view id) const;
  bool contains(std::string_view id) const { return !find(id).empty(); }
  // std::out_of_range when the id is not in the table.
  std::span<const TableLocation> at(std::string_view id) const;
  size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  Entry entry(size_t i) const {
    return {ids_[i], std::span(locations_).subspan(starts_[i], starts_[i + 1] - starts_[i])};
  }
  TableIterator<LocationTable> begin() const { return {this, 0}; }
  TableIterator<LocationTable> end() const { return {this, ids_.size()}; }

 private:
  friend class SymbolTablesBuilder;
  std::vector<std::string_view> ids_;
  std::vector<size_t> starts_{0};  // ids_.size() + 1 offsets into locations_
  std::vector<TableLocation> locations_;
};

// id → reason text.
class ReasonTable {
 public:
  struct Entry {
    std::string_view id;
    std::string_view reason;
  };
  std::optional<std::string_view> find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id).has_value(); }
  // std::out_of_range when the id is not in the table.
  std::string_view at(std::string_view id) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Entry entry(size_t i) const { return entries_[i]; }
  TableIterator<ReasonTable> begin() const { return {this, 0}; }
  TableIterator<ReasonTable> end() const { return {this, entries_.size()}; }

 private:
  friend class SymbolTablesBuilder;
  std::vector<Entry> entries_;
};

class IdSet {
 public:
  bool contains(std::string_view id) const;
  size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  std::string_view entry(size_t i) const { return ids_[i]; }
  TableIterator<IdSet> begin() const { return {this, 0}; }
  TableIterator<IdSet> end() const { return {this, ids_.size()}; }

 private:
  friend class SymbolTablesBuilder;
  std::vector<std::string_view> ids_;
};

struct SymbolTables {
  LocationTable symbols;
  LocationTable modules;
  ReasonTable unsupported;  // the symbol namespace only
  IdSet scopes;
  ReasonTable scope_reasons;
  // The files that `include!`, `include_str!` and `include_bytes!` bring
  // into an item (by the item's id) or into a module (by the module's id),
  // each spanning its whole text, or the crate's directory where the file
  // cannot be known. Kept apart from the declarations, so that a lookup of
  // where an item is declared still finds one place.
  LocationTable included_symbols;
  LocationTable included_modules;
  // The bytes every text above lies in, shared by copies of the tables.
  std::shared_ptr<const std::vector<std::vector<char>>> texts;
};

// Which location table an entry goes to while the tables are built: the
// secondary tables only fill ids that the primary ones lack.
enum class LocationTier : uint8_t { Primary, Secondary };

// The tables under construction, for one file or for a whole build.
class SymbolCollector {
 public:
  void add_symbol(LocationTier tier, std::string_view id, std::string_view file,
                  std::optional<LineSpan> span);
  void add_module(LocationTier tier, std::string_view id, std::string_view file,
                  std::optional<LineSpan> span);
  void add_symbol(LocationTier tier, std::string_view id, const ResolvedLocation& location) {
    add_symbol(tier, id, location.file, location.span);
  }
  void add_module(LocationTier tier, std::string_view id, const ResolvedLocation& location) {
    add_module(tier, id, location.file, location.span);
  }
  // A file included into the item or module of that id: a location of the
  // unit, though not of its declaration. The tier is the declaration's.
  void add_included(SymbolNamespace space, LocationTier tier, std::string_view id,
                    std::string_view file, std::optional<LineSpan> span);
  void add_scope(std::string_view id);
  // The first reason recorded for a name stays.
  void record_unsupported(std::string_view id, std::string_view reason);
  // The stronger of the stored and the new reason stays; on a tie, the stored.
  void record_scope_reason(std::string_view id, std::string_view reason);

  // Adds what a later collector gathered, as if its entries had been added
  // here after this one's.
  void absorb(SymbolCollector&& later);

  // Sorts the records by id, keeping the order of equal ids, as the merge
  // needs them: done on the thread that collected a file, it spares the
  // merge a pass. Adding more undoes it.
  void seal();

  // Moves the secondary entries in where the primary tables lack the id,
  // then sorts and de-duplicates every location list.
  SymbolTables finish() &&;

 private:
  friend class SymbolTablesBuilder;
  // Offsets into text_, which grows until the tables are built.
  struct TextRef {
    size_t offset = 0;
    size_t size = 0;
  };
  struct LocationRecord {
    TextRef id;
    TextRef file;
    LocationTier tier;
    bool included = false;  // brought in by an include, not declared
    std::optional<LineSpan> span;
  };
  struct ReasonRecord {
    TextRef id;
    TextRef reason;
  };
  TextRef store(std::string_view text);
  TextRef store_file(std::string_view file);
  void add_location(std::vector<LocationRecord>& table, LocationTier tier, std::string_view id,
                    std::string_view file, std::optional<LineSpan> span, bool included = false);

  std::vector<char> text_;
  bool sealed_ = false;
  TextRef last_file_;
  bool has_file_ = false;
  std::vector<LocationRecord> symbols_;
  std::vector<LocationRecord> modules_;
  std::vector<ReasonRecord> unsupported_;
  std::vector<TextRef> scopes_;
  std::vector<ReasonRecord> scope_reasons_;
};

// The tables of collectors merged in their order, as if each had absorbed
// the next: the key space is split into ranges that are merged side by side
// on the pool, so the result does not depend on its size.
SymbolTables merge_symbol_collectors(std::vector<SymbolCollector> collectors, WorkerPool& pool);

// head, each segment and name joined with "::"; segments are not escaped.
std::string compose_symbol_id(std::string_view head, std::span<const std::string> segments,
                              std::string_view name);

// The components of a path as text, invalid UTF-8 replaced with U+FFFD.
std::vector<std::string> collect_module_segments(const std::filesystem::path& path);

}  // namespace brackwell
