#pragma once
// The items of a Rust file, read from its syntax tree alone: no macro is
// expanded and no name is resolved across files.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/symbols/symbol_tables.h"
#include "core/symbols/syntax_tree.h"

namespace brackwell {

// Inline modules, traits and impl blocks this deep are not read.
inline constexpr unsigned kMaxModuleDepth = 32;
// Levels below a function searched for nested items, nested functions included.
inline constexpr unsigned kMaxNestedLevel = 256;
// Levels of a use tree followed.
inline constexpr unsigned kMaxUseDepth = 64;
// Files an include reaches through the includes of included files.
inline constexpr unsigned kMaxIncludeDepth = 32;

// The bytes of a file that an `include!`, `include_str!` or
// `include_bytes!` names, by its lexically normal repository-relative path;
// none when it is missing, is no regular file, or is reached through a link
// that leads out of the repository.
using IncludeReader = std::function<std::optional<std::string>(const std::string& file)>;

// An include written in a source: the path it names when that is a
// literal, and whether the file is Rust (`include!`) rather than data.
struct IncludeSite {
  std::optional<std::string> literal;
  bool code = false;
};

// What following needs of an included file: whether it could be read, its
// last line, and, read as Rust, the includes written in it.
struct IncludedFile {
  bool found = false;
  uint64_t last_line = 1;
  std::vector<IncludeSite> sites;
};

// The included files of a whole build, each read and scanned once however
// many sources and threads include it.
// How many included files this thread has asked an IncludedFiles for: a
// parse during which it did not grow depends on its own bytes alone.
uint64_t included_lookups_on_this_thread();

class IncludedFiles {
 public:
  explicit IncludedFiles(IncludeReader reader) : reader_(std::move(reader)) {}
  // The file read as data, or as Rust (`code`) with its includes scanned by
  // the caller's parser.
  const IncludedFile& get(const std::string& path, bool code, SyntaxParser& parser);

 private:
  IncludeReader reader_;
  std::mutex mutex_;
  std::map<std::pair<std::string, bool>, std::unique_ptr<IncludedFile>> files_;
};

// One Rust file and the module it is read as.
struct RustFileInfo {
  std::string_view crate_name;
  std::vector<std::string> segments;  // of the file's module
  std::string file;                   // repository-relative, for locations
  // Its own directory holds its submodules: a crate root, a lib.rs, main.rs
  // or mod.rs, or a file that a `#[path]` names.
  bool mod_rs = false;
  // Reached through a `mod` declaration rather than the walk, so that the
  // files its plain `mod` lines name are not read under these ids otherwise.
  bool followed = false;
  // The location of a module whose source the index cannot know (a
  // `#[path]` that is no literal, an `include!`); repository-relative.
  std::string_view crate_dir;
  // Follows the includes written inside items: each file they reach becomes
  // a location of the item and of the modules around it, spanning its whole
  // text. Without one, includes inside items are not looked at.
  IncludedFiles* includes = nullptr;
};

// A file that a `mod` declaration makes the source of a module, to be read
// as that module: a literal `#[path]` anywhere, or a plain `mod` line of a
// followed file. The path is lexically normal and repository-relative; the
// file need not exist.
struct RustModuleFile {
  std::string file;
  std::vector<std::string> segments;
  bool mod_rs = false;  // as RustFileInfo::mod_rs
  bool operator==(const RustModuleFile&) const = default;
};

// One file: its module entry and scope (kept even when the text gives no
// tree), then its items. The text has its byte-order mark removed already.
// The files that its `mod` declarations name, beyond those the walk finds
// under their path's ids, are appended to `follow`.
void collect_rust_file(SymbolCollector& collector, SyntaxParser& parser, std::string_view text,
                       const RustFileInfo& info, std::vector<RustModuleFile>* follow = nullptr);

// A file read where the walk found it, as a module of the crate.
void collect_rust_file(SymbolCollector& collector, SyntaxParser& parser, std::string_view text,
                       std::string_view crate_name, std::vector<std::string> segments,
                       const std::string& file);

}  // namespace brackwell
