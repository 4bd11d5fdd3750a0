#pragma once
// A test's way to end a run by a signal at a counted point of its work,
// with no sleeping: the environment variable holds "N:SIGNAL", and the run
// sends itself SIGNAL when it reaches its Nth counted point, and does
// nothing more until the signal ends it (SIGSTOP aside). Unset, or not of
// that form, it does nothing. Never reached under an InterruptHold, which
// the signal's cleanup would wait for.

#include <string_view>

namespace brackwell {

// What the run does once it has sent itself the signal.
enum class AfterStepSignal {
  Wait,  // nothing more of the work: the point the test names is where the run ends
  GoOn,  // the work goes on until the signal's cleanup stops it, for points that the
         // cleanup itself reaches (a rollback run on the thread that takes signals)
};

// Counts one point of the run's work under the variable `name` (each name
// counts on its own, from 1).
void reached_step(std::string_view name, AfterStepSignal after = AfterStepSignal::Wait);

}  // namespace brackwell
