// Merging collectors into the tables. Each collector's records are sorted by
// id on its own; the id space is then cut into ranges at ids sampled from
// the records, every range gathers its records from all collectors in their
// order and settles each id (secondary entries, first reasons, strongest
// scope reasons, location order), and the ranges are laid end to end. Equal
// ids always fall in one range, so the tables are the same however many
// ranges and threads there are.

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/support/worker_pool.h"
#include "core/symbols/symbol_tables.h"

namespace brackwell {

namespace {

int scope_reason_rank(std::string_view reason) {
  if (reason == kReasonNestingLimit) return 1;
  if (reason == kReasonParseError) return 2;
  return 3;
}

// By file, then whole-file locations first, then start line; the sort is
// stable, so equal keys keep the order in which they were found.
bool location_before(const TableLocation& a, const TableLocation& b) {
  if (a.file != b.file) return a.file < b.file;
  if (a.span.has_value() != b.span.has_value()) return !a.span.has_value();
  return a.span && a.span->start_line < b.span->start_line;
}

// Below this many records the merge runs as one range on the caller.
constexpr size_t kRecordsPerRange = 4096;

template <class Task>
void for_each_index(WorkerPool* pool, size_t count, Task&& task) {
  if (!pool || count <= 2) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  pool->for_each(count, task);
}

}  // namespace

class SymbolTablesBuilder {
 public:
  using TextRef = SymbolCollector::TextRef;
  using LocationRecord = SymbolCollector::LocationRecord;
  using ReasonRecord = SymbolCollector::ReasonRecord;

  static std::string_view view(const char* text, TextRef ref) {
    return {text + ref.offset, ref.size};
  }
  static TextRef id_of(const LocationRecord& record) { return record.id; }
  static TextRef id_of(const ReasonRecord& record) { return record.id; }
  static TextRef id_of(const TextRef& record) { return record; }

  SymbolTablesBuilder(std::vector<SymbolCollector> collectors, WorkerPool* pool)
      : collectors_(std::move(collectors)), pool_(pool) {}

  SymbolTables build() && {
    if (!std::all_of(collectors_.begin(), collectors_.end(),
                     [](const SymbolCollector& c) { return c.sealed_; }))
      for_each_index(pool_, collectors_.size(), [&](size_t c) { collectors_[c].seal(); });
    choose_bounds();
    const size_t ranges = bounds_.size() + 1;
    std::vector<RangeOutput> outputs(ranges);
    for_each_index(pool_, ranges, [&](size_t r) { outputs[r] = merge_range(r); });

    SymbolTables tables;
    join_locations(outputs, tables);
    join_reasons(outputs, &RangeOutput::unsupported, tables.unsupported);
    join_reasons(outputs, &RangeOutput::scope_reasons, tables.scope_reasons);
    for (RangeOutput& output : outputs)
      tables.scopes.ids_.insert(tables.scopes.ids_.end(), output.scopes.begin(),
                                output.scopes.end());

    auto texts = std::make_shared<std::vector<std::vector<char>>>();
    texts->reserve(collectors_.size());
    for (SymbolCollector& collector : collectors_) texts->push_back(std::move(collector.text_));
    tables.texts = std::move(texts);
    collectors_.clear();
    return tables;
  }

 private:
  struct LocationsOut {
    std::vector<std::string_view> ids;
    std::vector<size_t> ends;  // past each id's last location
    std::vector<TableLocation> locations;
  };
  struct RangeOutput {
    LocationsOut symbols;
    LocationsOut modules;
    LocationsOut included_symbols;
    LocationsOut included_modules;
    std::vector<ReasonTable::Entry> unsupported;
    std::vector<std::string_view> scopes;
    std::vector<ReasonTable::Entry> scope_reasons;
  };
  // One record of some collector, with the text its refs point into.
  template <class Record>
  struct Item {
    const Record* record;
    const char* text;
  };

