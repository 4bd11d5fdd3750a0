#include "core/records/section_lists.h"

#include <algorithm>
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
  text_.append(title);
  ends_.push_back(text_.size());
}

void HeadingList::shrink_to_fit() {
  text_.shrink_to_fit();
  ends_.shrink_to_fit();
}

bool HeadingList::operator==(const std::vector<std::string>& titles) const {
  return std::equal(begin(), end(), titles.begin(), titles.end());
}

SectionDigestMap::SectionDigestMap(std::initializer_list<value_type> entries) {
  for (const auto& [anchor, digest] : entries) append(anchor, digest);
  sort_keeping_first();
}

SectionDigestMap::SectionDigestMap(const std::map<std::string, std::string>& entries) {
  size_t bytes = 0;
  for (const auto& [anchor, digest] : entries) bytes += anchor.size() + digest.size();
  text_.reserve(bytes);
  entries_.reserve(entries.size());
  for (const auto& [anchor, digest] : entries) append(anchor, digest);
}

void SectionDigestMap::append(std::string_view anchor, std::string_view digest) {
  entries_.push_back(
      {text_.size(), static_cast<uint32_t>(anchor.size()), static_cast<uint32_t>(digest.size())});
  text_.append(anchor);
  text_.append(digest);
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

std::string_view SectionDigestMap::at(std::string_view anchor) const {
  auto found = find(anchor);
  if (found == end()) throw std::out_of_range("no section digest for the anchor");
  return found.digest();
}

std::map<std::string, std::string> SectionDigestMap::to_map() const {
  std::map<std::string, std::string> out;
  for (const auto& [anchor, digest] : *this) out.emplace_hint(out.end(), anchor, digest);
  return out;
}

void SectionDigestMap::insert_or_assign(std::string_view anchor, std::string_view digest) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), anchor,
                             [&](const Entry& e, std::string_view a) { return anchor_of(e) < a; });
  const size_t index = static_cast<size_t>(at - entries_.begin());
  if (at != entries_.end() && anchor_of(*at) == anchor && at->digest_size == digest.size()) {
    text_.replace(at->offset + at->anchor_size, digest.size(), digest);
    return;
  }
  // The old text of a replaced entry stays behind unused; a record built by
  // assignment is small.
  Entry added{text_.size(), static_cast<uint32_t>(anchor.size()),
              static_cast<uint32_t>(digest.size())};
  text_.append(anchor);
  text_.append(digest);
  if (at != entries_.end() && anchor_of(*at) == anchor)
    entries_[index] = added;
  else
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), added);
}

void SectionDigestMap::reserve(size_t count, size_t bytes) {
  entries_.reserve(count);
  text_.reserve(bytes);
  size_t slots = 64;
  while (slots < count * 2) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

void SectionDigestMap::grow_slots() {
  rehash(std::max<size_t>(64, slots_.size() * 2));
}

void SectionDigestMap::rehash(size_t size) {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(size, 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t held : old) {
    if (held == 0) continue;
    size_t i = std::hash<std::string_view>{}(anchor_of(entries_[held - 1])) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = held;
  }
}

uint32_t SectionDigestMap::open(std::string_view anchor, uint32_t digest_size) {
  // Kept at most half full, so that a probe ends soon.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow_slots();
  const size_t mask = slots_.size() - 1;
  size_t i = std::hash<std::string_view>{}(anchor)&mask;
  for (; slots_[i] != 0; i = (i + 1) & mask)
    if (anchor_of(entries_[slots_[i] - 1]) == anchor) return kTaken;
  entries_.push_back({text_.size(), static_cast<uint32_t>(anchor.size()), digest_size});
  text_.append(anchor);
  text_.append(digest_size, '\0');
  slots_[i] = static_cast<uint32_t>(entries_.size());
  return static_cast<uint32_t>(entries_.size() - 1);
}

void SectionDigestMap::fill(uint32_t slot, std::string_view digest) {
  const Entry& e = entries_[slot];
  std::memcpy(text_.data() + e.offset + e.anchor_size, digest.data(),
              std::min<size_t>(digest.size(), e.digest_size));
}

void SectionDigestMap::finish() {
  slots_ = std::vector<uint32_t>();
  // No anchor is there twice, so any sort keeps the first.
  std::sort(entries_.begin(), entries_.end(),
            [&](const Entry& a, const Entry& b) { return anchor_of(a) < anchor_of(b); });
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
