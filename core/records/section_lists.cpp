#include "core/records/section_lists.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace brackwell {

HeadingList::HeadingList(std::initializer_list<std::string_view> titles) {
  for (std::string_view title : titles) push_back(title);
}

HeadingList::HeadingList(const std::vector<std::string>& titles) {
  size_t bytes = 0;
  for (const std::string& title : titles) bytes += title.size();
  reserve(titles.size(), bytes);
  for (const std::string& title : titles) push_back(title);
}

void HeadingList::reserve(size_t count, size_t bytes) {
  ends_.reserve(count);
  text_.reserve(bytes);
}

void HeadingList::push_back(std::string_view title) {
  const size_t before = text_.size();
  text_.append(title);
  for (size_t wrap = before >> 32; wrap < text_.size() >> 32; ++wrap)
    wraps_.push_back(ends_.size());
  ends_.push_back(static_cast<uint32_t>(text_.size()));
}

size_t HeadingList::wraps_before(size_t count) const {
  return static_cast<size_t>(std::upper_bound(wraps_.begin(), wraps_.end(), count - 1) -
                             wraps_.begin());
}

bool HeadingList::operator==(const HeadingList& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

void HeadingList::shrink_to_fit() {
  text_.shrink_to_fit();
  ends_.shrink_to_fit();
}

bool HeadingList::operator==(const std::vector<std::string>& titles) const {
  return std::equal(begin(), end(), titles.begin(), titles.end());
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void unpack(const char* bytes, char* digits) {
  for (size_t i = 0; i < SectionDigest::kBytes; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    digits[2 * i] = kHexDigits[byte >> 4];
    digits[2 * i + 1] = kHexDigits[byte & 15];
  }
}

}  // namespace

bool SectionDigest::packs(std::string_view text) {
  if (text.size() != kDigits) return false;
  for (char c : text)
    if (hex_value(c) < 0) return false;
  return true;
}

void SectionDigest::pack(std::string_view text, char* bytes) {
  for (size_t i = 0; i < kBytes; ++i)
    bytes[i] = static_cast<char>(hex_value(text[2 * i]) << 4 | hex_value(text[2 * i + 1]));
}

std::string_view SectionDigest::text(std::array<char, kDigits>& room) const {
  if (!bytes_) return {data_, size_};
  unpack(data_, room.data());
  return {room.data(), room.size()};
}

std::string SectionDigest::str() const {
  std::array<char, kDigits> room;
  return std::string(text(room));
}

bool operator==(const SectionDigest& a, const SectionDigest& b) {
  if (a.bytes_ && b.bytes_) return std::memcmp(a.data_, b.data_, SectionDigest::kBytes) == 0;
  std::array<char, SectionDigest::kDigits> room_a, room_b;
  return a.text(room_a) == b.text(room_b);
}

SectionDigestMap::SectionDigestMap(std::initializer_list<value_type> entries) {
  for (const auto& [anchor, digest] : entries) append(anchor, digest);
  sort_keeping_first();
}

SectionDigestMap::SectionDigestMap(const std::map<std::string, std::string>& entries) {
  size_t bytes = 0;
  for (const auto& [anchor, digest] : entries) bytes += anchor.size() + digest.size();
  text_.reserve(bytes + 2 * entries.size());
  entries_.reserve(entries.size());
  for (const auto& [anchor, digest] : entries) append(anchor, digest);
}

namespace {

void put_size(std::string& text, uint32_t size, unsigned char long_size) {
  if (size < long_size) {
    text.push_back(static_cast<char>(size));
    return;
  }
  char bytes[1 + sizeof size];
  bytes[0] = static_cast<char>(long_size);
  std::memcpy(bytes + 1, &size, sizeof size);
  text.append(bytes, sizeof bytes);
}

uint32_t get_size(const char*& p, unsigned char long_size) {
  const auto first = static_cast<unsigned char>(*p++);
  if (first < long_size) return first;
  uint32_t size;
  std::memcpy(&size, p, sizeof size);
  p += sizeof size;
  return size;
}

}  // namespace

SectionDigestMap::Parts SectionDigestMap::parts_of(const Entry& e) const {
  const char* p = text_.data() + e.offset;
  const uint32_t anchor_size = get_size(p, kLongSize);
  // The digest's byte: 0 for a digest held as bytes, else its size + 1.
  const uint32_t digest_code = get_size(p, kLongSize);
  return {p, anchor_size, digest_code == 0 ? kPacked : digest_code - 1};
}

SectionDigestMap::Entry SectionDigestMap::add_head(std::string_view anchor, uint32_t digest_size) {
  const Entry added{text_.size()};
  put_size(text_, static_cast<uint32_t>(anchor.size()), kLongSize);
  put_size(text_, digest_size == kPacked ? 0 : digest_size + 1, kLongSize);
  head_bytes_ += text_.size() - added.offset;
  text_.append(anchor);
  return added;
}

SectionDigestMap::Entry SectionDigestMap::add_text(std::string_view anchor, SectionDigest digest) {
  std::array<char, SectionDigest::kDigits> room;
  const std::string_view text = digest.text(room);
  if (SectionDigest::packs(text)) {
    const Entry added = add_head(anchor, kPacked);
    text_.append(SectionDigest::kBytes, '\0');
    SectionDigest::pack(text, text_.data() + text_.size() - SectionDigest::kBytes);
    ++packed_;
    return added;
  }
  const Entry added = add_head(anchor, static_cast<uint32_t>(text.size()));
  text_.append(text);
  return added;
}

void SectionDigestMap::append(std::string_view anchor, SectionDigest digest) {
  entries_.push_back(add_text(anchor, digest));
}

void SectionDigestMap::sort_keeping_first() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [&](const Entry& a, const Entry& b) { return anchor_of(a) < anchor_of(b); });
  auto last = std::unique(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
    return anchor_of(a) == anchor_of(b);
  });
  entries_.erase(last, entries_.end());
}

