#pragma once
// A record member that holds a repository-relative path: read as a text and
// refused, with the path check's own message, when it is not portable. The
// path is kept exactly as written; whoever opens it confines it to the
// repository.

#include <string>

#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

// "'{path}' {rule}" when the path breaks a rule; the reader's own message
// when the value is no text.
ReadStatus deserialize_repo_path(ValueReader& r, std::string& out);

}  // namespace brackwell
