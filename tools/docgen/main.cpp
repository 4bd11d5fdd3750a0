// The build's documentation tool: writes the man pages and shell completions
// of a program from the command tree its --help is rendered from, so that
// the two cannot disagree.
//
//   brackwell-docgen OUTDIR DATE
//
// writes OUTDIR/man1/<page>.1 for every command path, OUTDIR/bash/<program>
// and OUTDIR/zsh/_<program>.
//
//   brackwell-docgen --rules FILE
//
// writes the finding codes' page (docs/rules.md) from the table the SARIF
// report's rules come from; a unit test keeps the committed page equal to it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "report/sarif_rules.h"
#include "tools/docgen/command_paths.h"
#include "tools/docgen/completions.h"
#include "tools/docgen/man_page.h"
#include "tools/docgen/programs.h"

namespace {

bool write_text(const std::filesystem::path& file, const std::string& text) {
  if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "brackwell-docgen: cannot write %s\n", file.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--rules")
    return write_text(argv[2], brackwell::report::render_rules_markdown()) ? 0 : 1;
  if (argc != 3) {
    std::fprintf(stderr, "usage: brackwell-docgen OUTDIR DATE | --rules FILE\n");
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  const std::string date = argv[2];
  for (const brackwell::Command& root : brackwell::docgen::documented_programs()) {
    for (const brackwell::CommandPath& path : brackwell::docgen::all_command_paths(root)) {
      const std::string page = brackwell::docgen::page_name(path);
      if (!write_text(out_dir / "man1" / (page + ".1"),
                      brackwell::docgen::render_man_page(path, root.version, date)))
        return 1;
    }
    if (!write_text(out_dir / "bash" / root.name,
                    brackwell::docgen::render_bash_completion(root)) ||
        !write_text(out_dir / "zsh" / ("_" + root.name),
                    brackwell::docgen::render_zsh_completion(root)))
      return 1;
  }
  return 0;
}
