// Ctrl-C and SIGTERM: the first one asks the study to stop, which the runs see at their next
// jackpot; a second one ends the process at once.
#pragma once

#include <atomic>

namespace study {

void catchInterruptions();
// Set once a signal has asked to stop.
const std::atomic<bool>& stopRequested();
// The exit status for the signal that asked to stop: 128 + its number.
int interruptedStatus();

}  // namespace study
