/*
 * Turns a trace target into a text key that can be compared. A switch on the target's kind picks
 * the prefix, and unit references, test selectors and content selectors follow as compact JSON; a
 * rendering error is passed on in place of a key.
 */
#include "core/decl/trace_identity.h"

#include <fmt/format.h>

#include "core/support/json_write.h"

namespace brackwell {

namespace {

Result<std::string> compact(const Json& value) {
  return render_compact_json(value);
}

// A failed rendering comes back as it is, so a bare prefix is not returned as a key.
Result<std::string> prefixed(std::string prefix, Result<std::string> text) {
  if (!text) return text;
  return prefix + *text;
}

}  // namespace

Result<std::string> trace_target_identity(const TraceTarget& target,
                                          std::string_view declaring_id) {
  switch (target.kind()) {
    case TraceTargetKind::Unit: {
      const auto& unit = std::get<UnitTarget>(target.value);
      return prefixed(fmt::format("unit:{}:", unit.spec), compact(serialize_unit_ref(unit.unit)));
    }
    case TraceTargetKind::Test: {
      const auto& test = std::get<TestTarget>(target.value);
      return prefixed("test:", compact(Json{{"id", test.selector}, {"kind", "test"}}));
    }
    case TraceTargetKind::Invariant:
      return "invariant:" + std::get<InvariantTarget>(target.value).obligation;
    case TraceTargetKind::Documentation: {
      Json selector = write_content_selector(std::get<DocumentationTarget>(target.value).selector);
      // Dropped so that two selectors that differ only in `required` get the same key.
      selector.erase("required");
      return prefixed("documentation:", compact(selector));
    }
    case TraceTargetKind::Interface: {
      const auto& interface = std::get<InterfaceTarget>(target.value);
      std::string_view role = interface_role_name(interface.role);
      // A local or external key needs exactly one of `unit` and `corpus`. With both or neither the
      // result is still a key, marked `invalid`, and not an error. Only the external form includes
      // `declaring_id`, so the same external target gets different keys under different declaring
      // ids.
      if (interface.unit && !interface.corpus) {
        return prefixed(fmt::format("interface:{}:local:{}:", role, interface.spec),
                        compact(serialize_unit_ref(*interface.unit)));
      }
      if (interface.corpus && !interface.unit) {
        return fmt::format("interface:{}:external:{}:{}:{}", role, declaring_id, *interface.corpus,
                           interface.spec);
      }
      return fmt::format("interface:{}:invalid:{}", role, interface.spec);
    }
  }
  return fail(CommandError::internal("unknown trace target kind"));
}

Violation traceability_violation(std::string message, std::string_view spec_path) {
  return {"V-044", Severity::Error, std::move(message), std::string(spec_path), {}};
}

}  // namespace brackwell
