// The typed reader over JSON text and over loaded YAML, on the example
// records: each read gives a complete record or one error text, a JSON
// document read as a record is also well-formed JSON, and YAML read from its
// flat document gives what it gives loaded as a value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/json_reader.h"
#include "core/support/yaml_loader.h"
#include "tests/support/example_records.h"
#include "tests/support/loaded_values.h"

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
void yaml_read(const Value& value, const YamlDocument& document, R reader) {
  ReadResult<T> result = read_yaml_value<T>(value, reader);
  ReadResult<T> flat = read_yaml_document<T>(document, reader);
  if (result.ok() != flat.ok()) std::abort();
  if (!result.ok()) {
    if (result.error().empty() || result.error() != flat.error()) std::abort();
  } else if constexpr (testing::kComparable<T>) {
    if (!(*result == *flat)) std::abort();
  }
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
  YamlDocument document;
  if (!load_yaml_document(text, document)) std::abort();
  yaml_read<std::vector<example::TraceDeclaration>>(value, document,
                                                    list_of(example::read_trace_declaration));
  yaml_read<example::TraceDeclaration>(value, document, example::read_trace_declaration);
  yaml_read<std::vector<example::UnitRef>>(value, document, list_of(example::read_unit_ref));
  yaml_read<Violation>(value, document, example::read_violation);
  return 0;
}
