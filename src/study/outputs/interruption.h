// The signals that end a study: SIGINT (Ctrl-C), SIGTERM, SIGHUP and SIGPIPE. The first one asks
// the study to stop, which the runs see at their next jackpot, and the program then removes its
// temporary files and ends with 128 + the signal's number. A second one ends the process at once,
// after removing the temporary files that still have a name. SIGXFSZ is ignored, so that a write
// past the file-size limit fails (EFBIG) as any other failed write.
#pragma once

#include <atomic>

namespace study {

void catchInterruptions();
// Set once a signal has asked to stop.
const std::atomic<bool>& stopRequested();
// The exit status for the signal that asked to stop: 128 + its number.
int interruptedStatus();

// A named temporary file, `name` in the folder open as `folder`, that a second signal removes
// before the process ends. Names are short: at most kTemporaryNameSize - 1 bytes. Returns the
// slot to give to forgetTemporary, or -1 when every slot is taken.
inline constexpr int kTemporaryNameSize = 16;
int rememberTemporary(int folder, const char* name);
void forgetTemporary(int slot);

// Holds back the signals above in this thread while it lives (putting the outputs in place must
// not be cut short between two files); they are delivered when it goes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace study
