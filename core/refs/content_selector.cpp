/*
 * Reads, compares and writes content selectors, which are one flat struct whose kind decides which
 * members count. Reading goes through a tagged table: the tag picks a variant record, the record
 * fills its members, and WithKind then stamps the kind. Comparison and writing switch on that kind
 * and look at no member belonging to another. A new kind therefore needs a variant, a name, a
 * comparison case and a writing case that agree with one another.
 */
#include "core/refs/content_selector.h"

#include <fmt/format.h>

#include "core/support/record_reader.h"
#include "core/support/repo_path_reader.h"

namespace brackwell {
namespace {

// The one table behind both directions: read_projection looks words up in it and projection_name
// takes names from it, so the two cannot drift apart.
const Enumeration<Projection>& projection_words() {
  static const Enumeration<Projection> words{{"full", Projection::Full},
                                             {"declaration", Projection::Declaration},
                                             {"signature", Projection::Signature},
                                             {"documentation", Projection::Documentation},
                                             {"body", Projection::Body}};
  return words;
}

// Every kind reads into the one selector value; a variant record touches
// only its own members, so the others keep their empty defaults.
using Variant = Record<ContentSelector>;

// Adds the two members shared by the kinds, both of which a document may leave out. It is applied
// last, after the kind's own members.
Variant with_trailing(Variant record) {
  return record.optional("projection", &ContentSelector::projection, projection_words())
      .defaulted("required", &ContentSelector::required);
}

// For kinds with a single text member. The member pointer says where the text lands:
// one_text("Symbol", "id", &S::id) reads the key id into ContentSelector::id.
Variant one_text(std::string name, std::string key, std::string ContentSelector::*member) {
  return with_trailing(Variant(std::move(name)).required(std::move(key), member));
}

// The variant records do not set kind themselves. Without this step a file selector would keep the
// default kind Spec, and would then be compared and written by its empty spec instead of its path.
template <SelectorKind Kind>
struct WithKind {
  ContentSelector operator()(ContentSelector&& s) const {
    s.kind = Kind;
    return std::move(s);
  }
};

// The variants stand in the order of SelectorKind, because a held value may give the kind as a
// position: counting from 0, position 4 is File. Keep both orders the same when adding a kind.
// Symbol, module and test all read into id, so only the stamped kind tells them apart.
const Tagged<ContentSelector>& content_selector() {
  using S = ContentSelector;
  static const Tagged<ContentSelector> tagged =
      Tagged<ContentSelector>("ContentSelector")
          .variant("spec", one_text("Spec", "spec", &S::spec), WithKind<SelectorKind::Spec>())
          .variant(
              "spec-section",
              with_trailing(
                  Variant("SpecSection").required("spec", &S::spec).required("anchor", &S::anchor)),
              WithKind<SelectorKind::SpecSection>())
          .variant("obligation", one_text("Obligation", "obligation", &S::obligation),
                   WithKind<SelectorKind::Obligation>())
          .variant("owned-unit",
                   with_trailing(Variant("OwnedUnit")
                                     .required("spec", &S::spec)
                                     .required("unit", &S::unit, read_unit_ref)),
                   WithKind<SelectorKind::OwnedUnit>())
          .variant("file",
                   with_trailing(Variant("File").required("path", &S::path, deserialize_repo_path)),
                   WithKind<SelectorKind::File>())
          .variant("directory-member",
                   with_trailing(Variant("DirectoryMember")
                                     .required("directory", &S::directory, deserialize_repo_path)
                                     .required("member", &S::member, deserialize_repo_path)),
                   WithKind<SelectorKind::DirectoryMember>())
          .variant("symbol", one_text("Symbol", "id", &S::id), WithKind<SelectorKind::Symbol>())
          .variant("module", one_text("Module", "id", &S::id), WithKind<SelectorKind::Module>())
          .variant("test", one_text("Test", "id", &S::id), WithKind<SelectorKind::Test>());
  return tagged;
}

}  // namespace

std::string_view projection_name(Projection projection) {
  return projection_words().name(projection);
}

ReadStatus read_projection(ValueReader& r, Projection& out) {
  return projection_words()(r, out);
}

Json write_projection(Projection projection) {
  return Json(projection_name(projection));
}

// Written by hand because a defaulted comparison would also look at members the kind does not use.
// Two File selectors with the same path are equal here even if their spec strings differ.
bool ContentSelector::operator==(const ContentSelector& other) const {
  // The kinds must be known to match before the switch, which looks only at this object's kind. An
  // unset projection differs from one set to Full.
  if (kind != other.kind || projection != other.projection || required != other.required)
    return false;
  switch (kind) {
    case SelectorKind::Spec:
      return spec == other.spec;
    case SelectorKind::SpecSection:
      return spec == other.spec && anchor == other.anchor;
    case SelectorKind::Obligation:
      return obligation == other.obligation;
    case SelectorKind::OwnedUnit:
      return spec == other.spec && unit == other.unit;
    case SelectorKind::File:
      return path == other.path;
    case SelectorKind::DirectoryMember:
      return directory == other.directory && member == other.member;
    case SelectorKind::Symbol:
    case SelectorKind::Module:
    case SelectorKind::Test:
      return id == other.id;
  }
  return false;
}

// These words must equal the tags given to the variants in content_selector(), or a written
// selector would not read back as the same kind.
std::string_view selector_kind_name(SelectorKind kind) {
  switch (kind) {
    case SelectorKind::Spec:
      return "spec";
    case SelectorKind::SpecSection:
      return "spec-section";
    case SelectorKind::Obligation:
      return "obligation";
    case SelectorKind::OwnedUnit:
      return "owned-unit";
    case SelectorKind::File:
      return "file";
    case SelectorKind::DirectoryMember:
      return "directory-member";
    case SelectorKind::Symbol:
      return "symbol";
    case SelectorKind::Module:
      return "module";
    case SelectorKind::Test:
      return "test";
  }
  // Reached only for a value outside the declared kinds.
  return "spec";
}

ReadStatus read_content_selector(ValueReader& r, ContentSelector& out) {
  return content_selector()(r, out);
}

// A required File selector with path "a.txt" and no projection becomes
// {"kind":"file","path":"a.txt","required":true}.
Json write_content_selector(const ContentSelector& selector) {
  Json out = Json::object();
  out["kind"] = selector_kind_name(selector.kind);
  switch (selector.kind) {
    case SelectorKind::Spec:
      out["spec"] = selector.spec;
      break;
    case SelectorKind::SpecSection:
      out["spec"] = selector.spec;
      out["anchor"] = selector.anchor;
      break;
    case SelectorKind::Obligation:
      out["obligation"] = selector.obligation;
      break;
    case SelectorKind::OwnedUnit:
      out["spec"] = selector.spec;
      out["unit"] = serialize_unit_ref(selector.unit);
      break;
    case SelectorKind::File:
      out["path"] = selector.path;
      break;
    case SelectorKind::DirectoryMember:
      out["directory"] = selector.directory;
      out["member"] = selector.member;
      break;
    case SelectorKind::Symbol:
    case SelectorKind::Module:
    case SelectorKind::Test:
      out["id"] = selector.id;
      break;
  }
  // Leaving the key out keeps "not set" distinct from an explicit projection when the text is read
  // again.
  if (selector.projection) out["projection"] = projection_name(*selector.projection);
  out["required"] = selector.required;
  return out;
}

// The message is passed as an argument and not as part of the format string, so braces inside it
// are printed as they are.
CommandError invalid_content_request(std::string_view message) {
  return CommandError::usage(fmt::format("invalid content request: {}", message));
}

CommandError invalid_context_packet_request(std::string_view message) {
  return CommandError::usage(fmt::format("invalid context-packet request: {}", message));
}

}  // namespace brackwell
