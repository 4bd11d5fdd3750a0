#pragma once
// Small pieces of markup the pages share.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/queries/traceability.h"
#include "core/support/json_text_writer.h"
#include "core/support/json_value.h"
#include "core/support/violation.h"

namespace brackwell::report {

// "<span class="tag {tone}">text</span>"; tone "", "good", "warn" or "bad".
std::string tag(std::string_view text, std::string_view tone = "");
void append_tag(std::string& out, std::string_view text, std::string_view tone = "");
// A JSON value as nested lists: objects as term and description, arrays as
// items, scalars as text; every text escaped. Appended to `out`, as a
// record's declarations run long.
void append_json_html(const Json& value, std::string& out);
// The same markup from canonical JSON text (members in key order, each key
// once, as the record writers give it) without building its tree: false,
// with `out` as it was, when the text does not parse.
bool append_json_text_html(std::string_view json, std::string& out);
// The same markup straight from the values `write` gives the writer it is
// handed, with no text between: false, with `out` as it was, when the
// writer refuses one (a text that is not UTF-8).
bool append_written_json_html(const std::function<void(JsonTextWriter&)>& write,
                              std::string& out);
// A table of findings (code, severity, path, message), or `none` when empty.
std::string violations_table(const std::vector<Violation>& violations, std::string_view none);
// "<th>" cells of the texts.
std::string header_row(const std::vector<std::string_view>& cells);
// A trace's cells: its declaration, obligation, relation and target, then
// its state tagged `tone` with the judgement's detail.
void append_trace_cells(std::string& out, const TracedRelation& relation, std::string_view tone);
// A sortable table's start, up to its body: the head row of the texts.
std::string table_head(const std::vector<std::string_view>& cells);

}  // namespace brackwell::report
