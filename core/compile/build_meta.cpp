/*
 * Turns a clock reading into a UTC timestamp string, and that string with the compiler's id and
 * version into a small JSON object, all in memory.
 */
#include "core/compile/build_meta.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace brackwell {

std::string format_built_at(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto nanos = time_point_cast<nanoseconds>(time);
  // Floor rather than truncation keeps the time of day non-negative before 1970: one second before
  // the epoch gives 1969-12-31 and 23:59:59.
  const auto day = floor<days>(nanos);
  const year_month_day date{day};
  const int year = static_cast<int>(date.year());
  if (year < 0 || year > 9999) return "unknown";
  const hh_mm_ss clock{nanos - day};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count(),
                  clock.seconds().count());
  if (auto sub = clock.subseconds().count(); sub != 0) {
    // Padding to nine digits keeps the leading zeros: 5 ms is 5000000 ns, so "005000000", trimmed
    // to "005". A non-zero digit is certain here, so the trim never empties the string.
    std::string digits = fmt::format("{:09}", sub);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  out += 'Z';
  return out;
}

Result<std::string> render_build_meta(std::string_view built_at, std::string_view compiler_id,
                                      std::string_view compiler_version) {
  const std::pair<std::string_view, std::string_view> members[] = {
      {"schemaVersion", kBuildMetaSchemaVersion},
      {"builtAt", built_at},
      {"compilerId", compiler_id},
      {"compilerVersion", compiler_version},
  };
  std::string out = "{\n";
  try {
    for (size_t i = 0; i < std::size(members); ++i) {
      out += "  ";
      out += nlohmann::json(std::string(members[i].first)).dump();
      out += ": ";
      // dump() quotes and escapes the text, and throws when it is not valid UTF-8; the catch below
      // makes that an error result.
      out += nlohmann::json(std::string(members[i].second)).dump();
      out += i + 1 < std::size(members) ? ",\n" : "\n";
    }
  } catch (const nlohmann::json::exception& error) {
    return fail(CommandError::internal(error.what()));
  }
  out += "}\n";
  return out;
}

}  // namespace brackwell
