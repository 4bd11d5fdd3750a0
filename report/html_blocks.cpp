#include "report/html_blocks.h"

#include <fmt/format.h>

#include "core/records/enums.h"
#include "report/html_text.h"

namespace brackwell::report {

std::string tag(std::string_view text, std::string_view tone) {
  return fmt::format("<span class=\"tag{}{}\">{}</span>", tone.empty() ? "" : " ", tone,
                     html_text(text));
}

void append_json_html(const Json& value, std::string& out) {
  if (value.is_object()) {
    if (value.empty()) {
      out += "<span class=\"muted\">(empty)</span>";
      return;
    }
    out += "<dl class=\"facts\">";
    for (const auto& [key, member] : value.items()) {
      out += "<dt>";
      append_html_text(out, key);
      out += "</dt><dd>";
      append_json_html(member, out);
      out += "</dd>";
    }
    out += "</dl>";
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "<span class=\"muted\">(none)</span>";
      return;
    }
    out += "<ul>";
    for (const Json& item : value) {
      out += "<li>";
      append_json_html(item, out);
      out += "</li>";
    }
    out += "</ul>";
  } else if (value.is_string()) {
    append_html_text(out, value.get_ref<const std::string&>());
  } else if (value.is_null()) {
    out += "<span class=\"muted\">null</span>";
  } else {
    out += "<span class=\"mono\">" + html_text(value.dump()) + "</span>";
  }
}

std::string violations_table(const std::vector<Violation>& violations, std::string_view none) {
  if (violations.empty()) return "<p class=\"muted\">" + html_text(none) + "</p>";
  std::string out = "<table class=\"sortable\"><thead><tr>" +
                    header_row({"Code", "Severity", "Path", "Message", "Owners"}) +
                    "</tr></thead><tbody>";
  for (const Violation& v : violations) {
    std::string_view severity = name_of(v.severity);
    std::string owners;
    for (const std::string& owner : v.owners) owners += (owners.empty() ? "" : ", ") + owner;
    out += fmt::format(
        "<tr><td class=\"mono\">{}</td><td>{}</td><td class=\"mono\">{}</td><td>{}</td><td>{}</td>"
        "</tr>",
        html_text(v.code), tag(severity, severity == "error" ? "bad" : "warn"),
        html_text(v.path.value_or("")), html_text(v.message), html_text(owners));
  }
  return out + "</tbody></table>";
}

std::string header_row(const std::vector<std::string_view>& cells) {
  std::string out;
  for (std::string_view cell : cells) out += "<th scope=\"col\">" + html_text(cell) + "</th>";
  return out;
}

}  // namespace brackwell::report
