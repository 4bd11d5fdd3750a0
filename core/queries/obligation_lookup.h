#pragma once
// `registry obligation`: one obligation named by a qualified reference
// "<spec-id>#<obligation-id>", never by an id alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/shard.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

// Points into the loaded registry.
struct ObligationAnswer {
  const SpecRecord* spec = nullptr;
  const Obligation* obligation = nullptr;     // the first with that id
  std::optional<std::string> section_digest;  // at the obligation's anchor, if any
};

// A reference that is not qualified is a usage error, before any lookup.
Result<ObligationAnswer> query_obligation(const RegistryDocument& registry,
                                          std::string_view reference);

// {spec, specPath, obligation, sectionDigest (null when absent)} and
// `contentHash` when there is one.
Json obligation_answer_json(const ObligationAnswer& answer,
                            const std::optional<std::string>& content_hash);

std::vector<std::string> render_obligation_lines(const ObligationAnswer& answer,
                                                 const std::optional<std::string>& content_hash);

}  // namespace brackwell
