#include "core/compile/body_outline.h"

#include <array>
#include <cstdint>

#include "core/compile/compiler.h"
#include "core/spec/markdown.h"
#include "core/support/hash.h"

namespace brackwell {
namespace {

// Titles and digests taken as the scan meets them, with no list of sections
// in between: a body of nothing but headings costs the outline itself and
// little more. The first section of an anchor opens first, so it is the one
// whose digest is kept.
class BodyOutliner final : public MarkdownSectionEvents {
 public:
  BodyOutliner(std::string_view spec_path, std::string_view body, BodyOutline& out)
      : spec_path_(spec_path), body_(body), out_(out) {}

  void* opened(std::string_view title, std::string& anchor) override {
    out_.headings.push_back(title);
    if (anchor.empty()) return nullptr;
    const uint32_t slot = out_.section_digests.open(anchor);
    if (slot == SectionDigestMap::kTaken) return nullptr;
    // The slot's number travels as the token; 0 stands for no slot.
    return reinterpret_cast<void*>(uintptr_t{slot} + 1);
  }

  void closed(void* opened, size_t begin, size_t end) override {
    if (!opened) return;
    const auto slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(opened) - 1);
    out_.section_digests.fill(slot,
                              section_digest(out_.section_digests.opened_anchor(slot), begin, end));
  }

 private:
  // The digest of the section's text (its lines joined by LF, one more LF
  // at the end) under "<spec_path>#<anchor>". Without a CR in the range that
  // text is the range and an LF, and normalising it changes nothing (a
  // section starts at a heading, never at a byte-order mark), so it is
  // hashed in place.
  std::array<uint8_t, SectionDigest::kBytes> section_digest(std::string_view anchor, size_t begin,
                                                            size_t end) {
    std::string_view range = body_.substr(begin, end - begin);
    hasher_.reset();
    hasher_.update(spec_path_);
    hasher_.update(std::string_view("#"));
    hasher_.update(anchor);
    hasher_.update(std::string_view("\0", 1));
    if (range.find('\r') != std::string_view::npos) {
      update_normalized(hasher_, section_text(body_, {std::string(anchor), begin, end}));
    } else {
      hasher_.update(range);
      hasher_.update(std::string_view("\n"));
    }
    return hasher_.finish();
  }

  std::string_view spec_path_;
  std::string_view body_;
  BodyOutline& out_;
  Sha256 hasher_;
};

// Past this size a body's headings are counted first and its lists given
// their room at once: grown step by step, each step would copy the lists
// and for a moment hold them twice over.
constexpr size_t kCountedBody = size_t{64} << 10;

}  // namespace

BodyOutline outline_spec_body(std::string_view spec_path, std::string_view body) {
  BodyOutline out = scan_spec_body(spec_path, body);
  finish_spec_body(out);
  return out;
}

void finish_spec_body(BodyOutline& outline) {
  outline.section_digests.finish();
}

BodyOutline scan_spec_body(std::string_view spec_path, std::string_view body) {
  BodyOutline out;
  if (body.size() >= kCountedBody) {
    const HeadingTally tally = tally_headings(body);
    out.headings.reserve(tally.count, tally.title_bytes);
    // An anchor is never longer than its title.
    out.section_digests.reserve(tally.count,
                                tally.title_bytes + tally.count * SectionDigest::kBytes);
  }
  BodyOutliner outliner(spec_path, body, out);
  scan_markdown_sections(body, outliner);
  return out;
}

}  // namespace brackwell
