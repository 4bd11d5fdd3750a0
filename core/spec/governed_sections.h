#pragma once
// Sections of any governed file, by the kind its path names: Makefile targets,
// tags and blocks; markdown headings; Cargo and npm manifests; workflows and
// other YAML files; region markers in everything else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/spec/markdown.h"

namespace brackwell {

struct SectionLines {
  uint32_t start_line = 0;
  uint32_t end_line = 0;
  bool operator==(const SectionLines&) const = default;
};

// Regions opened by "{prefix} region:NAME" and closed by the first later
// "{prefix} endregion" (the space after the prefix is optional in both).
std::vector<MarkdownSection> region_sections(std::string_view text, std::string_view prefix);
std::vector<MarkdownSection> makefile_sections(std::string_view text);

std::vector<MarkdownSection> extract_file_sections(std::string_view text, std::string_view path);
// The lines of the first section with this anchor, or nothing.
std::optional<SectionLines> find_file_section(std::string_view text, std::string_view path,
                                              std::string_view anchor);

// The sections of each file extracted once, for callers that look up many
// anchors in the same files within a run. A different text under a known path
// replaces the earlier entry.
class FileSectionCache {
 public:
  const std::vector<MarkdownSection>& sections(std::string_view text, std::string_view path);
  std::optional<SectionLines> find(std::string_view text, std::string_view path,
                                   std::string_view anchor);

 private:
  struct Entry {
    std::string text;
    std::vector<MarkdownSection> sections;
    std::unordered_map<std::string_view, size_t> first_by_anchor;
  };
  Entry& entry(std::string_view text, std::string_view path);

  std::unordered_map<std::string, Entry> by_path_;
};

}  // namespace brackwell
