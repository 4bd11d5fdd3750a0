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
// The same in two halves around a page's main content, for a page written
// straight into its buffer: what comes before it, then what comes after.
void append_page_start(std::string& out, const PageFrame& frame, const FreshnessView& freshness);
void append_page_end(std::string& out);

// The policy every page carries.
const std::string& content_security_policy();

}  // namespace brackwell::report