SectionDigestMap::const_iterator SectionDigestMap::find(std::string_view anchor) const {
  auto found =
      std::lower_bound(entries_.begin(), entries_.end(), anchor,
                       [&](const Entry& e, std::string_view a) { return anchor_of(e) < a; });
  if (found == entries_.end() || anchor_of(*found) != anchor) return end();
  return {this, static_cast<size_t>(found - entries_.begin())};
}

SectionDigest SectionDigestMap::at(std::string_view anchor) const {
  auto found = find(anchor);
  if (found == end()) throw std::out_of_range("no section digest for the anchor");
  return found.digest();
}

std::map<std::string, std::string> SectionDigestMap::to_map() const {
  std::map<std::string, std::string> out;
  for (const auto& [anchor, digest] : *this) out.emplace_hint(out.end(), anchor, digest.str());
  return out;
}

void SectionDigestMap::insert_or_assign(std::string_view anchor, SectionDigest digest) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), anchor,
                             [&](const Entry& e, std::string_view a) { return anchor_of(e) < a; });
  const size_t index = static_cast<size_t>(at - entries_.begin());
  // The old text of a replaced entry stays behind unused; a record built by
  // assignment is small.
  const Entry added = add_text(anchor, digest);
  if (at != entries_.end() && anchor_of(*at) == anchor)
    entries_[index] = added;
  else
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), added);
}

void SectionDigestMap::reserve(size_t count, size_t bytes) {
  entries_.reserve(count);
  // Each entry's text starts with at least a byte for each of its sizes.
  text_.reserve(bytes + 2 * count);
  size_t slots = 64;
  while (slots * 3 < count * 4) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

void SectionDigestMap::grow_slots() {
  rehash(std::max<size_t>(64, slots_.size() * 2));
}

namespace {

// A slot of a table of 2^bits: the entry's number + 1 in the low bits, the
// hash's bits from 32 on in what is left above them.
uint32_t slot_value(size_t hash, size_t entry, unsigned bits) {
  const uint64_t tag = bits >= 32 ? 0 : (uint64_t{hash} >> 32) << bits;
  return static_cast<uint32_t>(tag | (entry + 1));
}

}  // namespace

void SectionDigestMap::rehash(size_t size) {
  std::vector<uint32_t> old = std::move(slots_);
  const unsigned old_bits = slot_bits_;
  slots_.assign(size, 0);
  slot_bits_ = static_cast<unsigned>(std::countr_zero(size));
  const uint32_t old_entry_mask =
      old_bits >= 32 ? UINT32_MAX : static_cast<uint32_t>((uint64_t{1} << old_bits) - 1);
  const size_t mask = slots_.size() - 1;
  for (uint32_t held : old) {
    if (held == 0) continue;
    const size_t entry = (held & old_entry_mask) - 1;
    const size_t hash = std::hash<std::string_view>{}(anchor_of(entries_[entry]));
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot_value(hash, entry, slot_bits_);
  }
}

uint32_t SectionDigestMap::open(std::string_view anchor) {
  // Kept at most three quarters full, so that a probe ends soon.
  if ((entries_.size() + 1) * 4 > slots_.size() * 3) grow_slots();
  const size_t mask = slots_.size() - 1;
  const size_t hash = std::hash<std::string_view>{}(anchor);
  const uint32_t entry_mask =
      slot_bits_ >= 32 ? UINT32_MAX : static_cast<uint32_t>((uint64_t{1} << slot_bits_) - 1);
  const uint32_t tag = slot_value(hash, 0, slot_bits_) & ~entry_mask;
  size_t i = hash & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const uint32_t held = slots_[i];
    if ((held & ~entry_mask) == tag && anchor_of(entries_[(held & entry_mask) - 1]) == anchor)
      return kTaken;
  }
  entries_.push_back(add_head(anchor, kPacked));
  text_.append(SectionDigest::kBytes, '\0');
  ++packed_;
  slots_[i] = slot_value(hash, entries_.size() - 1, slot_bits_);
  return static_cast<uint32_t>(entries_.size() - 1);
}

