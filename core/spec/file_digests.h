#pragma once
// The per-file digests of the codebase index: each file's content digest taken
// as a corpus of that one file, so the path is covered with the content.

#include <string>
#include <utility>
#include <vector>

#include "core/support/hash.h"

namespace brackwell {

// (path, digest) for each file, in input order.
std::vector<std::pair<std::string, std::string>> digest_each_corpus_file(
    std::vector<CorpusFile> files);

}  // namespace brackwell
