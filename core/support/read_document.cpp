/*
 * Turns a JSON answer into an object that carries a schema version, or fails with a schema error
 * when the answer cannot take one. One path checks and stamps a whole tree, then renders it; the
 * other writes the wrapper as text and renders the items one at a time. Both must give the same
 * bytes, so a change to the layout of one has to be made in the other.
 */
#include "core/support/read_document.h"

#include <fmt/format.h>

namespace brackwell {

Result<Json> stamp_read_document(Json answer, std::optional<std::string_view> exempt_member) {
  Json document;
  if (answer.is_null()) {
    return fail(CommandError::schema(
        "internal: a read document cannot be a bare null; the caller names the member an absent "
        "answer sits under (spec 074 §3.3)"));
  }
  if (answer.is_boolean() || answer.is_number() || answer.is_string()) {
    const char* what = answer.is_boolean() ? "boolean" : answer.is_number() ? "number" : "string";
    return fail(CommandError::schema(fmt::format(
        "internal: a read document must be an object, got a bare {} (spec 074 §3.3)", what)));
  }
  if (answer.is_array()) {
    document = Json::object();
    document["items"] = std::move(answer);
  } else {
    document = std::move(answer);
  }
  // An exempt document is checked but not stamped. An array answer holds only `items` by now, so
  // any other exempt name fails.
  if (exempt_member) {
    if (!document.contains(std::string(*exempt_member))) {
      return fail(CommandError::schema(fmt::format(
          "internal: a read document exempted from stamping must carry its own version member "
          "`{}` (spec 074 §3.2)",
          *exempt_member)));
    }
  } else {
    if (document.contains("schemaVersion")) {
      return fail(CommandError::schema(
          "internal: a read document to be stamped already carries `schemaVersion`; stamping "
          "would overwrite it (spec 074 §3.2)"));
    }
    document["schemaVersion"] = kReadSchemaVersion;
  }
  return document;
}

Result<std::string> read_document_envelope(Json answer,
                                           std::optional<std::string_view> exempt_member) {
  auto document = stamp_read_document(std::move(answer), exempt_member);
  if (!document) return fail(std::move(document.error()));
  return render_pretty_json(*document);
}

Result<std::string> read_document_of_items(size_t count, const std::function<Json(size_t)>& item) {
  std::string out = "{\n  \"items\": ";
  if (count == 0) {
    out += "[]";
  } else {
    out += "[\n";
    for (size_t i = 0; i < count; ++i) {
      auto text = render_pretty_json(item(i));
      // A failing item discards the text built so far; no partial document is returned.
      if (!text) return fail(std::move(text.error()));
      // The separator goes before each item but the first, so none trails the last.
      if (i > 0) out += ",\n";
      out += "    ";
      append_indented(out, *text, "    ");
    }
    out += "\n  ]";
  }
  // The doubled braces are fmt's escape for a single closing brace.
  out += fmt::format(",\n  \"schemaVersion\": \"{}\"\n}}\n", kReadSchemaVersion);
  return out;
}

}  // namespace brackwell
