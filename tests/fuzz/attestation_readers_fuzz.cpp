// The readers of stored attestations, authority snapshots and seals. Any bytes give a record or
// one error text; an accepted record is written as canonical bytes that read
// back as the same record and write again as the same bytes, and a seal as
// six lines that do the same.
//
// The first byte picks the reader: 0 a corpus attestation, 1 a spec
// attestation, 2 an authority snapshot, anything else a seal.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/attest/attestation_records.h"
#include "core/attest/seal.h"
#include "core/attest/snapshot_records.h"

namespace {

using namespace brackwell;

template <class T, class Read, class Write>
void round_trip(std::string_view bytes, Read read, Write write) {
  ReadResult<T> first = read(bytes);
  if (!first.ok()) {
    if (first.error().find(" at line ") == std::string::npos) std::abort();
    return;
  }
  auto text = write(*first);
  if (!text) return;  // a text that is not UTF-8 cannot be written
  ReadResult<T> again = read(*text);
  if (!again.ok() || !(*again == *first)) std::abort();
  auto rewritten = write(*again);
  if (!rewritten || *rewritten != *text) std::abort();
}

void seal(std::string_view bytes) {
  round_trip<LedgerSeal>(bytes, deserialize_ledger_seal, render_seal_json);
  ReadResult<LedgerSeal> read = deserialize_ledger_seal(bytes);
  if (!read.ok()) return;
  auto text = render_seal_json(*read);
  if (text && std::count(text->begin(), text->end(), '\n') != 5) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0]) {
    case 0:
      round_trip<CorpusAttestation>(bytes, deserialize_corpus_attestation,
                                    canonical_corpus_attestation_bytes);
      break;
    case 1:
      round_trip<SpecAttestation>(bytes, deserialize_spec_attestation,
                                  canonical_spec_attestation_bytes);
      break;
    case 2:
      round_trip<AuthoritySnapshot>(bytes, deserialize_authority_snapshot,
                                    snapshot_canonical_bytes);
      break;
    default:
      seal(bytes);
  }
  return 0;
}
