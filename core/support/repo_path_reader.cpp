/*
 * Reads a text and checks it with parse_repo_path; out is assigned only once both succeed, so
 * failure leaves it untouched.
 */
#include "core/support/repo_path_reader.h"

#include "core/support/portable_path.h"

namespace brackwell {

ReadStatus deserialize_repo_path(ValueReader& r, std::string& out) {
  std::string text;
  if (auto s = r.read_text(text); !s) return s;
  auto path = parse_repo_path(text);
  if (!path) return ReadStatus::fail(std::move(path.error()));
  out = std::move(*path);
  return {};
}

}  // namespace brackwell
