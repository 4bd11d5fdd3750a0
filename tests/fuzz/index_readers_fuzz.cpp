// The readers of the committed codebase index and the comment-header scan.
// Any bytes give a record or one error text; a record written back and read
// again is the same record, and its text a fixed point. A header names only a
// spec of the given set, and its value is a trimmed piece of one line.
//
// The first byte picks the reader: 0 a by-spec shard, 1 a by-package shard,
// 2 inputs.json, 3 the schema probe, anything else a source file whose first
// line lists the known spec ids.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/index/comment_headers.h"
#include "core/records/index_records.h"
#include "core/support/text.h"

namespace {

using namespace brackwell;

template <class T, class Read, class Write>
void round_trip(std::string_view bytes, Read read, Write write) {
  ReadResult<T> first = read(bytes);
  if (!first.ok()) {
    if (first.error().empty()) std::abort();
    return;
  }
  const std::string text = write(*first).dump(2) + "\n";
  ReadResult<T> again = read(text);
  if (!again.ok() || !(*again == *first)) std::abort();
  if (write(*again).dump(2) + "\n" != text) std::abort();
}

void headers(std::string_view text) {
  const size_t end = text.find('\n');
  SpecIdSet ids;
  for (std::string_view rest = text.substr(0, end); !rest.empty();) {
    std::string_view id = next_white_space_word(rest);
    if (!id.empty()) ids.insert(std::string(id));
  }
  const std::string_view body = end == std::string_view::npos ? "" : text.substr(end + 1);
  if (auto id = scan_comment_header(body, ids); id && !ids.contains(*id)) std::abort();
  for (std::string_view rest = body; !rest.empty();) {
    const size_t eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? "" : rest.substr(eol + 1);
    auto value = parse_spec_header_line(line);
    if (!value) continue;
    if (value->data() < line.data() || value->data() + value->size() > line.data() + line.size())
      std::abort();
    if (trim_white_space(*value) != *value) std::abort();
    if (auto id = resolve_header_spec(*value, ids); id && !ids.contains(*id)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0]) {
    case 0:
      round_trip<IndexSpecShard>(bytes, read_index_spec_shard, serialize_index_spec_shard);
      break;
    case 1:
      round_trip<IndexPackageShard>(bytes, read_index_package_shard, serialize_index_package_shard);
      break;
    case 2:
      round_trip<IndexInputs>(bytes, read_index_inputs, serialize_index_inputs);
      break;
    case 3: {
      ReadResult<SchemaProbe> probe = read_schema_probe(bytes);
      if (!probe.ok() && probe.error().empty()) std::abort();
      break;
    }
    default:
      headers(bytes);
  }
  return 0;
}
