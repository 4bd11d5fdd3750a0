#pragma once
// What a compilation keeps of a spec's body, found in one scan: the heading
// titles and the digest of the first section of each anchor. With these the
// body itself can be dropped.

#include <string_view>

#include "core/records/section_lists.h"

namespace brackwell {

struct BodyOutline {
  HeadingList headings;
  SectionDigestMap section_digests;  // anchor to digest
};

// `body`: the text after the frontmatter block, line ends made LF.
BodyOutline outline_spec_body(std::string_view spec_path, std::string_view body);

// The same in two steps: the scan, whose digests are still in body order,
// and their ordering, which no longer needs the body, so that a caller can
// release a large body first.
BodyOutline scan_spec_body(std::string_view spec_path, std::string_view body);
void finish_spec_body(BodyOutline& outline);

}  // namespace brackwell
