#pragma once
// Spec ids inside paths. A run of path characters that holds an ordinal of
// the corpus and, read from the file's own directory or from the
// repository root, names something that exists is a path, not a citation:
// when the plan leaves what it names where it is, it stays as written (so
// `../docs/002-report.md` keeps naming that file); when the plan moves it,
// the ids in it are rewritten and the proof checks that the rewritten path
// names where it went.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/compact/id_citations.h"
#include "core/compact/result.h"

namespace brackwell {

// A path that names something the plan moves or removes.
struct PathSighting {
  std::string file;       // the file as scanned
  std::string target;     // where that file is written
  size_t line = 0;        // 1-based, in the text as read
  std::string written;    // the path as the file spells it
  std::string rewritten;  // as the id map rewrites it
  std::string named;      // the repository path it names now
  bool from_root = false;
};

struct PathFindings {
  std::vector<CitationEdit> kept;  // ranges to leave as written
  std::vector<PathSighting> moving;
};

// The repository path `path` names from the directory `base` ("" is the
// root; a leading '/' reads from the root), without a trailing '/'; nothing
// when it leads out of the repository.
std::optional<std::string> resolve_repo_path(std::string_view base, std::string_view path);

class PathCitations {
 public:
  PathCitations(const std::filesystem::path& root, std::string_view specs_dir, const IdMap& map,
                const CitationIndex& index)
      : root_(root), specs_dir_(specs_dir), map_(map), index_(index) {}

  // `file` is the text's repository path; `text` the file's whole text.
  PathFindings find(std::string_view file, std::string_view text) const;

 private:
  enum class Fate : uint8_t { Absent, Stays, Moves };
  Fate fate(const std::string& path) const;
  Fate look_up_fate(const std::string& path) const;

  const std::filesystem::path& root_;
  std::string specs_dir_;
  const IdMap& map_;
  const CitationIndex& index_;
  // Many files name the same few paths (a spec's file from every spec that
  // links to it): each is looked up on disk once, whichever thread asks.
  mutable std::mutex fates_mutex_;
  mutable std::unordered_map<std::string, Fate> fates_;
};

}  // namespace brackwell
