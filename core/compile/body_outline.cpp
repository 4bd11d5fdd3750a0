#include "core/compile/body_outline.h"

#include "core/compile/compiler.h"
#include "core/spec/markdown.h"
#include "core/support/hash.h"

namespace brackwell {
namespace {

// The digest of the section's text (its lines joined by LF, one more LF at
// the end) under "<spec_path>#<anchor>". Without a CR in the range that text
// is the range and an LF, and normalising it changes nothing (a section
// starts at a heading, never at a byte-order mark), so it is hashed in place.
std::string section_digest(std::string_view spec_path, std::string_view body,
                           const MarkdownSectionSpan& section) {
  std::string_view range = body.substr(section.begin, section.end - section.begin);
  if (range.find('\r') != std::string_view::npos)
    return digest_one_file(std::string(spec_path) + "#" + section.anchor,
                           section_text(body, section));
  Sha256 hasher;
  hasher.update(spec_path);
  hasher.update(std::string_view("#"));
  hasher.update(section.anchor);
  hasher.update(std::string_view("\0", 1));
  hasher.update(range);
  hasher.update(std::string_view("\n"));
  return hasher.finish_hex();
}

}  // namespace

BodyOutline outline_spec_body(std::string_view spec_path, std::string_view body) {
  MarkdownOutline outline = outline_markdown(body);
  BodyOutline out;
  out.headings.reserve(outline.titles.size());
  for (std::string_view title : outline.titles) out.headings.emplace_back(title);
  for (MarkdownSectionSpan& section : outline.sections) {
    if (section.anchor.empty() || out.section_digests.contains(section.anchor)) continue;
    std::string digest = section_digest(spec_path, body, section);
    out.section_digests.emplace(std::move(section.anchor), std::move(digest));
  }
  return out;
}

}  // namespace brackwell
