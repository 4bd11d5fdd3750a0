#pragma once
// The two members of a spec record that grow with its body: the heading
// titles and the digest of each anchor's section. A body may hold millions of
// headings, so each list keeps its texts in one buffer, not a string (or a
// tree node) apiece: a record then costs a few bytes a heading beyond the
// texts themselves.

#include <array>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brackwell {

// Heading titles in body order.
class HeadingList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const HeadingList* list, size_t i) : list_(list), i_(i) {}
    std::string_view operator*() const { return (*list_)[i_]; }
    std::string_view operator[](difference_type n) const { return (*list_)[i_ + n]; }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { return {list_, i_++}; }
    const_iterator& operator--() { return --i_, *this; }
    const_iterator operator--(int) { return {list_, i_--}; }
    const_iterator& operator+=(difference_type n) { return i_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return i_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.i_ == b.i_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.i_ <=> b.i_; }

   private:
    const HeadingList* list_ = nullptr;
    size_t i_ = 0;
  };

  HeadingList() = default;
  HeadingList(std::initializer_list<std::string_view> titles);
  explicit HeadingList(const std::vector<std::string>& titles);

  // Room for `count` titles of `bytes` in all, so that a long list is not
  // grown (and copied) step by step.
  void reserve(size_t count, size_t bytes);
  void push_back(std::string_view title);
  void shrink_to_fit();

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The texts of all titles together.
  size_t text_size() const { return text_.size(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : end_of(i - 1);
    return std::string_view(text_).substr(begin, end_of(i) - begin);
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  std::vector<std::string> to_vector() const { return {begin(), end()}; }

  bool operator==(const HeadingList& other) const;
  bool operator==(const std::vector<std::string>& titles) const;

 private:
  size_t end_of(size_t i) const {
    return wraps_.empty() ? ends_[i] : size_t{ends_[i]} + (wraps_before(i + 1) << 32);
  }
  size_t wraps_before(size_t count) const;

  std::string text_;
  // Where each title ends in the text, its low 32 bits: half the room of a
  // full offset a title. Past 4 GiB of text, wraps_ lists each title whose
  // end went past another multiple of 4 GiB (once a multiple).
  std::vector<uint32_t> ends_;
  std::vector<size_t> wraps_;
};

// A section digest as a SectionDigestMap holds it: a digest written as 64
// lower-case hex digits is kept as its 32 bytes, half the room; any other
// text (a value read from a committed file need not be such digits) is kept
// as it stands. Either way it reads back as the same text. A view: it lives
// as long as the map it came from, unchanged.
class SectionDigest {
 public:
  static constexpr size_t kBytes = 32;
  static constexpr size_t kDigits = 2 * kBytes;

  SectionDigest() = default;
  SectionDigest(std::string_view text) : data_(text.data()), size_(text.size()) {}
  SectionDigest(const char* text) : SectionDigest(std::string_view(text)) {}
  SectionDigest(const std::string& text) : SectionDigest(std::string_view(text)) {}
  static SectionDigest of_bytes(const char* bytes) {
    SectionDigest out;
    out.data_ = bytes;
    out.size_ = kDigits;
    out.bytes_ = true;
    return out;
  }
  // True when `text` is 64 lower-case hex digits, which pack into 32 bytes.
  static bool packs(std::string_view text);
  // Writes the 32 bytes of a text that packs().
  static void pack(std::string_view text, char* bytes);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The text, written into `room` when held as bytes.
  std::string_view text(std::array<char, kDigits>& room) const;
  std::string str() const;
  explicit operator std::string() const { return str(); }

  // Any text compares through this one form, so that no comparison has two.
  friend bool operator==(const SectionDigest& a, const SectionDigest& b);

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool bytes_ = false;  // data_ holds kBytes bytes that stand for size_ digits
};

// Anchor to section digest, ordered bytewise by anchor, at most one digest
// an anchor. Built either by inserting, or (for a body's sections) by
// opening entries in body order and filling their digests later.
class SectionDigestMap {
 public:
  using value_type = std::pair<std::string_view, SectionDigest>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = SectionDigestMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    const_iterator(const SectionDigestMap* map, size_t i) : map_(map), i_(i) {}
    value_type operator*() const { return map_->entry(i_); }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { return {map_, i_++}; }
    const_iterator& operator--() { return --i_, *this; }
    const_iterator& operator+=(difference_type n) { return i_ += n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.i_ == b.i_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.i_ <=> b.i_; }
    // The entry's digest, as std::map's `->second` gives it.
    SectionDigest digest() const { return map_->entry(i_).second; }
    struct Arrow {
      value_type entry;
      const value_type* operator->() const { return &entry; }
    };
    Arrow operator->() const { return {map_->entry(i_)}; }

   private:
    const SectionDigestMap* map_ = nullptr;
    size_t i_ = 0;
  };

  SectionDigestMap() = default;
  // As std::map's list form: the first of two equal anchors is kept.
  SectionDigestMap(std::initializer_list<value_type> entries);
  explicit SectionDigestMap(const std::map<std::string, std::string>& entries);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The texts of all anchors and digests together, as written out.
  size_t text_size() const { return text_.size() - head_bytes_ + packed_ * SectionDigest::kBytes; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  const_iterator find(std::string_view anchor) const;
  bool contains(std::string_view anchor) const { return find(anchor) != end(); }
  // The digest of an anchor that is present; throws std::out_of_range else.
  SectionDigest at(std::string_view anchor) const;
  std::map<std::string, std::string> to_map() const;

  // Sets the digest of an anchor, present or not.
  void insert_or_assign(std::string_view anchor, SectionDigest digest);

  // Building in body order: open() gives a new anchor a slot for a digest's
  // 32 bytes and returns its number, or kTaken when the anchor has a slot
  // already (the first section of an anchor is the one kept); fill() writes
  // the digest; finish() orders the entries. Between the first open() and
  // finish() nothing else may be called.
  static constexpr uint32_t kTaken = UINT32_MAX;
  uint32_t open(std::string_view anchor);
  std::string_view opened_anchor(uint32_t slot) const { return anchor_of(entries_[slot]); }
  void fill(uint32_t slot, const std::array<uint8_t, SectionDigest::kBytes>& digest);
  void finish();
  // Room for `count` entries whose anchors and digests take `bytes` in all.
  void reserve(size_t count, size_t bytes);

  bool operator==(const SectionDigestMap& other) const;
  bool operator==(const std::map<std::string, std::string>& entries) const;

 private:
  // digest_size: the text's size, or kPacked for a digest held as bytes.
  static constexpr uint32_t kPacked = UINT32_MAX;
  // An entry is where its text starts: a byte for the anchor's size and one
  // for the digest's (kLongSize: four bytes of size follow), then the anchor,
  // then the digest. Eight bytes an entry rather than sixteen with the sizes
  // beside the offset; a size is almost always one byte.
  struct Entry {
    size_t offset = 0;
  };
  struct Parts {
    const char* anchor;
    uint32_t anchor_size;
    uint32_t digest_size;
    const char* digest() const { return anchor + anchor_size; }
  };
  static constexpr unsigned char kLongSize = 255;
  Parts parts_of(const Entry& e) const;
  value_type entry(size_t i) const {
    const Parts p = parts_of(entries_[i]);
    return {std::string_view(p.anchor, p.anchor_size),
            p.digest_size == kPacked ? SectionDigest::of_bytes(p.digest())
                                     : SectionDigest(std::string_view(p.digest(), p.digest_size))};
  }
  // Starts an entry's text with its two sizes and anchor.
  Entry add_head(std::string_view anchor, uint32_t digest_size);
  // Appends the anchor and digest to the text, as an entry not yet listed.
  Entry add_text(std::string_view anchor, SectionDigest digest);
  std::string_view anchor_of(const Entry& e) const {
    const Parts p = parts_of(e);
    return {p.anchor, p.anchor_size};
  }
  void append(std::string_view anchor, SectionDigest digest);
  void sort_keeping_first();
  void sort_unique_anchors();
  void grow_slots();
  void rehash(size_t size);

  std::string text_;
  std::vector<Entry> entries_;  // ordered by anchor once built
  size_t packed_ = 0;           // digests added as bytes
  size_t head_bytes_ = 0;       // the sizes at the head of each entry's text
  // While built by open(): an open-addressed table by the anchor's hash, of
  // 2^k slots; each holds the entry's number + 1 (0: empty) in its low k
  // bits (the table is at most three quarters full, so the number fits) and
  // as many bits of the anchor's hash as are left above them, so that a
  // probe mostly reads an entry only when the hashes agree. Released by
  // finish().
  std::vector<uint32_t> slots_;
  unsigned slot_bits_ = 0;  // k
};

}  // namespace brackwell
