/*
 * Digests each file as a corpus of its own, so a change to one file leaves the digests of the
 * others as they were.
 */
#include "core/spec/file_digests.h"

namespace brackwell {

std::vector<std::pair<std::string, std::string>> digest_each_corpus_file(
    std::vector<CorpusFile> files) {
  std::vector<std::pair<std::string, std::string>> digests;
  digests.reserve(files.size());
  for (CorpusFile& file : files) {
    // Copied first, because the file itself is moved away below.
    std::string path = file.path;
    std::vector<CorpusFile> one;
    one.push_back(std::move(file));
    digests.emplace_back(std::move(path), digest_corpus_files(std::move(one)));
  }
  return digests;
}

}  // namespace brackwell
