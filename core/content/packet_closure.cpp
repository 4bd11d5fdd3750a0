/*
 * Turns the closure of a packet request into members resolved against the current registry. A root
 * names one spec; a supplied document is cut down to the members it asks for, resolved afresh, and
 * accepted only if the result has the same digest and content, so its own claims are not relied
 * on. check_closure_form has to pass first, because the later steps dereference optionals whose
 * presence it establishes.
 */
#include "core/content/packet_closure.h"

#include <fmt/format.h>

#include "core/compile/loader.h"
#include "core/queries/closure.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// Dereferences without a test, so callers must know that the text is present.
bool is_blank(const std::optional<std::string>& text) {
  return trim_white_space(*text).empty();
}

CommandError invalid_document(std::string_view reason) {
  return CommandError::usage(fmt::format("invalid closure document: {}", reason));
}

// The member's text, or the reason naming it.
Result<std::string> string_member(const Json& element, const char* name) {
  auto found = element.find(name);
  if (found == element.end() || !found->is_string())
    return fail(invalid_document(fmt::format("a member needs a string '{}'", name)));
  return found->get<std::string>();
}

Result<void> read_document_member(const Json& element, ClosureRequest& out) {
  auto kind = element.is_object() ? element.find("kind") : element.end();
  // get_ptr gives null for a value that is not a string, so a kind of the wrong type ends in the
  // same error as a missing one.
  const std::string* word =
      element.is_object() && kind != element.end() ? kind->get_ptr<const std::string*>() : nullptr;
  if (!word || (*word != "spec" && *word != "section" && *word != "obligation"))
    return fail(invalid_document("a member's kind is spec, section or obligation"));
  auto spec = string_member(element, "spec");
  if (!spec) return fail(std::move(spec.error()));
  if (*word == "spec") {
    out.specs.push_back(std::move(*spec));
  } else if (*word == "section") {
    auto anchor = string_member(element, "anchor");
    if (!anchor) return fail(std::move(anchor.error()));
    out.sections.push_back({std::move(*spec), std::move(*anchor)});
  } else {
    auto id = string_member(element, "id");
    if (!id) return fail(std::move(id.error()));
    // Joined into one reference: spec `auth` with id `O1` becomes `auth#O1`.
    out.obligations.push_back(fmt::format("{}#{}", *spec, *id));
  }
  return {};
}

bool same_number(const Json& a, const Json& b) {
  // An integer never equals a float here, so 1 and 1.0 differ.
  if (a.is_number_float() || b.is_number_float())
    return a.is_number_float() && b.is_number_float() && a.get<double>() == b.get<double>();
  // Both integers, each signed or unsigned.
  const bool a_negative = a.is_number_integer() && !a.is_number_unsigned() && a.get<int64_t>() < 0;
  const bool b_negative = b.is_number_integer() && !b.is_number_unsigned() && b.get<int64_t>() < 0;
  // Negatives are settled as signed values first; read as unsigned, -1 would equal
  // 18446744073709551615. What remains is non-negative and fits uint64_t, so a signed 5 equals an
  // unsigned 5.
  if (a_negative || b_negative)
    return a_negative && b_negative && a.get<int64_t>() == b.get<int64_t>();
  return a.get<uint64_t>() == b.get<uint64_t>();
}

CommandError closure_mismatch(std::string_view digest) {
  return CommandError::refused(fmt::format(
      "closure-mismatch: the supplied closure document does not recompute to digest {} against "
      "this snapshot",
      digest));
}

}  // namespace

Result<void> check_closure_form(const PacketClosure& closure) {
  const CommandError not_one =
      CommandError::usage("closure names exactly one of root or digest (with its document)");
  if (closure.root) {
    if (closure.digest || closure.document || is_blank(closure.root)) return fail(not_one);
    return {};
  }
  if (closure.digest) {
    if (!closure.document)
      return fail(CommandError::usage("closure.digest needs the closure document it names"));
    if (is_blank(closure.digest)) return fail(not_one);
    return {};
  }
  // Reached with neither root nor digest, which includes a document supplied on its own.
  return fail(not_one);
}

Result<ClosureRequest> read_closure_document(const Json& document) {
  // Lookup by key needs an object, so other values get end() and fail the test below.
  auto members = document.is_object() ? document.find("members") : document.end();
  if (!document.is_object() || members == document.end() || !members->is_array())
    return fail(invalid_document("members must be an array"));
  ClosureRequest request;
  for (const Json& element : *members)
    if (auto read = read_document_member(element, request); !read)
      return fail(std::move(read.error()));
  if (auto rationale = document.find("rationale"); rationale != document.end()) {
    if (!rationale->is_string()) return fail(invalid_document("rationale must be a string"));
    request.rationale = rationale->get<std::string>();
  }
  return request;
}

bool same_json_value(const Json& a, const Json& b) {
  // Comes before the type test, which would tell a signed 5 from an unsigned 5.
  if (a.is_number() && b.is_number()) return same_number(a, b);
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // Keys are unique within an object, so equal sizes and every key of a found in b prove
    // equality, whatever the order of keys.
    if (a.size() != b.size()) return false;
    for (auto member = a.begin(); member != a.end(); ++member) {
      auto other = b.find(member.key());
      if (other == b.end() || !same_json_value(*member, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!same_json_value(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

Result<PacketClosureResolution> resolve_packet_request_closure(const Config& config,
                                                               const std::filesystem::path& root,
                                                               const PacketClosure& closure) {
  ClosureRequest request;
  if (closure.root) {
    request.specs.push_back(*closure.root);
  } else {
    auto read = read_closure_document(*closure.document);
    if (!read) return fail(std::move(read.error()));
    request = std::move(*read);
  }
  // Stops on a stale registry; the same hashes then go into resolving the members.
  auto hashes = fresh_registry_shard_hashes(config, root);
  if (!hashes) return fail(std::move(hashes.error()));
  auto registry = load_registry(config, root);
  if (!registry) return fail(std::move(registry.error()));
  auto resolved = resolve_closure_members(*registry, *hashes, request);
  if (!resolved) return fail(std::move(resolved.error()));
  Json document = serialize_closure_document(*resolved);
  // Both tests are needed: the digest alone would let through a document whose content was altered
  // beside a correct digest. Keys the reader skipped count too, since the whole document is
  // compared. A root request has nothing to compare.
  if (closure.digest &&
      (resolved->digest != *closure.digest || !same_json_value(document, *closure.document)))
    return fail(closure_mismatch(*closure.digest));
  // Hands the loaded registry on, so that the caller can resolve members without loading it again.
  return PacketClosureResolution{std::move(*resolved), std::move(document), std::move(*registry)};
}

}  // namespace brackwell
