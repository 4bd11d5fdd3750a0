#include "core/gates/verification_blocks.h"

#include <algorithm>
#include <map>

#include "core/spec/lines.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

constexpr std::string_view kCommandTag = "verify:cli";

bool is_level_two_heading(std::string_view line) {
  return line.starts_with("## ");
}

bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The fenced blocks of one section, read line by line.
class FenceReader {
 public:
  void read(std::string_view line) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with("```")) {
      if (open_ != Block::None) {
        open_ = Block::None;
        return;
      }
      std::string_view info = trim_white_space(trimmed.substr(3));
      if (info.empty()) {
        open_ = Block::Untagged;
      } else if (info == kCommandTag) {
        open_ = Block::Commands;
      } else {
        ++skipped_[std::string(info)];
        open_ = Block::Ignored;
      }
      return;
    }
    if (open_ == Block::Commands && !trimmed.empty() && !trimmed.starts_with('#')) {
      commands_.emplace_back(trimmed);
    }
  }

  VerificationPlan finish(std::string_view spec_id) && {
    VerificationPlan plan;
    plan.spec_id = std::string(spec_id);
    plan.commands = std::move(commands_);
    plan.skipped.reserve(skipped_.size());
    for (auto& [tag, count] : skipped_) plan.skipped.push_back({tag, count});
    return plan;
  }

 private:
  enum class Block : uint8_t { None, Untagged, Commands, Ignored };
  Block open_ = Block::None;
  std::vector<std::string> commands_;
  std::map<std::string, uint64_t> skipped_;  // bytewise by tag
};

}  // namespace

Json skipped_blocks_to_json(const std::vector<SkippedBlock>& skipped) {
  Json out = Json::array();
  for (const SkippedBlock& block : skipped) {
    out.push_back({{"tag", block.tag}, {"count", block.count}});
  }
  return out;
}

Json verification_plan_to_json(const VerificationPlan& plan) {
  Json out = {{"specId", plan.spec_id},
              {"commands", plan.commands},
              {"skipped", skipped_blocks_to_json(plan.skipped)}};
  if (plan.acceptance_from) out["acceptanceFrom"] = *plan.acceptance_from;
  return out;
}

bool is_verification_heading(std::string_view line) {
  if (!is_level_two_heading(line)) return false;
  std::string_view rest = trim_white_space(line.substr(3));
  size_t stop = rest.find(". ");
  if (stop != std::string_view::npos && stop > 0 && all_ascii_digits(rest.substr(0, stop))) {
    rest = trim_white_space(rest.substr(stop + 2));
  }
  return rest == "Verification";
}

// Where the lines after the first verification heading begin, or npos. Only
// a line holding the word can be one: the lines before it are passed over by
// a search for the word, not read one by one.
size_t after_verification_heading(std::string_view text) {
  constexpr std::string_view kWord = "Verification";
  for (size_t at = text.find(kWord); at != std::string_view::npos;
       at = text.find(kWord, at + kWord.size())) {
    const size_t before = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    const size_t start = before == std::string_view::npos ? 0 : before + 1;
    const size_t newline = text.find('\n', at);
    std::string_view line = text.substr(start, newline == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : newline - start);
    // As for_each_line gives it: a carriage return only before a line feed.
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (is_verification_heading(line))
      return newline == std::string_view::npos ? text.size() : newline + 1;
  }
  return std::string_view::npos;
}

VerificationPlan collect_verify_blocks(std::string_view spec_id, std::string_view text) {
  // The section ends at the next level-two heading even inside a fenced
  // block, so the section's lines go to the fence reader as they come. A
  // repeated verification heading inside it neither ends it nor is read.
  FenceReader fences;
  const size_t start = after_verification_heading(text);
  if (start == std::string_view::npos) return std::move(fences).finish(spec_id);
  bool ended = false;
  for_each_line(text.substr(start), [&](std::string_view line) {
    if (ended || is_verification_heading(line)) return;
    if (is_level_two_heading(line)) {
      ended = true;
      return;
    }
    fences.read(line);
  });
  return std::move(fences).finish(spec_id);
}

std::string strip_verification_section(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  bool inside = false;
  bool past = false;
  for_each_line(text, [&](std::string_view line) {
    if (!past && is_verification_heading(line)) {
      inside = true;
      return;
    }
    if (inside) {
      if (!is_level_two_heading(line)) return;
      inside = false;
      past = true;
    }
    out.append(line);
    out.push_back('\n');
  });
  return out;
}

}  // namespace brackwell
