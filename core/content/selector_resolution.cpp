/*
 * Resolves one selector to an identity, a projection and either content or an omission.
 * resolve_content_selector fills a SelectorResolution and hands it by value to the function for
 * the selector's kind, which sets the identity first, then checks projection and existence, and
 * finally reads through read_path, with a cut where only part of the file is wanted. The two ways
 * to fall short differ: an omission is a normal result that keeps its identity, while a failed
 * Result ends the resolution with an error. The registry, index and symbol tables are pointers
 * that may be null, and each is checked where it is needed.
 */
#include "core/content/selector_resolution.h"

#include <fmt/format.h>

#include "core/content/projection_cuts.h"
#include "core/content/read_path.h"
#include "core/spec/obligation_ref.h"
#include "core/spec/spec_ref_match.h"
#include "core/support/json_write.h"
#include "core/support/portable_path.h"
#include "core/symbols/symbol_resolution.h"

namespace brackwell {
namespace {

// Symbol reads are bounded by this ceiling, whole-file module reads by the
// largest page, whatever the request's budget.
constexpr uint64_t kModuleReadBudget = 1048576;

struct SpecLookup {
  // Points into the registry's specs, so it is valid only while the resolver's registry lives.
  const SpecRecord* record = nullptr;  // none: the reference names no spec
  std::string id;                      // the record's id, or the reference as written
};

// Internal and not a usage error: the resolver was set up without data that this kind of selector
// needs, which the request cannot cause or repair.
CommandError missing_knowledge(std::string_view what, SelectorKind kind) {
  return CommandError::internal(fmt::format("the content resolver holds no {} for a {} selector",
                                            what, selector_kind_name(kind)));
}

// Three outcomes: an ambiguous reference fails, a match gives the record, and anything else gives
// a null record that callers turn into a missing-content omission. A match whose id is not in the
// registry falls into the last group.
Result<SpecLookup> lookup_spec(const ContentResolver& r, SelectorKind kind,
                               std::string_view reference) {
  if (!r.registry) return fail(missing_knowledge("registry", kind));
  SpecRefMatch match = match_spec_ref(reference, r.registry->specs);
  if (std::holds_alternative<SpecRefAmbiguous>(match))
    return fail(CommandError::refused(unresolved_spec_ref_message(reference, match)));
  if (auto* resolved = std::get_if<SpecRefResolved>(&match)) {
    const SpecRecord* record = find_sorted_record(r.registry->specs, resolved->id);
    // Returning the record's own id instead of the reference makes different spellings of one spec
    // share an identity, which lets select_content merge them.
    if (record) return SpecLookup{record, record->id};
  }
  return SpecLookup{nullptr, std::string(reference)};
}

ContentResolution spec_does_not_exist(std::string_view reference) {
  return omit(ContentOmissionReason::MissingContent,
              fmt::format("spec '{}' does not exist", reference));
}

ContentResolution unsupported_projection(std::string_view message) {
  return omit(ContentOmissionReason::UnsupportedProjection, std::string(message));
}

// The path comes from the registry and not from the request, so a bad one is reported as internal
// instead of refused.
Result<void> check_record_path(const SpecRecord& record) {
  auto checked = parse_repo_path(record.spec_path);
  if (!checked) return fail(CommandError::internal(std::move(checked.error())));
  return {};
}

ContentResolution read_path(const ContentResolver& r, std::string_view path, const ReadMode& mode) {
  return read_selected_path(r.config, r.root, r.canonical_root, path, mode);
}

// Applies a cut to what was read, or passes the read's omission on.
template <class Cut>
ContentResolution then_cut(ContentResolution read, Cut cut) {
  // The cut receives a reference into the local read result and runs before this returns, so it
  // must build its own result and keep no view of the file.
  if (const auto* located = std::get_if<LocatedContent>(&read)) return cut(*located);
  return read;
}

ContentResolution read_spec_file(const ContentResolver& r, const SpecRecord& record) {
  // Read without a size pre-check, because the section, body or declaration cut from a large spec
  // may still fit the budget; the size of the cut is measured later, in select_content.
  return read_path(r, record.spec_path, WholeFile{});
}

Result<SelectorResolution> resolve_spec(const ContentResolver& r, SelectorResolution out) {
  auto spec = lookup_spec(r, out.selector.kind, out.selector.spec);
  if (!spec) return fail(std::move(spec.error()));
  // Set before the first omission can be returned, since omissions are sorted and merged by
  // identity too. When the spec is unknown the identity holds the reference as written.
  out.identity = "spec:" + spec->id;
  if (!spec->record) {
    out.resolution = spec_does_not_exist(out.selector.spec);
    return out;
  }
  if (auto checked = check_record_path(*spec->record); !checked) return fail(checked.error());
  // The full projection returns the whole file, so it can be refused by size up front; the body
  // has to be read first to know its size.
  if (out.projection == Projection::Full) {
    out.resolution = read_path(r, spec->record->spec_path, WholeFileWithin{r.max_bytes});
  } else if (out.projection == Projection::Body) {
    out.resolution = then_cut(read_spec_file(r, *spec->record), cut_spec_body);
  } else {
    out.resolution = unsupported_projection("a spec supports only full and body projections");
  }
  return out;
}

Result<SelectorResolution> resolve_spec_section(const ContentResolver& r, SelectorResolution out) {
  auto spec = lookup_spec(r, out.selector.kind, out.selector.spec);
  if (!spec) return fail(std::move(spec.error()));
  out.identity = fmt::format("section:{}#{}", spec->id, out.selector.anchor);
  if (!spec->record) {
    out.resolution = spec_does_not_exist(out.selector.spec);
    return out;
  }
  // Full and body mean the same for a section: both return the lines that select_spec_section
  // finds. They remain separate entries on a page, since the projection is part of the merge key.
  if (out.projection != Projection::Full && out.projection != Projection::Body) {
    out.resolution = unsupported_projection("a spec section supports full and body projections");
    return out;
  }
  if (auto checked = check_record_path(*spec->record); !checked) return fail(checked.error());
  out.resolution = then_cut(read_spec_file(r, *spec->record), [&](const LocatedContent& file) {
    return select_spec_section(file, out.selector.anchor);
  });
  return out;
}

Result<SelectorResolution> resolve_obligation(const ContentResolver& r, SelectorResolution out) {
  // The qualified form is taken apart first, because the spec half is needed for the lookup and
  // the obligation half for the identity. Text that does not parse is a usage error, not an
  // omission.
  std::optional<ObligationRef> ref = parse_obligation_ref(out.selector.obligation);
  if (!ref) {
    return fail(CommandError::usage(
        fmt::format("invalid qualified obligation '{}'", out.selector.obligation)));
  }
  auto spec = lookup_spec(r, out.selector.kind, ref->spec);
  if (!spec) return fail(std::move(spec.error()));
  out.identity = fmt::format("obligation:{}#{}", spec->id, ref->obligation);
  if (!spec->record) {
    out.resolution = spec_does_not_exist(ref->spec);
    return out;
  }
  const Obligation* found = nullptr;
  for (const Obligation& obligation : spec->record->obligations) {
    // A withdrawn obligation is passed over as if it were absent, so asking for it yields the same
    // omission as an unknown id, even if its declaration is still in the frontmatter.
    if (obligation.id == ref->obligation && !obligation.withdrawn) {
      found = &obligation;
      break;
    }
  }
  if (!found) {
    out.resolution = omit(ContentOmissionReason::MissingContent,
                          fmt::format("obligation '{}' does not exist", ref->obligation));
    return out;
  }
  if (out.projection != Projection::Full && out.projection != Projection::Declaration) {
    out.resolution =
        unsupported_projection("an obligation supports full and declaration projections");
    return out;
  }
  if (auto checked = check_record_path(*spec->record); !checked) return fail(checked.error());
  // The record only proves that the obligation exists; the text returned is cut from the spec file
  // itself, and the cut can still end in an omission if the file declares the id in a form it does
  // not recognise.
  out.resolution = then_cut(read_spec_file(r, *spec->record), [&](const LocatedContent& file) {
    return find_obligation_declaration(file, found->id);
  });
  return out;
}

Result<SelectorResolution> resolve_owned_unit(const ContentResolver& r, SelectorResolution out) {
  auto spec = lookup_spec(r, out.selector.kind, out.selector.spec);
  if (!spec) return fail(std::move(spec.error()));
  // A unit is structured, so its canonical JSON text serves as the second half of the identity;
  // equal units thus get equal identities.
  auto unit_text = render_pretty_json(serialize_unit_ref(out.selector.unit));
  if (!unit_text) return fail(std::move(unit_text.error()));
  out.identity = fmt::format("owned-unit:{}#{}", spec->id, *unit_text);
  if (!spec->record) {
    out.resolution = spec_does_not_exist(out.selector.spec);
    return out;
  }
  if (out.projection != Projection::Full) {
    out.resolution = unsupported_projection("owned units support only the full projection");
    return out;
  }
  if (!r.index) return fail(missing_knowledge("codebase index", out.selector.kind));
  // Collects pointers into the index, which has to outlive this call; nothing is copied until the
  // file is read.
  std::vector<const ResolvedLocation*> locations;
  for (const TraceMapping& mapping : r.index->traceability.mappings) {
    if (mapping.spec_id != spec->record->id) continue;
    for (const ResolvedUnit& unit : mapping.resolved_units)
      if (unit.ownership && unit.unit == out.selector.unit)
        for (const ResolvedLocation& location : unit.locations) locations.push_back(&location);
    // Stops after the first mapping with this spec id; further mappings for the same spec are not
    // looked at.
    break;
  }
  // Several locations give an omission here, whereas an ambiguous symbol fails the call in
  // resolve_symbol.
  if (locations.size() > 1) {
    out.resolution = omit(ContentOmissionReason::UnsupportedSelector,
                          "owned unit resolves to more than one textual location");
    return out;
  }
  if (locations.empty()) {
    out.resolution = omit(ContentOmissionReason::MissingContent, "owned unit does not resolve");
    return out;
  }
  const ResolvedLocation& location = *locations.front();
  if (auto checked = parse_repo_path(location.file); !checked) {
    out.resolution = omit(ContentOmissionReason::MissingContent, std::move(checked.error()));
    return out;
  }
  std::error_code ec;
  // With the error_code overload a path that cannot be examined simply counts as no directory, and
  // the read below then reports what is wrong with it.
  if (std::filesystem::is_directory(r.root / location.file, ec)) {
    out.resolution = omit(ContentOmissionReason::UnsupportedSelector,
                          "directory owned units require a directory-member selector");
    return out;
  }
  if (location.span) {
    // A unit with a span is limited by the structural ceiling on its file, not by the request's
    // budget, because a few lines of a large file may well fit.
    out.resolution =
        read_path(r, location.file, LineWindow{location.span->start_line, location.span->end_line});
  } else {
    out.resolution = read_path(r, location.file, WholeFileWithin{r.max_bytes});
  }
  return out;
}

Result<SelectorResolution> resolve_file(const ContentResolver& r, SelectorResolution out) {
  auto path = normalize_selector_path(out.selector.path);
  if (!path) return fail(std::move(path.error()));
  // Built from the normalised path, so "./a//b" and "a/b" share the identity "file:a/b" and are
  // merged.
  out.identity = "file:" + *path;
  if (out.projection != Projection::Full) {
    out.resolution = unsupported_projection("explicit files support only the full projection");
    return out;
  }
  out.resolution = read_path(r, *path, WholeFileWithin{r.max_bytes});
  return out;
}

Result<SelectorResolution> resolve_directory_member_selector(const ContentResolver& r,
                                                             SelectorResolution out) {
  auto directory = normalize_selector_path(out.selector.directory);
  if (!directory) return fail(std::move(directory.error()));
  auto member = normalize_selector_path(out.selector.member);
  if (!member) return fail(std::move(member.error()));
  std::string joined = *directory;
  // The slash goes in only between two non-empty parts, so a directory that normalises to nothing
  // does not produce a path starting with "/". For "./src/" and "a.txt" the result is "src/a.txt".
  if (!joined.empty() && !member->empty()) joined += '/';
  joined += *member;
  // Each half has been checked alone; the joined path is a new string and is checked again before
  // it reaches the file system.
  if (auto checked = parse_repo_path(joined); !checked)
    return fail(CommandError::refused(std::move(checked.error())));
  out.identity = fmt::format("directory-member:{}#{}", *directory, *member);
  if (out.projection != Projection::Full) {
    out.resolution = unsupported_projection("directory members support only the full projection");
    return out;
  }
  // Stricter than the containment test in read_selected_path: a link in the named directory that
  // leads elsewhere within the repository would pass that test but is refused here. It must run
  // before the read.
  if (auto contained = resolve_directory_member(r.root, *directory, joined); !contained)
    return fail(std::move(contained.error()));
  out.resolution = read_path(r, joined, WholeFileWithin{r.max_bytes});
  return out;
}

Result<SelectorResolution> resolve_symbol(const ContentResolver& r, SelectorResolution out) {
  // Modules and symbols share this path; the flag picks the namespace searched and the word used
  // in the identity and messages, so a module and a symbol with the same id stay apart.
  const bool module = out.selector.kind == SelectorKind::Module;
  const std::string_view word = module ? "module" : "symbol";
  out.identity = fmt::format("{}:{}", word, out.selector.id);
  if (!r.tables) return fail(missing_knowledge("symbol tables", out.selector.kind));
  std::vector<ResolvedLocation> locations = resolve_symbol_locations(
      *r.tables, module ? SymbolNamespace::Module : SymbolNamespace::Symbol, out.selector.id);
  if (locations.empty()) {
    out.resolution = omit(ContentOmissionReason::MissingContent,
                          fmt::format("{} '{}' does not resolve", word, out.selector.id));
    return out;
  }
  // Ambiguity fails the call instead of choosing a location, as the first of several would be an
  // arbitrary answer.
  if (locations.size() > 1) {
    return fail(
        CommandError::refused(fmt::format("{} selector '{}' is ambiguous", word, out.selector.id)));
  }
  const ResolvedLocation& location = locations.front();
  if (auto checked = parse_repo_path(location.file); !checked) {
    out.resolution = omit(ContentOmissionReason::MissingContent, std::move(checked.error()));
    return out;
  }
  // A location with a span is treated alike for symbols and modules: the file is read whole, since
  // finding signatures, bodies and comments needs the surrounding text, and then cut. Without a
  // span the location is an entire file, for which only the full projection has a meaning.
  if (location.span) {
    const LineSpan span = *location.span;
    out.resolution = then_cut(read_path(r, location.file, WholeFileWithin{kStructuralReadCeiling}),
                              [&](const LocatedContent& file) {
                                return cut_symbol_projection(file, span, out.projection);
                              });
  } else if (out.projection != Projection::Full) {
    out.resolution = unsupported_projection("a file module supports only the full projection");
  } else {
    // The pre-check admits up to 2 * 1048576 + 3 = 2097155 bytes whatever the request's maxBytes
    // is; select_content then compares the text with the actual budget and reports it if it is
    // larger.
    out.resolution = read_path(r, location.file, WholeFileWithin{kModuleReadBudget});
  }
  return out;
}

}  // namespace

Result<SelectorResolution> resolve_content_selector(const ContentResolver& resolver,
                                                    const ContentSelector& selector,
                                                    Projection projection) {
  // Starts with an empty identity and empty content as placeholders; every branch that returns a
  // resolution has to overwrite both.
  SelectorResolution out{{}, selector, projection, LocatedContent{}};
  switch (selector.kind) {
    case SelectorKind::Spec:
      return resolve_spec(resolver, std::move(out));
    case SelectorKind::SpecSection:
      return resolve_spec_section(resolver, std::move(out));
    case SelectorKind::Obligation:
      return resolve_obligation(resolver, std::move(out));
    case SelectorKind::OwnedUnit:
      return resolve_owned_unit(resolver, std::move(out));
    case SelectorKind::File:
      return resolve_file(resolver, std::move(out));
    case SelectorKind::DirectoryMember:
      return resolve_directory_member_selector(resolver, std::move(out));
    case SelectorKind::Symbol:
    case SelectorKind::Module:
      return resolve_symbol(resolver, std::move(out));
    case SelectorKind::Test:
      // Answered without any lookup, whether or not the test exists. The identity is still set so
      // that the omission can be ordered and merged like the others.
      out.identity = "test:" + selector.id;
      out.resolution = omit(ContentOmissionReason::UnsupportedSelector,
                            "test selectors require a resolver that binds test attributes to "
                            "nested functions");
      return out;
  }
  // Reached only by a value outside the listed kinds. The switch has no default, which lets a
  // compiler warn when a new kind is added without a case.
  return fail(CommandError::internal("unknown content selector kind"));
}

}  // namespace brackwell