void SectionDigestMap::fill(uint32_t slot,
                            const std::array<uint8_t, SectionDigest::kBytes>& digest) {
  const Parts p = parts_of(entries_[slot]);
  std::memcpy(text_.data() + (p.digest() - text_.data()), digest.data(), digest.size());
}

void SectionDigestMap::finish() {
  slots_ = std::vector<uint32_t>();
  slot_bits_ = 0;
  sort_unique_anchors();
  // Grown an entry at a time, the lists may hold up to twice their size for
  // the rest of the run; one copy at their size costs less than that room.
  // A large map (a large body's, given its room up front) is left as it is,
  // since the copy would hold it twice for a moment.
  constexpr size_t kShrunkText = size_t{1} << 20;
  if (text_.capacity() > text_.size() + text_.size() / 4 && text_.capacity() <= kShrunkText) {
    text_.shrink_to_fit();
    entries_.shrink_to_fit();
  }
}

namespace {

// The eight bytes of `text` from `depth` on, the first one highest and
// zeros past its end, so that keys order as the bytes do.
uint64_t key_at(std::string_view text, size_t depth) {
  uint64_t key = 0;
  if (depth < text.size())
    std::memcpy(&key, text.data() + depth, std::min<size_t>(8, text.size() - depth));
  if constexpr (std::endian::native == std::endian::little) key = std::byteswap(key);
  return key;
}

}  // namespace

// A comparison sort of the entries themselves would read two anchors far
// apart in the text at every step, and with anchors that share a long
// prefix compare that prefix again each time. Instead the entries are
// ordered by eight bytes of their anchors at a time, taken into a key array
// in one pass, and only a run of entries that agree on those bytes goes on
// to the next eight: the text is read about once, and the sorting is on
// small keys side by side.
void SectionDigestMap::sort_unique_anchors() {
  struct Keyed {
    uint64_t key;
    uint32_t rest;   // the anchor's bytes from the depth on, 9 for more than 8
    uint32_t index;  // where the entry was in its run before the sort
  };
  struct Run {
    size_t first, last, depth;
  };
  constexpr size_t kShortRun = 16;
  std::vector<Keyed> keys;
  std::vector<Run> runs = {{0, entries_.size(), 0}};
  while (!runs.empty()) {
    const Run run = runs.back();
    runs.pop_back();
    const size_t n = run.last - run.first;
    Entry* entries = entries_.data() + run.first;
    if (n <= kShortRun) {
      // Every anchor of a run is longer than its depth.
      std::sort(entries, entries + n, [&](const Entry& a, const Entry& b) {
        return anchor_of(a).substr(run.depth) < anchor_of(b).substr(run.depth);
      });
      continue;
    }
    keys.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const std::string_view anchor = anchor_of(entries[i]);
      const size_t rest = anchor.size() - run.depth;
      keys[i] = {key_at(anchor, run.depth), static_cast<uint32_t>(std::min<size_t>(rest, 9)),
                 static_cast<uint32_t>(i)};
    }
    // Equal keys with fewer than nine bytes left: the shorter anchor is a
    // prefix of the longer one and comes first. Ties keep their order, so
    // that entries already in order (a run that shares a prefix) stay put
    // and their anchors are still read in text order at the next depth.
    const auto before = [](const Keyed& a, const Keyed& b) {
      if (a.key != b.key) return a.key < b.key;
      return a.rest != b.rest ? a.rest < b.rest : a.index < b.index;
    };
    const bool moved = !std::is_sorted(keys.begin(), keys.end(), before);
    if (moved) std::sort(keys.begin(), keys.end(), before);
    for (size_t j = 0; j < n;) {
      size_t k = j + 1;
      while (k < n && keys[k].key == keys[j].key && keys[k].rest == keys[j].rest) ++k;
      if (keys[j].rest == 9 && k - j > 1)
        runs.push_back({run.first + j, run.first + k, run.depth + 8});
      j = k;
    }
    if (!moved) continue;
    // The entries are gathered in their new order into the key array, whose
    // keys are done with: the runs of each key are read in their old order,
    // a few streams through memory rather than a jump at every entry.
    static_assert(sizeof(Entry) == sizeof(Keyed::key));
    for (Keyed& keyed : keys) keyed.key = entries[keyed.index].offset;
    for (size_t j = 0; j < n; ++j) entries[j].offset = keys[j].key;
  }
}

bool SectionDigestMap::operator==(const SectionDigestMap& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

bool SectionDigestMap::operator==(const std::map<std::string, std::string>& entries) const {
  return std::equal(begin(), end(), entries.begin(), entries.end(),
                    [](const value_type& a, const auto& b) {
                      return a.first == b.first && a.second == b.second;
                    });
}

}  // namespace brackwell