  // Range r holds the ids from bounds_[r - 1] up to, not including,
  // bounds_[r].
  void choose_bounds() {
    size_t records = 0;
    for (const SymbolCollector& collector : collectors_) records += collector.symbols_.size();
    const size_t wanted =
        pool_ ? std::min(records / kRecordsPerRange, pool_->size() * 8) : size_t{0};
    if (wanted < 2) return;
    std::vector<std::string_view> sample;
    const size_t step = std::max<size_t>(1, records / (wanted * 16));
    for (const SymbolCollector& collector : collectors_)
      for (size_t i = 0; i < collector.symbols_.size(); i += step)
        sample.push_back(view(collector.text_.data(), collector.symbols_[i].id));
    std::sort(sample.begin(), sample.end());
    for (size_t k = 1; k < wanted; ++k) {
      std::string_view bound = sample[k * sample.size() / wanted];
      if (bounds_.empty() || bounds_.back() < bound) bounds_.push_back(bound);
    }
  }

  // The records of range r from every collector, in collector order, then
  // sorted by id without disturbing that order among equal ids.
  template <class Record>
  std::vector<Item<Record>> gather(size_t r, std::vector<Record> SymbolCollector::*member) const {
    std::vector<Item<Record>> items;
    for (const SymbolCollector& collector : collectors_) {
      const std::vector<Record>& records = collector.*member;
      const char* text = collector.text_.data();
      auto below = [text](const Record& record, std::string_view key) {
        return view(text, id_of(record)) < key;
      };
      auto first = records.begin();
      auto last = records.end();
      if (r > 0) first = std::lower_bound(first, last, bounds_[r - 1], below);
      if (r < bounds_.size()) last = std::lower_bound(first, last, bounds_[r], below);
      for (auto it = first; it != last; ++it) items.push_back({&*it, text});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item<Record>& a, const Item<Record>& b) {
      return view(a.text, id_of(*a.record)) < view(b.text, id_of(*b.record));
    });
    return items;
  }

  // Calls settle(first, last) for every run of items with one id.
  template <class Record, class Settle>
  static void for_each_id(const std::vector<Item<Record>>& items, Settle&& settle) {
    for (size_t first = 0; first < items.size();) {
      const std::string_view id = view(items[first].text, id_of(*items[first].record));
      size_t last = first + 1;
      while (last < items.size() && view(items[last].text, id_of(*items[last].record)) == id)
        ++last;
      settle(id, first, last);
      first = last;
    }
  }

  // Each id's declared locations go to `out`, the files included into it
  // to `included`, each list sorted and without repeats.
  void merge_locations(size_t r, std::vector<LocationRecord> SymbolCollector::*member,
                       LocationsOut& out, LocationsOut& included) const {
    const std::vector<Item<LocationRecord>> items = gather(r, member);
    auto settle = [](LocationsOut& table, std::string_view id, size_t start) {
      if (table.locations.size() == start) return;
      auto begin = table.locations.begin() + static_cast<ptrdiff_t>(start);
      std::stable_sort(begin, table.locations.end(), location_before);
      table.locations.erase(std::unique(begin, table.locations.end()), table.locations.end());
      table.ids.push_back(id);
      table.ends.push_back(table.locations.size());
    };
    for_each_id(items, [&](std::string_view id, size_t first, size_t last) {
      // Secondary entries count only for an id no primary entry has.
      bool primary = false;
      for (size_t i = first; i < last && !primary; ++i)
        primary = items[i].record->tier == LocationTier::Primary;
      const size_t start = out.locations.size();
      const size_t included_start = included.locations.size();
      for (size_t i = first; i < last; ++i) {
        const LocationRecord& record = *items[i].record;
        if (primary && record.tier != LocationTier::Primary) continue;
        (record.included ? included : out)
            .locations.push_back({view(items[i].text, record.file), record.span});
      }
      settle(out, id, start);
      settle(included, id, included_start);
    });
  }

