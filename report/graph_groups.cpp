#include "report/graph_groups.h"

#include <algorithm>
#include <map>

namespace brackwell::report {
namespace {

constexpr std::string_view kNoDomain = "(no domain)";
constexpr std::string_view kDeeper = " › ";
constexpr std::string_view kThrough = " … ";

bool is_separator(char c) {
  return c == '-' || c == '_' || c == '.' || c == '/';
}

// The words of an id, its leading ordinal left out: every spec has one of
// its own, so it would tell each apart from all the rest.
std::vector<std::string_view> id_words(std::string_view id) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t i = 0; i <= id.size(); ++i) {
    if (i < id.size() && !is_separator(id[i])) continue;
    if (i > start) words.push_back(id.substr(start, i - start));
    start = i + 1;
  }
  if (words.size() > 1 &&
      std::all_of(words[0].begin(), words[0].end(), [](char c) { return c >= '0' && c <= '9'; }))
    words.erase(words.begin());
  return words;
}

struct Part {
  std::string key;  // the word (or domain) that names it
  std::vector<size_t> specs;
};

class Grouper {
 public:
  Grouper(const std::vector<GroupedSpec>& specs, size_t bound) : specs_(specs), bound_(bound) {
    words_.reserve(specs.size());
    for (const GroupedSpec& spec : specs) words_.push_back(id_words(spec.id));
  }

  // Parts taken together, in their order, while the sum stays within the
  // bound; a part alone keeps its key, a run of them is named by its ends.
  std::vector<Part> pack(std::vector<Part> parts) const {
    std::vector<Part> packed;
    for (Part& part : parts) {
      if (!packed.empty() && packed.back().specs.size() + part.specs.size() <= bound_) {
        Part& into = packed.back();
        into.specs.insert(into.specs.end(), part.specs.begin(), part.specs.end());
        std::sort(into.specs.begin(), into.specs.end());
        into.key = first_of(into.key) + std::string(kThrough) + part.key;
        continue;
      }
      packed.push_back(std::move(part));
    }
    return packed;
  }

  // The group named `name`, split until each piece is within the bound.
  void place(std::string name, std::vector<size_t> members, size_t depth,
             std::vector<SpecGroup>& out) const {
    if (members.size() <= bound_) {
      out.push_back({std::move(name), std::move(members)});
      return;
    }
    // The first depth at which the words tell the members apart.
    for (;; ++depth) {
      std::map<std::string, std::vector<size_t>> by_word;
      bool any_word = false;
      for (size_t position : members) {
        const auto& words = words_[position];
        any_word = any_word || depth < words.size();
        by_word[depth < words.size() ? std::string(words[depth]) : std::string()].push_back(
            position);
      }
      if (!any_word) break;
      if (by_word.size() == 1) continue;
      std::vector<Part> parts;
      for (auto& [word, specs] : by_word) parts.push_back({word, std::move(specs)});
      // Ids with no word this deep come first, named by their parent.
      if (parts.front().key.empty()) parts.front().key = "(other)";
      for (Part& part : pack(std::move(parts)))
        place(name + std::string(kDeeper) + part.key, std::move(part.specs), depth + 1, out);
      return;
    }
    // Runs of ids in order, as even as the bound allows.
    std::vector<size_t> sorted = members;
    std::sort(sorted.begin(), sorted.end(),
              [&](size_t a, size_t b) { return specs_[a].id < specs_[b].id; });
    const size_t runs = (sorted.size() + bound_ - 1) / bound_;
    for (size_t run = 0; run < runs; ++run) {
      const size_t from = sorted.size() * run / runs, to = sorted.size() * (run + 1) / runs;
      std::vector<size_t> piece(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                                sorted.begin() + static_cast<std::ptrdiff_t>(to));
      std::string piece_name = name + std::string(kDeeper) + std::string(specs_[piece.front()].id) +
                               std::string(kThrough) + std::string(specs_[piece.back()].id);
      std::sort(piece.begin(), piece.end());
      out.push_back({std::move(piece_name), std::move(piece)});
    }
  }

 private:
  // The first name of a run's name, or the name.
  static std::string first_of(const std::string& key) {
    const size_t at = key.find(kThrough);
    return at == std::string::npos ? key : key.substr(0, at);
  }

  const std::vector<GroupedSpec>& specs_;
  const size_t bound_;
  std::vector<std::vector<std::string_view>> words_;
};

}  // namespace

std::vector<SpecGroup> group_specs(const std::vector<GroupedSpec>& specs, size_t bound) {
  if (bound == 0) bound = 1;
  Grouper grouper(specs, bound);
  // The specs without a domain after those with one.
  std::map<std::string, std::vector<size_t>> by_domain;
  std::vector<size_t> none;
  for (size_t i = 0; i < specs.size(); ++i)
    (specs[i].domain.empty() ? none : by_domain[std::string(specs[i].domain)]).push_back(i);
  std::vector<Part> domains;
  for (auto& [name, members] : by_domain) domains.push_back({name, std::move(members)});
  // More domains than a graph can show are drawn as runs of them.
  if (domains.size() + (none.empty() ? 0 : 1) > bound) domains = grouper.pack(std::move(domains));
  std::vector<SpecGroup> groups;
  for (Part& domain : domains)
    grouper.place(std::move(domain.key), std::move(domain.specs), 0, groups);
  if (!none.empty()) grouper.place(std::string(kNoDomain), std::move(none), 0, groups);
  return groups;
}

}  // namespace brackwell::report
