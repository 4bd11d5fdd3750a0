#include "core/compile/body_outline.h"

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
    out_.headings.emplace_back(title);
    if (anchor.empty()) return nullptr;
    auto [slot, inserted] = out_.section_digests.try_emplace(std::move(anchor));
    return inserted ? &*slot : nullptr;
  }

  void closed(void* opened, size_t begin, size_t end) override {
    if (!opened) return;
    auto& [anchor, digest] = *static_cast<std::pair<const std::string, std::string>*>(opened);
    digest = section_digest(anchor, begin, end);
  }

 private:
  // The digest of the section's text (its lines joined by LF, one more LF
  // at the end) under "<spec_path>#<anchor>". Without a CR in the range that
  // text is the range and an LF, and normalising it changes nothing (a
  // section starts at a heading, never at a byte-order mark), so it is
  // hashed in place.
  std::string section_digest(const std::string& anchor, size_t begin, size_t end) {
    std::string_view range = body_.substr(begin, end - begin);
    if (range.find('\r') != std::string_view::npos)
      return digest_one_file(std::string(spec_path_) + "#" + anchor,
                             section_text(body_, {anchor, begin, end}));
    hasher_.reset();
    hasher_.update(spec_path_);
    hasher_.update(std::string_view("#"));
    hasher_.update(anchor);
    hasher_.update(std::string_view("\0", 1));
    hasher_.update(range);
    hasher_.update(std::string_view("\n"));
    return hasher_.finish_hex();
  }

  std::string_view spec_path_;
  std::string_view body_;
  BodyOutline& out_;
  Sha256 hasher_;
};

}  // namespace

BodyOutline outline_spec_body(std::string_view spec_path, std::string_view body) {
  BodyOutline out;
  BodyOutliner outliner(spec_path, body, out);
  scan_markdown_sections(body, outliner);
  return out;
}

}  // namespace brackwell
