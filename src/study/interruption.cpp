/*
 * Turns SIGINT and SIGTERM into a flag to poll and an exit status.
 */
#include "study/interruption.h"

#include <csignal>

namespace study {

namespace {

std::atomic<bool> stopFlag{false};
volatile std::sig_atomic_t caught = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the flag");

extern "C" void onSignal(int number) {
  // Stored before the flag, so that code which sees the flag set also finds the number.
  caught = number;
  stopFlag.store(true);
  std::signal(number, SIG_DFL);
}

}  // namespace

void catchInterruptions() {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
}

const std::atomic<bool>& stopRequested() { return stopFlag; }

int interruptedStatus() { return 128 + static_cast<int>(caught); }

}  // namespace study
