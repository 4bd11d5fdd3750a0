// The typed reader over JSON text and over loaded YAML, on the example
// records: each read gives a complete record or one error text, and a JSON
// document read as a record is also well-formed JSON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/json_reader.h"
#include "core/support/yaml_loader.h"
#include "tests/support/example_records.h"

namespace {

using namespace brackwell;

template <class T, class R>
void json_read(std::string_view text, R reader) {
  ReadResult<T> result = read_json_text<T>(text, reader);
  if (!result.ok()) {
    if (result.error().find(" at line ") == std::string::npos) std::abort();
    return;
  }
  JsonParser walk(text);
  if (!walk.skip_value() || !walk.finish()) std::abort();
}

template <class T, class R>
void yaml_read(const Value& value, R reader) {
  ReadResult<T> result = read_yaml_value<T>(value, reader);
  if (!result.ok() && result.error().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the source, the rest is the document.
  const bool yaml = data[0] & 1;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!yaml) {
    json_read<Violation>(text, example::read_violation);
    json_read<std::vector<example::TraceDeclaration>>(text,
                                                      list_of(example::read_trace_declaration));
    json_read<example::ContentSelector>(text, example::read_content_selector);
    json_read<example::UnitRef>(text, example::read_unit_ref);
    return 0;
  }
  Value value;
  if (!load_yaml(text, value)) return 0;
  yaml_read<std::vector<example::TraceDeclaration>>(value,
                                                    list_of(example::read_trace_declaration));
  yaml_read<example::TraceDeclaration>(value, example::read_trace_declaration);
  yaml_read<std::vector<example::UnitRef>>(value, list_of(example::read_unit_ref));
  yaml_read<Violation>(value, example::read_violation);
  return 0;
}
