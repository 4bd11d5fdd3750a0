// The readers of stored attestations, authority snapshots and seals. Any bytes give a record or
// one error text; an accepted record is written as canonical bytes that read
// back as the same record and write again as the same bytes, and a seal as
// six lines that do the same; its keyId names a key only in the form of one,
// and neither keyId nor signedAt bears on whether its signature holds.
//
// The first byte picks the reader: 0 a corpus attestation, 1 a spec
// attestation, 2 an authority snapshot, anything else a seal.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/attest/attestation_records.h"
#include "core/attest/seal.h"
#include "core/attest/snapshot_records.h"
#include "core/support/hash.h"
#include "core/support/text.h"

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

// A keyId names a key exactly when, white space around it dropped, it is 64
// hex digits; the key is those digits read in either case.
void check_key_named(std::string_view key_id) {
  const std::optional<Ed25519PublicKey> named = key_named_by_key_id(key_id);
  const std::string_view digits = trim_white_space(key_id);
  const bool hex = is_valid_utf8(key_id) && digits.size() == 64 &&
                   std::all_of(digits.begin(), digits.end(),
                               [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (named.has_value() != hex) std::abort();
  if (!named) return;
  std::string lower(digits);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (encode_seal_hex(*named) != lower) std::abort();
}

// keyId and signedAt are not signed: put into a good seal, they never turn
// its signature bad, and only a keyId naming another key makes it INVALID.
void check_unsigned_members(const LedgerSeal& read) {
  static const SigningKey key = std::move(*SigningKey::from_seed(sha256_bytes("fuzz seal key")));
  static const std::string digest = sha256_hex("record\n");
  static const LedgerSeal good = *seal_digest(digest, key, "k", "t");
  LedgerSeal edited = good;
  edited.key_id = read.key_id;
  edited.signed_at = read.signed_at;
  auto checked = check_seal(digest, edited, key.public_key());
  if (!checked) std::abort();
  const std::optional<Ed25519PublicKey> named = key_named_by_key_id(read.key_id);
  const SealCheck expected =
      named && *named != key.public_key() ? SealCheck::KeyIdNamesAnotherKey : SealCheck::Valid;
  if (*checked != expected) std::abort();
}

void seal(std::string_view bytes) {
  round_trip<LedgerSeal>(bytes, deserialize_ledger_seal, render_seal_json);
  ReadResult<LedgerSeal> read = deserialize_ledger_seal(bytes);
  if (!read.ok()) return;
  auto text = render_seal_json(*read);
  if (text && std::count(text->begin(), text->end(), '\n') != 5) std::abort();
  check_key_named(read->key_id);
  check_unsigned_members(*read);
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
