#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "cli/grammar.h"
#include "cli/verb_paths.h"
#include "core/catalog/catalog.h"

namespace brackwell {
namespace {

// One line per argument: how the catalog and the tree each describe it.
std::string describe(std::string_view name, bool positional, std::string_view value_name,
                     bool required, bool repeatable) {
  return fmt::format("{}{} value={} required={} repeatable={}", positional ? "<>" : "--", name,
                     value_name, required, repeatable);
}

// The catalog's command-line facet of every operation describes the options
// and positionals of the real command its words name (less the global --repo).
TEST(CatalogTree, FlagsMatchTheCommandTree) {
  Command root = build_cli_command();
  auto catalog = build_capability_catalog();
  ASSERT_TRUE(catalog);
  for (const auto& op : catalog->operations) {
    if (!op.cli) continue;
    std::string path = fmt::format("{}", fmt::join(op.cli->argv, " "));
    const Command* command = find_command(root, path);
    ASSERT_NE(command, nullptr) << op.name << ": no command '" << path << "'";
    std::set<std::string> from_catalog, from_tree;
    for (const auto& flag : op.cli->flags) {
      if (flag.name == "--repo") continue;
      std::string_view name = flag.name;
      if (!flag.positional) name.remove_prefix(2);
      from_catalog.insert(describe(name, flag.positional, flag.value_name.value_or(""),
                                   flag.required, flag.repeatable));
    }
    for (const auto& arg : command->args) {
      if (arg.long_name == "help" || arg.long_name == "repo") continue;
      from_tree.insert(describe(arg.is_positional() ? arg.id : arg.long_name, arg.is_positional(),
                                arg.value_name, arg.required, arg.repeatable));
    }
    EXPECT_EQ(from_catalog, from_tree) << op.name;
  }
}

}  // namespace
}  // namespace brackwell
