// dravo-study as a whole: the command line, the studies and their outputs, and the exit status.
#pragma once

#include "study/faults/faults.h"

namespace study {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitOutputOrMemoryFailed = 1;  // an output could not be created or written, or memory ran out
inline constexpr int kExitBadInput = 2;     // a bad option, value or combination; nothing was written

// `outputFd` is where standard output goes: 1, or -1 when the process was started with it closed,
// which makes every write to it fail (platform/standard_descriptors.h). `faults` is for tests.
int runStudyProgram(int argc, const char* const* argv, int outputFd = 1, FaultHook faults = nullptr);

}  // namespace study
