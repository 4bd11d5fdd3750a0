/*
 * Fixes which paths are accepted, and in which words the others are refused. check_portable_path
 * gives nothing for a good path or a phrase for a bad one, and parse_repo_path puts the quoted
 * path before that phrase. plain_repo_path has fewer rules but rewrites what it accepts, and
 * sanitize_file_stem refuses nothing, turning any name into a usable stem. Each test is a table of
 * inputs and exact results.
 */
#include <gtest/gtest.h>

#include "core/support/portable_path.h"

namespace brackwell {
namespace {

// The phrases have no subject, because callers put the quoted path in front of them.
constexpr std::string_view kAbsolute = "is an absolute path";
constexpr std::string_view kColon =
    "contains a ':', a drive, drive-relative or stream form on Windows";
constexpr std::string_view kBackslash = "contains a '\\', which is a separator on Windows";
constexpr std::string_view kNul = "contains a NUL byte";
constexpr std::string_view kDotDot = "has a '..' segment";
constexpr std::string_view kReserved = "has a segment that is a reserved Windows device name";
constexpr std::string_view kTrailing =
    "has a segment ending in '.' or a space, which Windows strips";

TEST(PortablePath, RulesInOrder) {
  struct Case {
    std::string path;
    std::optional<std::string_view> phrase;
  };
  // Where a path breaks two rules, the row shows which is reported. Rules on the whole path go
  // first: "../a:b" is refused for its colon, not its "..". Segments are then taken from the left,
  // so "x./.." fails on "x." before ".." is reached. Within a segment the device name beats the
  // trailing space, as in "aux ". The name is judged up to its first dot, and superscript digits
  // count as digits. The NUL row passes a length, as the literal alone would end at "a".
  const Case cases[] = {
      {"", {}},
      {".", {}},
      {"./a", {}},
      {"a//b", {}},
      {"a/", {}},
      {"/a", kAbsolute},
      {"\\a", kAbsolute},
      {"C:/x", kColon},
      {"C:x", kColon},
      {"a:b", kColon},
      {"notes.txt:extra", kColon},
      {"../a:b", kColon},
      {"a\\b", kBackslash},
      {std::string("a\0b", 3), kNul},
      {"a/../b", kDotDot},
      {"..", kDotDot},
      {"..a", {}},
      {"a..b", {}},
      {"...x", {}},
      {"x./..", kTrailing},
      {"docs/CON", kReserved},
      {"docs/con.md", kReserved},
      {"docs/Nul .txt", kReserved},
      {"LPT1", kReserved},
      {"com9.log", kReserved},
      {"com\u00b9", kReserved},
      {"lpt\u00b3", kReserved},
      {"Con .log", kReserved},
      {"aux ", kReserved},
      {"com0", {}},
      {"lpt10", {}},
      {"com", {}},
      {"conin$", {}},
      {"prn2", {}},
      {" con", {}},
      {"clock$", {}},
      {"nul.tar.gz", kReserved},
      {"a.", kTrailing},
      {"a ", kTrailing},
      {"a. b", {}},
      {".hidden", {}},
      {"a\u3000", {}},
      {"a*?<>|\"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_portable_path(c.path), c.phrase) << "path: " << c.path;
  }
}

TEST(PortablePath, ParseRepoPathQuotesThePath) {
  EXPECT_EQ(parse_repo_path("docs/aux.md").error(),
            "'docs/aux.md' has a segment that is a reserved Windows device name");
  EXPECT_EQ(parse_repo_path("../x").error(), "'../x' has a '..' segment");
  // An accepted path comes back exactly as given, dot segments and doubled slashes included;
  // tidying is the work of plain_repo_path.
  EXPECT_EQ(parse_repo_path("./a//b/").value(), "./a//b/");
}

TEST(PlainRepoPath, DotSegmentsAndRepeatedSlashesGoAndBadPathsAreRefused) {
  constexpr std::string_view kEmpty = "is empty";
  constexpr std::string_view kRoot = "names the repository root, not a path in it";
  struct Case {
    std::string path;
    std::string plain;  // when accepted
    std::optional<std::string_view> refusal;
  };
  // A final slash survives as a single one, so "a//" gives "a/", while a closing "." leaves none.
  // Backslashes and colons pass here, although check_portable_path refuses them. Paths that reduce
  // to nothing, such as "./", are refused as the root.
  const Case cases[] = {
      {"a/b", "a/b", {}},
      {"./a//b/./c", "a/b/c", {}},
      {".//a/.", "a", {}},
      {"a//", "a/", {}},
      {"./a/./", "a/", {}},
      {"..a/b..", "..a/b..", {}},
      {"a\\..\\b", "a\\..\\b", {}},
      {"\\a", "\\a", {}},
      {"C:x", "C:x", {}},
      {"", "", kEmpty},
      {"/a", "", kAbsolute},
      {"//a", "", kAbsolute},
      {"..", "", kDotDot},
      {"a/../b", "", kDotDot},
      {"a/b/..", "", kDotDot},
      {"./../a", "", kDotDot},
      {".", "", kRoot},
      {"./", "", kRoot},
      {".//./", "", kRoot},
  };
  for (const Case& c : cases) {
    const PlainRepoPath plain = plain_repo_path(c.path);
    EXPECT_EQ(plain.refusal, c.refusal) << c.path;
    EXPECT_EQ(plain.path, c.plain) << c.path;
    if (!c.refusal) {
      // The plain form must be its own plain form, so applying the function twice is harmless.
      EXPECT_EQ(plain_repo_path(c.plain).path, c.plain) << c.path;
    }
  }
  // For an absolute path the argument parser adds advice after the phrase.
  EXPECT_EQ(parse_path_argument("/etc/passwd").error(),
            "'/etc/passwd' is an absolute path; name a path relative to the repository root");
  // Unlike plain_repo_path, this helper drops the final slash as well.
  EXPECT_EQ(drop_dot_segments("./a//b/"), "a/b");
}

TEST(SafeFileStem, MapsEveryUnsafeCharacterOnceAndGuardsTheFront) {
  // Names that begin with a dot, or whose part before the first dot is a device name, get a "_" in
  // front; "com10" and "nul-x" are no devices and stay. Bytes that are not valid UTF-8 count one
  // by one, so two of them give "__". That literal is split because a "b" right after \xfe would
  // be read as another hex digit. Different names can share a stem, as "a b" and "a_b" do, so a
  // stem does not identify its name.
  const std::pair<std::string, std::string> cases[] = {
      {"", "_"},
      {" ", "_"},
      {"@scope/pkg", "_scope_pkg"},
      {"caf\u00e9-\U0001F600", "caf_-_"},  // one '_' per character, whatever its bytes
      {"a\\b:c", "a_b_c"},
      {"a\xff\xfe"
       "b",
       "a__b"},
      {".hidden", "_.hidden"},
      {"...", "_..."},
      {".", "_."},
      {"nul", "_nul"},
      {"NUL", "_NUL"},
      {"Aux", "_Aux"},
      {"con.json", "_con.json"},
      {"lpt1", "_lpt1"},
      {"com10", "com10"},
      {"lpt0", "lpt0"},
      {"console", "console"},
      {"nul-x", "nul-x"},
      {"a b", "a_b"},
      {"a_b", "a_b"},
      {"web-core_2.x", "web-core_2.x"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(sanitize_file_stem(name), stem) << name;
}

}  // namespace
}  // namespace brackwell
