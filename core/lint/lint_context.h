#pragma once
// What every lint pass reads: the root, the configuration and the compiled
// records in record order, with their ids.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/records/spec_record.h"

namespace brackwell {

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

 private:
  const std::filesystem::path& root_;
  const Config& config_;
  const std::vector<SpecRecord>& records_;
  std::map<std::string, const SpecRecord*> by_id_;
};

bool is_live_spec(const SpecRecord& record);

}  // namespace brackwell
