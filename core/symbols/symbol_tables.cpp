/*
 * Has the two ends of a table's life: collectors append records whose texts lie in one growing
 * buffer, and finished tables answer lookups by binary search. Adding never looks for duplicates
 * or settles conflicts; it keeps records in the order found, and the merge relies on that order to
 * choose among equal ids. Lookups depend on the merge having left ids sorted bytewise and free of
 * repeats.
 */
#include "core/symbols/symbol_tables.h"

#include <algorithm>
#include <stdexcept>

#include "core/workspace/repo_paths.h"

namespace brackwell {

// The merge enters an id only with at least one location, so an empty span can stand for an absent
// id; contains and at rely on this.
std::span<const TableLocation> LocationTable::find(std::string_view id) const {
  auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (it == ids_.end() || *it != id) return {};
  return entry(static_cast<size_t>(it - ids_.begin())).locations;
}

std::span<const TableLocation> LocationTable::at(std::string_view id) const {
  std::span<const TableLocation> found = find(id);
  if (found.empty()) throw std::out_of_range("no symbol table entry " + std::string(id));
  return found;
}

std::string_view ReasonTable::at(std::string_view id) const {
  std::optional<std::string_view> found = find(id);
  if (!found) throw std::out_of_range("no reason table entry " + std::string(id));
  return *found;
}

std::optional<std::string_view> ReasonTable::find(std::string_view id) const {
  auto it =
      std::lower_bound(entries_.begin(), entries_.end(), id,
                       [](const Entry& entry, std::string_view key) { return entry.id < key; });
  if (it == entries_.end() || it->id != id) return std::nullopt;
  return it->reason;
}

bool IdSet::contains(std::string_view id) const {
  return std::binary_search(ids_.begin(), ids_.end(), id);
}

SymbolCollector::TextRef SymbolCollector::store(std::string_view text) {
  // Each add stores at least its id through here, so this one line makes every add undo the
  // sealing.
  sealed_ = false;
  if (text_.empty()) text_.reserve(4096);
  // An offset stays valid when the insert below reallocates the buffer; a pointer would not.
  TextRef ref{text_.size(), text.size()};
  text_.insert(text_.end(), text.begin(), text.end());
  return ref;
}

// A file's locations come one after another, so its path is stored once.
SymbolCollector::TextRef SymbolCollector::store_file(std::string_view file) {
  // The flag tells no path yet from an empty path already stored.
  if (has_file_ && std::string_view(text_.data() + last_file_.offset, last_file_.size) == file)
    return last_file_;
  last_file_ = store(file);
  has_file_ = true;
  return last_file_;
}

void SymbolCollector::add_location(std::vector<LocationRecord>& table, LocationTier tier,
                                   std::string_view id, std::string_view file,
                                   std::optional<LineSpan> span, bool included) {
  TextRef file_ref = store_file(file);
  table.push_back({store(id), file_ref, tier, included, span});
}

void SymbolCollector::add_symbol(LocationTier tier, std::string_view id, std::string_view file,
                                 std::optional<LineSpan> span) {
  add_location(symbols_, tier, id, file, span);
}

void SymbolCollector::add_module(LocationTier tier, std::string_view id, std::string_view file,
                                 std::optional<LineSpan> span) {
  add_location(modules_, tier, id, file, span);
}

void SymbolCollector::add_included(SymbolNamespace space, LocationTier tier, std::string_view id,
                                   std::string_view file, std::optional<LineSpan> span) {
  // Included files share the list with declarations so that the merge weighs their tiers together:
  // a primary include also shuts out secondary entries of the same id. The flag passed as true
  // later sends the record to the separate table.
  add_location(space == SymbolNamespace::Symbol ? symbols_ : modules_, tier, id, file, span, true);
}

void SymbolCollector::add_scope(std::string_view id) {
  scopes_.push_back(store(id));
}

// Repeats are appended as they come; the stable sort keeps the earliest in front, and the merge
// takes that one.
void SymbolCollector::record_unsupported(std::string_view id, std::string_view reason) {
  TextRef id_ref = store(id);
  unsupported_.push_back({id_ref, store(reason)});
}

// All reasons are kept until the merge ranks them: after item-macro-in-scope, a later
// parse-error-in-scope wins, and nesting-limit beats both.
void SymbolCollector::record_scope_reason(std::string_view id, std::string_view reason) {
  TextRef id_ref = store(id);
  scope_reasons_.push_back({id_ref, store(reason)});
}

void SymbolCollector::absorb(SymbolCollector&& later) {
  // Taken before the texts are appended, as it is the shift for every incoming ref: with 100 bytes
  // here, offset 5 becomes 105.
  const size_t base = text_.size();
  text_.insert(text_.end(), later.text_.begin(), later.text_.end());
  auto moved = [base](TextRef ref) { return TextRef{ref.offset + base, ref.size}; };
  for (LocationRecord& record : later.symbols_)
    symbols_.push_back(
        {moved(record.id), moved(record.file), record.tier, record.included, record.span});
  for (LocationRecord& record : later.modules_)
    modules_.push_back(
        {moved(record.id), moved(record.file), record.tier, record.included, record.span});
  for (ReasonRecord& record : later.unsupported_)
    unsupported_.push_back({moved(record.id), moved(record.reason)});
  for (TextRef ref : later.scopes_) scopes_.push_back(moved(ref));
  for (ReasonRecord& record : later.scope_reasons_)
    scope_reasons_.push_back({moved(record.id), moved(record.reason)});
  // The next location stores its path afresh, even if it names the same file.
  has_file_ = false;
  // These records bypassed store, so the flag is cleared here; left set, the merge would skip
  // sorting and could binary-search unsorted records.
  sealed_ = false;
  later = SymbolCollector();
}

std::string compose_symbol_id(std::string_view head, std::span<const std::string> segments,
                              std::string_view name) {
  // The exact length: a, one segment b and name c need 1 + 1 + 2, plus 3 for the segment, the 7
  // bytes of a::b::c. An empty head still gets its separator, giving ::c when there are no
  // segments.
  size_t size = head.size() + name.size() + 2;
  for (const std::string& segment : segments) size += segment.size() + 2;
  std::string id;
  id.reserve(size);
  id += head;
  for (const std::string& segment : segments) {
    id += "::";
    id += segment;
  }
  id += "::";
  id += name;
  return id;
}

std::vector<std::string> collect_module_segments(const std::filesystem::path& path) {
  return collect_path_components(path);
}

}  // namespace brackwell
