/*
 * Runs `attest` and `verify-attestation` from the command line and checks exit status, output and
 * the files they leave. A test seals a record of the corpus, of one spec or of a snapshot, then
 * alters the record, its seal, a source or a spec and verifies again. Two checks are told apart
 * throughout: the recompute sets the record against the repository as it is now, the signature
 * sets the seal against the stored bytes. Steps within a test depend on their order, since later
 * ones reuse the record and seal that earlier ones left on disk.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/hash.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// RFC 8032's first test key, and the public key of its second.
constexpr std::string_view kSeed =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
// The public half of kSeed. A seal made without --key-id also carries it as its keyId, so it
// appears in the expected output of both commands.
constexpr std::string_view kPublic =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// A well-formed key that did not make the seals, so a run with it ends in an INVALID verdict and
// not in a complaint about the key file.
constexpr std::string_view kOtherPublic =
    "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

// Starts every test from two specs that own one source file each, 042-alpha src/a.rs and 043-beta
// src/b.rs. An edit to one of them can therefore be traced to the fields it should disturb.
// GoogleTest builds a new fixture object per test, so nothing stored by one test reaches the next.
class AttestE2e : public RepoTest {
 protected:
  void SetUp() override {
    write({{"src/a.rs", "pub fn a() {}\n"},
           {"src/b.rs", "pub fn b() {}\n"},
           {"specs/042-alpha/spec.md", index_spec("042-alpha", "establishes:\n  - src/a.rs\n")},
           {"specs/043-beta/spec.md", index_spec("043-beta", "establishes:\n  - src/b.rs\n")}});
    // The seed file ends in a newline and the public key files do not; the passing runs below need
    // both forms to be accepted.
    keys.write("seed", std::string(kSeed) + "\n");
    keys.write("public", std::string(kPublic));
    keys.write("other", std::string(kOtherPublic));
  }
  // Only builds a path. The file need not exist, which the run without --sign makes use of.
  std::string key(const std::string& name) const { return (keys.path() / name).string(); }
  // The full path, for comparing with messages that print it; stored and store take the same name.
  std::string att(const std::string& name) const {
    return (repo.path() / ".derived/attestation" / name).string();
  }
  std::string stored(const std::string& name) const {
    return repo.read(".derived/attestation/" + name);
  }
  // Replaces the record without sealing it again, so a seal already beside it still belongs to the
  // earlier bytes.
  void store(const std::string& name, const std::string& bytes) const {
    repo.write(".derived/attestation/" + name, bytes);
  }
  // Kept apart from the repository, so the keys are not among the files being attested. The
  // snapshot test later links to this directory from inside the repository.
  TempDir keys;
};

// The whole standard output of a matching recompute; when the signature is checked too and holds,
// its line follows this one.
constexpr std::string_view kMatch = "recompute: MATCH (the corpus reproduces this attestation)\n";

TEST_F(AttestE2e, SealedCorpusAttestationVerifiesWithItsKeyOnly) {
  CliOutput sealed = run({"attest", "--sign", "--key", key("seed")});
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  // Taken over the file exactly as stored, so the printed attestationHash is the plain SHA-256 of
  // the record file.
  const std::string hash = sha256_hex(stored("attestation.json"));
  EXPECT_EQ(sealed.out, "attested spec-corpus -> " + att("attestation.json") +
                            "\n  attestationHash: " + hash + "\nsealed -> " +
                            att("attestation.sig") + " (alg ed25519, keyId " +
                            std::string(kPublic) + ")\n");
  const std::string seal = stored("attestation.sig");
  // Fixes the layout around the signature: two-space indent, alg before keyId, and a closing
  // newline.
  EXPECT_TRUE(seal.starts_with("{\n  \"alg\": \"ed25519\",\n  \"keyId\": \"")) << seal;
  EXPECT_TRUE(seal.ends_with("\"\n}\n")) << seal;

  CliOutput both =
      run({"verify-attestation", "--recompute", "--signature", "--public-key", key("public")});
  EXPECT_EQ(both.out, std::string(kMatch) + "signature: VALID (sealed by key " +
                          std::string(kPublic) + ")\n");
  EXPECT_EQ(both.err, "");
  EXPECT_EQ(both.status, 0);

  // The checks are reported separately: the recompute still prints its match on standard output,
  // the failed signature goes to standard error, and one failure is enough for status 1.
  CliOutput other =
      run({"verify-attestation", "--recompute", "--signature", "--public-key", key("other")});
  EXPECT_EQ(other.out, kMatch);
  EXPECT_EQ(other.err,
            "signature: INVALID (the seal does not verify against the supplied public key)\n");
  EXPECT_EQ(other.status, 1);

  CliOutput json = run({"verify-attestation", "--json", "--recompute", "--signature",
                        "--public-key", key("public")});
  const auto verdict = nlohmann::json::parse(json.out);
  EXPECT_EQ(verdict["exitCode"], 0);
  EXPECT_EQ(verdict["outcome"], "ok");
  // A json object dumps compactly with its keys sorted, so comparing the text also proves that the
  // report has no further fields.
  EXPECT_EQ(verdict["report"].dump(), R"({"outcome":"match","signature":{"keyId":")" +
                                          std::string(kPublic) + R"(","publicKey":")" +
                                          std::string(kPublic) + R"(","valid":true}})");

  CliOutput named = run({"attest", "--sign", "--key", key("seed"), "--key-id", "ops", "--json"});
  const auto report = nlohmann::json::parse(named.out)["report"];
  // Sealing again under a label leaves the hash as it was, so neither the label nor anything else
  // that differs between the two runs is part of the record.
  EXPECT_EQ(report["attestationHash"], hash);
  EXPECT_EQ(report["attestation"]["registryHash"].get<std::string>().size(), 64u);
  // The two members are attestation and attestationHash, both read above; the JSON report has no
  // entry for the seal.
  EXPECT_EQ(report.size(), 2u);
  EXPECT_EQ(run({"verify-attestation", "--signature", "--public-key", key("public")}).out,
            "signature: VALID (sealed by key " + std::string(kPublic) +
                "; keyId 'ops' is the sealer's unsigned label)\n");

  // The key options do nothing without --sign; the old seal stays beside the record.
  const std::string seal_before = stored("attestation.sig");
  // No file named absent was ever written, so this run could not succeed if it tried to read the
  // key.
  CliOutput unsigned_run = run({"attest", "--key", key("absent"), "--key-id", "x"});
  EXPECT_EQ(unsigned_run.status, 0) << unsigned_run.err;
  EXPECT_EQ(unsigned_run.out.find("sealed"), std::string::npos);
  EXPECT_EQ(stored("attestation.sig"), seal_before);

  // A seal covers the stored bytes, white space included.
  store("attestation.json", stored("attestation.json") + "\n");
  EXPECT_EQ(run({"verify-attestation", "--signature", "--public-key", key("public")}).status, 1);
}

// Spoils the stored record, then the seal, then the corpus, and tells the failures apart by
// status: 1 for a check that ran and failed, 3 for wrong usage, 4 for a record or seal that cannot
// be read or decoded.
TEST_F(AttestE2e, StoredRecordsThatDoNotReproduce) {
  // Has to come before the first `attest`, while there is no record to read.
  CliOutput missing = run({"verify-attestation", "--recompute"});
  EXPECT_EQ(missing.err, "brackwell: io error: read attestation " + att("attestation.json") +
                             " (run `brackwell attest` first?): No such file or directory\n");
  EXPECT_EQ(missing.status, 4);

  ASSERT_EQ(run({"attest", "--sign", "--key", key("seed")}).status, 0);
  const std::string canonical = stored("attestation.json");

  // Parsing and dumping with a four-space indent keeps every value and changes white space alone,
  // so the one divergence reported is about the bytes and no field is named.
  store("attestation.json", nlohmann::json::parse(canonical).dump(4) + "\n");
  CliOutput indented = run({"verify-attestation", "--recompute"});
  EXPECT_EQ(indented.err,
            "recompute: CONTENT MISMATCH (1 field(s) diverged):\n"
            "  - bytes are not the canonical serialization\n");
  EXPECT_EQ(indented.status, 1);

  std::string older = canonical;
  // The bytes now differ from a recompute as well, yet the version is what gets reported: a record
  // of another version is not compared field by field.
  older.replace(older.find("0.30.0"), 6, "0.29.0");
  store("attestation.json", older);
  CliOutput version = run({"verify-attestation", "--recompute"});
  EXPECT_EQ(version.err,
            "recompute: VERSION MISMATCH (attested under 0.29.0, this tool is 0.30.0); recompute "
            "under 0.29.0 to verify\n");
  EXPECT_EQ(version.status, 1);

  // The recompute reports before the missing key is refused.
  store("attestation.json", canonical);
  CliOutput no_key = run({"verify-attestation", "--recompute", "--signature"});
  EXPECT_EQ(no_key.out, kMatch);
  EXPECT_EQ(no_key.err,
            "brackwell: usage error: verify-attestation --signature requires --public-key <path> "
            "(a 32-byte ed25519 public key)\n");
  // The usage error decides the status, although the recompute had already matched.
  EXPECT_EQ(no_key.status, 3);

  const std::string seal = stored("attestation.sig");
  // The search text is 8 characters long, so sig is the index of the first hex digit of the
  // signature.
  const size_t sig = seal.find("\"sig\": \"") + 8;
  // A 64-byte signature is 128 hex digits. Dropping one leaves 127, an odd length that cannot be
  // decoded; dropping two leaves 126, which decodes to 63 bytes and fails the size check instead.
  for (const auto& [drop, message] :
       {std::pair<size_t, std::string>{1, "seal: hex string has an odd length"},
        std::pair<size_t, std::string>{2, "ed25519 signature must be 64 bytes"}}) {
    // Cuts a fresh copy of the intact seal on each pass, so the two cuts do not add up.
    store("attestation.sig", std::string(seal).erase(sig, drop));
    CliOutput broken = run({"verify-attestation", "--signature", "--public-key", key("public")});
    EXPECT_EQ(broken.err, "brackwell: schema error: " + message + "\n");
    EXPECT_EQ(broken.status, 4);
  }

  // Only the text below the front matter grows, and both hashes must still notice. Nothing is
  // compiled in between, so the recompute has to work from the spec files themselves.
  repo.write("specs/043-beta/spec.md",
             index_spec("043-beta", "establishes:\n  - src/b.rs\n") + "More.\n");
  CliOutput edited = run({"verify-attestation", "--recompute"});
  EXPECT_EQ(edited.err,
            "recompute: CONTENT MISMATCH (2 field(s) diverged):\n"
            "  - inputsManifestHash (corpus inputs changed)\n"
            "  - registryHash (compiled registry changed)\n");
  EXPECT_EQ(edited.status, 1);
}

// A spec may be asked for by its ordinal, but its record is filed under the full id, so `042` and
// `042-alpha` lead to the same file. Verifying must also make sure that the record found there is
// about that spec.
TEST_F(AttestE2e, SpecAttestationsByResolvedIdAndNeverOfAnotherSpec) {
  CliOutput attested = run({"attest", "--spec", "042"});
  ASSERT_EQ(attested.status, 0) << attested.err;
  EXPECT_TRUE(
      attested.out.starts_with("attested 042-alpha -> " + att("by-spec/042-alpha.json") + "\n"))
      << attested.out;
  EXPECT_EQ(run({"verify-attestation", "--recompute", "--spec", "042"}).out, kMatch);

  // The spec is left alone, so the hash of the unit it owns is the only field to diverge.
  repo.write("src/a.rs", "pub fn a() { edited() }\n");
  CliOutput unit = run({"verify-attestation", "--recompute", "--spec", "042-alpha"});
  EXPECT_EQ(unit.err,
            "recompute: CONTENT MISMATCH (1 field(s) diverged):\n"
            "  - units[File { path: \"src/a.rs\", planned: false }].contentHash\n");
  EXPECT_EQ(unit.status, 1);

  // 043's sealed record copied over 042's files reproduces and verifies as
  // itself, so it is refused before either check.
  ASSERT_EQ(run({"attest", "--spec", "043-beta", "--sign", "--key", key("seed")}).status, 0);
  store("by-spec/042-alpha.json", stored("by-spec/043-beta.json"));
  store("by-spec/042-alpha.sig", stored("by-spec/043-beta.sig"));
  CliOutput swapped = run({"verify-attestation", "--recompute", "--signature", "--spec", "042",
                           "--public-key", key("public")});
  EXPECT_EQ(swapped.out, "");
  EXPECT_EQ(swapped.err, "brackwell: not found: an attestation of spec '042-alpha' at " +
                             att("by-spec/042-alpha.json") +
                             ": the record there attests spec '043-beta' instead\n");
  EXPECT_EQ(swapped.status, 1);
  // The same record passes under its own name, which shows that the swapped copy was refused for
  // its place and not for its contents.
  EXPECT_EQ(run({"verify-attestation", "--recompute", "--signature", "--spec", "043",
                 "--public-key", key("public")})
                .status,
            0);

  // The repository has no spec 042-zeta. Its record file alone makes the ordinal ambiguous, so
  // verify-attestation resolves ordinals from the names in by-spec; the .bak file is not counted.
  store("by-spec/042-zeta.json", "{}");
  store("by-spec/042-alpha.json.bak", "{}");
  CliOutput ambiguous = run({"verify-attestation", "--recompute", "--spec", "042"});
  EXPECT_EQ(ambiguous.err,
            "brackwell: not found: spec '042' is ambiguous: 2 specs share that ordinal "
            "(042-alpha, 042-zeta)\n");
  EXPECT_EQ(ambiguous.status, 1);

  // None of these is a single path segment: a parent reference, a separator of either kind, and an
  // empty value. They are usage errors with status 3, unlike an id that is merely not found.
  for (const std::string value : {"..", "a/b", "a\\b", ""}) {
    CliOutput refused = run({"verify-attestation", "--recompute", "--spec", value});
    EXPECT_EQ(refused.err, "brackwell: usage error: verify-attestation --spec '" + value +
                               "' is not a spec id: an id is one path segment, and pointing at "
                               "another file is what --attestation is for\n");
    EXPECT_EQ(refused.status, 3);
  }

  // An id that no spec has ends with status 1 and must leave no file behind.
  CliOutput unknown = run({"attest", "--spec", "999"});
  EXPECT_EQ(unknown.err, "brackwell: not found: spec '999'\n");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_FALSE(repo.exists(".derived/attestation/by-spec/999.json"));

  // The resolved id names the file, so it must stay one segment of by-spec.
  repo.write("specs/044-up/spec.md", index_spec("../../044-up", ""));
  CliOutput escaping = run({"attest", "--spec", "../../044-up"});
  EXPECT_EQ(escaping.err,
            "brackwell: refused: spec id '../../044-up' contains a '/', so it cannot name its "
            "attestation file; nothing was written\n");
  EXPECT_EQ(escaping.status, 2);
  // Where the record would have landed: the two `..` steps climb from by-spec through attestation
  // to .derived.
  EXPECT_FALSE(repo.exists(".derived/044-up.json"));
}

// The frame digest as its layout is published: the header, a zero byte,
// then per entry (keys given in byte order) the tag, the key's and the
// value's 64-bit big-endian lengths and bytes.
std::string frame_digest_by_hand(const std::vector<std::pair<std::string, std::string>>& texts) {
  // Fills the eight bytes from the last to the first, taking the low byte of n each time. A key of
  // 14 bytes such as brackwell.toml gives seven zero bytes and then 0x0e.
  auto length = [](size_t n) {
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i, n >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(n & 0xff);
    return out;
  };
  // The zero byte is added as a char because one written inside the literal would end the string
  // when it is converted.
  std::string stream = std::string("brackwell/frame/1") + '\0';
  // The entries are not sorted here, so callers must pass them in byte order. The lengths keep
  // neighbours apart: key `ab` with value `c` and key `a` with value `bc` give different streams.
  for (const auto& [key, value] : texts)
    stream += "t" + length(key.size()) + key + length(value.size()) + value;
  return sha256_hex(stream);
}

// Checks the snapshot's digests against ones built by hand from the same texts, so a change to the
// frame layout fails here even if writer and verifier change together.
TEST_F(AttestE2e, AuthoritySnapshotRecordsTheInputsAndVerifies) {
  const std::string toml = "[lint]\nunwitnessed_allowed = [\"src/*\"]\n";
  const std::string rules = "# Rules\n";
  write({{"brackwell.toml", toml}, {"standards/spec/rules.md", rules}});
  // Compile and index run after the configuration and rules are written; otherwise the index on
  // disk would not match the recompute expected below.
  ASSERT_EQ(run({"compile"}).status, 0);
  ASSERT_EQ(run({"index"}).status, 0);

  CliOutput attested = run({"attest", "--snapshot", "--sign", "--key", key("seed")});
  ASSERT_EQ(attested.status, 0) << attested.err;
  const std::string bytes = stored("snapshot.json");
  EXPECT_EQ(attested.out, "attested snapshot -> " + att("snapshot.json") + "\n  attestationHash: " +
                              sha256_hex(bytes) + "\nsealed -> " + att("snapshot.sig") +
                              " (alg ed25519, keyId " + std::string(kPublic) + ")\n");
  const auto snapshot = nlohmann::json::parse(bytes);
  EXPECT_EQ(snapshot["config"]["hash"], frame_digest_by_hand({{"brackwell.toml", toml}}));
  EXPECT_EQ(snapshot["governanceInputs"]["paths"].dump(),
            R"(["brackwell.toml","standards/spec/rules.md"])");
  EXPECT_EQ(snapshot["governanceInputs"]["hash"],
            frame_digest_by_hand({{"brackwell.toml", toml}, {"standards/spec/rules.md", rules}}));
  // The first spec is 042-alpha, and its territory is the one file it establishes, framed as path
  // and content.
  EXPECT_EQ(snapshot["specs"][0]["territoryDigest"],
            frame_digest_by_hand({{"src/a.rs", "pub fn a() {}\n"}}));
  EXPECT_EQ(snapshot["committed"]["registry"]["files"], 2);
  EXPECT_EQ(snapshot["committed"]["registry"]["matchesRecompute"], true);
  EXPECT_EQ(snapshot["committed"]["index"]["matchesRecompute"], true);
  EXPECT_EQ(snapshot["exclusions"]["unwitnessedAllowed"].dump(), R"(["src/*"])");

  EXPECT_EQ(run({"verify-attestation", "--snapshot", "--recompute"}).out, kMatch);
  CliOutput valid =
      run({"verify-attestation", "--snapshot", "--signature", "--public-key", key("public")});
  EXPECT_EQ(valid.out, "signature: VALID (sealed by key " + std::string(kPublic) + ")\n");
  EXPECT_EQ(valid.status, 0);
  CliOutput invalid =
      run({"verify-attestation", "--snapshot", "--signature", "--public-key", key("other")});
  EXPECT_EQ(invalid.err,
            "signature: INVALID (the seal does not verify against the supplied public key)\n");
  EXPECT_EQ(invalid.status, 1);

  // The index is not rebuilt after this edit, so it falls behind along with the governance inputs.
  // The registry is not listed, as it does not depend on the rules file.
  repo.write("standards/spec/rules.md", "# Rules, edited\n");
  CliOutput edited = run({"verify-attestation", "--snapshot", "--recompute"});
  EXPECT_EQ(edited.err,
            "recompute: CONTENT MISMATCH (2 field(s) diverged):\n"
            "  - committed.index\n"
            "  - governanceInputs\n");
  EXPECT_EQ(edited.status, 1);

  // Another version is judged without reading a repository that no longer reads.
  std::string older = bytes;
  // Searches for the key together with its value, 19 characters in all, so that the same number
  // elsewhere in the record is not changed instead.
  older.replace(older.find("\"version\": \"0.30.0\""), 19, "\"version\": \"0.29.0\"");
  store("snapshot.json", older);
  // A link that leads out of the repository makes reading it be refused. The older record must
  // still get its version verdict with the link in place.
  std::filesystem::create_symlink(keys.path(), repo.path() / "escape");
  EXPECT_EQ(run({"verify-attestation", "--snapshot", "--recompute"}).err,
            "recompute: VERSION MISMATCH (attested under 0.29.0, this tool is 0.30.0); recompute "
            "under 0.29.0 to verify\n");
  // With the versions equal again the repository has to be read, and the refusal shows that the
  // link really was in the way of the run before.
  store("snapshot.json", bytes);
  CliOutput unreadable = run({"verify-attestation", "--snapshot", "--recompute"});
  EXPECT_TRUE(unreadable.err.starts_with("brackwell: refused: refused to read the repository"))
      << unreadable.err;
}

}  // namespace
}  // namespace brackwell::testing
