#include "core/support/step_hook.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

namespace brackwell {
namespace {

struct StepCount {
  long stop_at = 0;
  int signal = 0;
  long taken = 0;
};

}  // namespace

void reached_step(std::string_view name, AfterStepSignal after) {
  static std::mutex lock;
  static auto* counts = new std::map<std::string, StepCount, std::less<>>;
  std::unique_lock<std::mutex> guard(lock);
  auto found = counts->find(name);
  if (found == counts->end()) {
    StepCount count;
    const std::string variable(name);
    if (const char* value = std::getenv(variable.c_str())) {
      char* end = nullptr;
      count.stop_at = std::strtol(value, &end, 10);
      if (end && *end == ':') count.signal = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    }
    found = counts->emplace(variable, count).first;
  }
  StepCount& count = found->second;
  if (count.stop_at <= 0 || count.signal <= 0) return;
  if (++count.taken != count.stop_at) return;
  const int signal = count.signal;
  guard.unlock();
  ::kill(::getpid(), signal);
  if (after == AfterStepSignal::GoOn || signal == SIGKILL || signal == SIGSTOP) return;
  // The signal's cleanup ends the process: nothing more of the work is
  // done meanwhile, so the point the test names is where the run ends.
  for (;;) ::pause();
}

}  // namespace brackwell
