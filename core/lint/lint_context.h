#pragma once
// What every lint pass reads: the root, the configuration and the compiled
// records in record order, with their ids.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/records/spec_record.h"

namespace brackwell {

// The ordinal of each spec file's title heading (or none) by specPath, as
// found when the file was compiled.
using TitleOrdinals = std::map<std::string, std::optional<std::string>, std::less<>>;

class LintContext {
 public:
  LintContext(const std::filesystem::path& root, const Config& config,
              const std::vector<SpecRecord>& records);

  const std::filesystem::path& root() const { return root_; }
  const Config& config() const { return config_; }
  const std::vector<SpecRecord>& records() const { return records_; }

  bool is_known_id(const std::string& id) const { return by_id_.contains(id); }
  // The first record in record order with that id, or nullptr.
  const SpecRecord* find(const std::string& id) const;

  // Title ordinals already found; a spec not among them has its file read.
  void use_title_ordinals(const TitleOrdinals* titles) { titles_ = titles; }
  const TitleOrdinals* title_ordinals() const { return titles_; }

 private:
  const std::filesystem::path& root_;
  const Config& config_;
  const std::vector<SpecRecord>& records_;
  std::map<std::string, const SpecRecord*> by_id_;
  const TitleOrdinals* titles_ = nullptr;
};

bool is_live_spec(const SpecRecord& record);

}  // namespace brackwell
