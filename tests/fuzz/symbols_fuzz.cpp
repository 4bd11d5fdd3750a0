// Source text through symbol extraction and span location. The first byte
// picks Rust, TypeScript or TSX (and, for Rust, whether the file is a
// mod.rs and reached through a `mod` line); the rest is the file. Every
// location must lie inside the text or be the crate's directory, every
// indexed id must resolve and split back into itself, every span found must
// be ordered and inside the text, and every file a `mod` line names must
// stay in the repository, below the module it was named from. For Rust,
// bytes 0x01 split off up to three more files that includes can reach (at
// src/a.rs, src/inc/b.rs and data.txt of the crate): every file an include
// asks for must be a normal path inside the repository, and every included
// location must be one of them spanning all its lines, or the crate's
// directory.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/portable_path.h"
#include "core/support/utf8.h"
#include "core/symbols/rust_items.h"
#include "core/symbols/symbol_resolution.h"
#include "core/symbols/symbol_spans.h"
#include "core/symbols/typescript_symbols.h"

namespace {

using namespace brackwell;

void require(bool condition) {
  if (!condition) std::abort();
}

void check_span(const LineSpan& span, uint64_t lines) {
  require(span.start_line >= 1 && span.start_line <= span.end_line && span.end_line <= lines);
}

void check_spans(std::string_view text, std::string_view extension, uint64_t line, uint64_t lines) {
  std::optional<SymbolSpans> spans = locate_symbol_spans(text, extension, line);
  if (!spans) return;
  if (spans->signature) {
    check_span(*spans->signature, lines);
    require(spans->signature->start_line == line);
  }
  if (spans->body) {
    check_span(*spans->body, lines);
    if (spans->signature) require(spans->signature->end_line + 1 == spans->body->start_line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int language = data[0] % 3;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr std::array<std::string_view, 3> kIncludable = {
      "crates/my_crate/src/a.rs", "crates/my_crate/src/inc/b.rs", "crates/my_crate/data.txt"};
  std::array<std::optional<std::string_view>, 3> includable;
  if (language == 0) {
    for (std::optional<std::string_view>& part : includable) {
      size_t cut = text.rfind('\x01');
      if (cut == std::string_view::npos) break;
      part = text.substr(cut + 1);
      text = text.substr(0, cut);
    }
  }
  uint64_t lines = 1;
  for (char c : text) lines += c == '\n';

  SymbolCollector collector;
  SyntaxParser parser;
  const std::string file =
      language == 0 ? (data[0] & 32 ? "crates/my_crate/src/m.rs" : "crates/my_crate/src/m/lib.rs")
                    : "src/lib.rs";
  std::string_view extension = language == 0 ? "rs" : language == 1 ? "ts" : "tsx";
  const std::string crate_dir = "crates/my_crate";
  std::vector<RustModuleFile> follow;
  const IncludeReader reader = [&](const std::string& path) -> std::optional<std::string> {
    require(stays_in_repository(path) && !path.empty() && path.find('\0') == std::string::npos &&
            std::filesystem::path(path).lexically_normal().generic_string() == path);
    for (size_t i = 0; i < kIncludable.size(); ++i)
      if (path == kIncludable[i] && includable[i]) return std::string(*includable[i]);
    return std::nullopt;
  };
  IncludedFiles included(reader);
  if (language == 0) {
    RustFileInfo info{"my_crate",          {"m"},     file,     (data[0] & 8) != 0,
                      (data[0] & 16) != 0, crate_dir, &included};
    collect_rust_file(collector, parser, text, info, &follow);
    for (const RustModuleFile& module : follow) {
      require(stays_in_repository(module.file) && !module.file.empty());
      require(module.segments.size() >= 2 && module.segments.front() == "m");
    }
  } else {
    collect_typescript_file(collector, parser, language == 1 ? Grammar::TypeScript : Grammar::Tsx,
                            text, "web-ui", std::vector<std::string>{"src"}, file);
  }
  SymbolTables tables = std::move(collector).finish();

  int located = 0;
  for (const auto& [id, locations] : tables.symbols) {
    require(!locations.empty());
    require(is_valid_utf8(id));
    std::string joined;
    bool first = true;
    for (const std::string& segment : split_symbol_path(id)) {
      if (!first) joined += "::";
      joined += segment;
      first = false;
    }
    require(joined == id);
    require(std::holds_alternative<SymbolResolved>(
        resolve_symbol(tables, SymbolNamespace::Symbol, id)));
    for (const TableLocation& location : locations) {
      require(location.file == file && location.span);
      check_span(*location.span, lines);
      if (located++ < 16) check_spans(text, extension, location.span->start_line, lines);
    }
  }
  for (const auto& [id, locations] : tables.modules) {
    require(!locations.empty());
    for (const TableLocation& location : locations) {
      require(location.file == file || (location.file == crate_dir && !location.span));
      if (location.span) check_span(*location.span, lines);
    }
  }
  auto last_line = [](std::string_view part) {
    uint64_t count = 0;
    for (char c : part) count += c == '\n';
    return std::max<uint64_t>(count + (part.empty() || part.back() != '\n'), 1);
  };
  for (const LocationTable* table : {&tables.included_symbols, &tables.included_modules}) {
    for (const auto& [id, locations] : *table) {
      require(!locations.empty());
      require(table == &tables.included_modules ? tables.modules.contains(id)
                                                : tables.symbols.contains(id));
      for (const TableLocation& location : locations) {
        if (!location.span) {
          require(location.file == crate_dir);
          continue;
        }
        bool known = false;
        for (size_t i = 0; i < kIncludable.size(); ++i) {
          if (location.file != kIncludable[i]) continue;
          require(includable[i].has_value());
          require(location.span->start_line == 1 &&
                  location.span->end_line == last_line(*includable[i]));
          known = true;
        }
        require(known);
      }
    }
  }
  for (const auto& [id, reason] : tables.unsupported) {
    require(is_valid_utf8(id));
    require(!std::holds_alternative<SymbolNotFound>(
        resolve_symbol(tables, SymbolNamespace::Symbol, id)));
  }
  for (const auto& [id, reason] : tables.scope_reasons) require(tables.scopes.contains(id));
  // A line that need not hold a declaration.
  check_spans(text, extension, 1 + data[0] / 3 % lines, lines);
  return 0;
}
