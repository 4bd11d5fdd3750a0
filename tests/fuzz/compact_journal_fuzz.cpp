// Compaction journals left by a run that died writing them: any bytes give
// a journal or one refusal, a journal that is read writes out as text that
// reads back the same, and no directory it renames leaves its parent.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/compact/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto journal = brackwell::parse_journal(text);
  if (!journal) {
    if (journal.error().kind() != brackwell::ErrorKind::Refused) std::abort();
    return 0;
  }
  if (!journal->begun) {
    if (!journal->steps.empty()) std::abort();
    return 0;
  }
  if (journal->done.size() != journal->steps.size()) std::abort();
  for (const brackwell::JournalStep& step : journal->steps) {
    if (step.kind != brackwell::JournalStepKind::SetAside &&
        step.kind != brackwell::JournalStepKind::RenameIn)
      continue;
    const std::string_view path = step.path, aside = step.aside;
    const size_t a = path.rfind('/'), b = aside.rfind('/');
    const std::string_view parent = a == path.npos ? "" : path.substr(0, a);
    if (parent != (b == aside.npos ? "" : aside.substr(0, b)) || path == aside ||
        path.starts_with('/'))
      std::abort();
  }
  auto again = brackwell::parse_journal(brackwell::render_journal(*journal));
  if (!again || !(*again == *journal)) std::abort();
  return 0;
}
