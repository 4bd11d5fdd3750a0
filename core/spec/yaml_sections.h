#pragma once
// Sections of YAML files, judged line by line from indentation, never parsed:
// key paths of a CI workflow, and the jobs of a top-level "jobs:" block of any
// other YAML file.

#include <string_view>
#include <vector>

#include "core/spec/markdown.h"

namespace brackwell {

std::vector<MarkdownSection> workflow_sections(std::string_view text);
std::vector<MarkdownSection> yaml_jobs_sections(std::string_view text);

}  // namespace brackwell