  RangeOutput merge_range(size_t r) const {
    RangeOutput out;
    merge_locations(r, &SymbolCollector::symbols_, out.symbols, out.included_symbols);
    merge_locations(r, &SymbolCollector::modules_, out.modules, out.included_modules);
    const auto unsupported = gather(r, &SymbolCollector::unsupported_);
    for_each_id(unsupported, [&](std::string_view id, size_t first, size_t) {
      out.unsupported.push_back(
          {id, view(unsupported[first].text, unsupported[first].record->reason)});
    });
    const auto scopes = gather(r, &SymbolCollector::scopes_);
    for_each_id(scopes, [&](std::string_view id, size_t, size_t) { out.scopes.push_back(id); });
    const auto reasons = gather(r, &SymbolCollector::scope_reasons_);
    for_each_id(reasons, [&](std::string_view id, size_t first, size_t last) {
      std::string_view kept = view(reasons[first].text, reasons[first].record->reason);
      for (size_t i = first + 1; i < last; ++i) {
        std::string_view reason = view(reasons[i].text, reasons[i].record->reason);
        if (scope_reason_rank(reason) < scope_reason_rank(kept)) kept = reason;
      }
      out.scope_reasons.push_back({id, kept});
    });
    return out;
  }

  // The location tables laid out range after range, every range copied
  // into place side by side.
  void join_locations(std::vector<RangeOutput>& outputs, SymbolTables& tables) const {
    constexpr LocationsOut RangeOutput::*kMembers[] = {&RangeOutput::symbols, &RangeOutput::modules,
                                                       &RangeOutput::included_symbols,
                                                       &RangeOutput::included_modules};
    LocationTable* targets[] = {&tables.symbols, &tables.modules, &tables.included_symbols,
                                &tables.included_modules};
    constexpr size_t kTables = std::size(kMembers);
    // Where each range's ids and locations go, table by table.
    std::vector<std::pair<size_t, size_t>> at[kTables];
    for (size_t t = 0; t < kTables; ++t) {
      size_t ids = 0, locations = 0;
      for (const RangeOutput& output : outputs) {
        at[t].emplace_back(ids, locations);
        ids += (output.*kMembers[t]).ids.size();
        locations += (output.*kMembers[t]).locations.size();
      }
      targets[t]->ids_.resize(ids);
      targets[t]->starts_.assign(ids + 1, 0);
      targets[t]->locations_.resize(locations);
    }
    const size_t ranges = outputs.size();
    for_each_index(pool_, kTables * ranges, [&](size_t task) {
      const size_t t = task / ranges, r = task % ranges;
      LocationsOut& out = outputs[r].*kMembers[t];
      LocationTable& table = *targets[t];
      const auto [first_id, first_location] = at[t][r];
      std::copy(out.ids.begin(), out.ids.end(), table.ids_.begin() + first_id);
      for (size_t i = 0; i < out.ends.size(); ++i)
        table.starts_[first_id + i + 1] = first_location + out.ends[i];
      std::copy(out.locations.begin(), out.locations.end(),
                table.locations_.begin() + first_location);
      out = LocationsOut();
    });
  }

  static void join_reasons(std::vector<RangeOutput>& outputs,
                           std::vector<ReasonTable::Entry> RangeOutput::*member,
                           ReasonTable& table) {
    for (RangeOutput& output : outputs)
      table.entries_.insert(table.entries_.end(), (output.*member).begin(), (output.*member).end());
  }

  std::vector<SymbolCollector> collectors_;
  WorkerPool* pool_;
  std::vector<std::string_view> bounds_;
};

template <class Record>
void sort_records(std::vector<Record>& records, const char* text) {
  std::stable_sort(records.begin(), records.end(), [text](const Record& a, const Record& b) {
    return SymbolTablesBuilder::view(text, SymbolTablesBuilder::id_of(a)) <
           SymbolTablesBuilder::view(text, SymbolTablesBuilder::id_of(b));
  });
}

void SymbolCollector::seal() {
  if (sealed_) return;
  const char* text = text_.data();
  sort_records(symbols_, text);
  sort_records(modules_, text);
  sort_records(unsupported_, text);
  sort_records(scopes_, text);
  sort_records(scope_reasons_, text);
  sealed_ = true;
}

SymbolTables merge_symbol_collectors(std::vector<SymbolCollector> collectors, WorkerPool& pool) {
  return SymbolTablesBuilder(std::move(collectors), &pool).build();
}

SymbolTables SymbolCollector::finish() && {
  std::vector<SymbolCollector> one;
  one.push_back(std::move(*this));
  return SymbolTablesBuilder(std::move(one), nullptr).build();
}

}  // namespace brackwell
