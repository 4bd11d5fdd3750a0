// The spec document change analysis on arbitrary pairs of texts. The input
// is cut at the first NUL byte into the base and the head text; a leading
// byte 'A' or 'D' makes the document absent at the head or at the base.
// The analysis never fails on texts, its classes come from its own seven,
// its records agree with its classes, and a text compared with itself
// changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/gates/spec_change.h"

namespace {

using namespace brackwell;

void check(bool ok) {
  if (!ok) std::abort();
}

const std::set<std::string> kAnchors = {"moved", "scope"};
const std::string kDeclared[] = {"team"};

SpecChangeAnalysis analyse(const std::optional<std::string>& base,
                           const std::optional<std::string>& head) {
  auto analysis = analyse_spec_change("001-a", base, head, kDeclared, kAnchors);
  check(analysis.has_value());
  const SpecChangeAnalysis& a = *analysis;
  for (ChangeClass value : {ChangeClass::Bypassed, ChangeClass::Derived,
                            ChangeClass::Implementation, ChangeClass::Policy, ChangeClass::Unowned})
    check(!a.classes.contains(value));
  check(a.classes.contains(ChangeClass::Verification) == a.verification.has_value());
  check(a.classes.contains(ChangeClass::Lifecycle) == !a.lifecycle.empty());
  if (!a.classes.contains(ChangeClass::Authority))
    check(a.edges_added.empty() && a.edges_removed.empty());
  if (a.verification) {
    check(a.verification->base_plan_hash.has_value() == base.has_value());
    check(a.verification->head_plan_hash.has_value() == head.has_value());
  }
  for (const auto& [kind, items] : a.edges_added) check(!items.empty());
  (void)Json(a.edges_added).dump();
  for (const auto& [key, moved] : a.lifecycle) (void)moved.base.dump(), (void)moved.head.dump();
  return std::move(*analysis);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  char mode = input.empty() ? ' ' : input.front();
  if (mode == 'A' || mode == 'D') input.remove_prefix(1);
  size_t nul = input.find('\0');
  std::string base(input.substr(0, nul));
  std::string head(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

  std::optional<std::string> was = base, is = head;
  if (mode == 'A') was.reset();
  if (mode == 'D') is.reset();
  analyse(was, is);

  SpecChangeAnalysis same = analyse(base, base);
  // Against itself a document can only be unreadable or marked unamendable.
  for (ChangeClass value : same.classes.list())
    check(value == ChangeClass::Unknown || value == ChangeClass::Constitutional);
  check(!same.verification && same.lifecycle.empty());
  return 0;
}
