#pragma once
// A roff man page for one command path, made from the texts --help shows.

#include <string>
#include <string_view>

#include "cli/help.h"

namespace brackwell::docgen {

// `date` is the page footer's date (YYYY-MM-DD), fixed by the build so that
// a rebuild writes the same bytes.
std::string render_man_page(const CommandPath& path, std::string_view version,
                            std::string_view date);

}  // namespace brackwell::docgen
