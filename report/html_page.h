#pragma once
// The frame every page of the site shares: the content security policy,
// the one inline style and script (allowed by their hashes), the navigation
// and the freshness banner that says a stale registry or index on every page.

#include <string>
#include <string_view>

#include "core/report/report_model.h"

namespace brackwell::report {

struct PageFrame {
  int depth = 0;  // folders below the site's root
  std::string title;
  std::string section;  // "overview", "graph", "specs", "packages"
};

std::string render_page(const PageFrame& frame, const FreshnessView& freshness,
                        std::string_view main_html);

// The policy every page carries.
std::string content_security_policy();

}  // namespace brackwell::report
