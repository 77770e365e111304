// Where a test may make the program fail as the system can fail it, to see it cope without
// resource limits or timing: the hook is asked at each point, and where it says so the program
// fails there as the system would. Without a hook nothing is ever failed.
#pragma once

namespace study {

enum class FaultPoint {
  ThreadStart,     // a thread of the runs cannot start (std::system_error from std::thread)
  RunMemory,       // a thread's memory for its runs cannot be had (std::bad_alloc)
  FiguresMemory,   // the memory for a study's run figures cannot be had (std::bad_alloc)
  ReportMemory,    // the memory for the results' texts cannot be had (std::bad_alloc)
  BlocksMemory,    // the memory for an odds' base blocks cannot be had (std::bad_alloc)
  UnnamedFile,     // the file system makes no unnamed temporary file (O_TMPFILE: EOPNOTSUPP)
  StopUnseen,      // the runs never look at an interruption, as a long run between its checks
  PutInPlace,      // a file cannot replace its predecessor (rename: EPERM, as for an append-only one)
  InterruptAfterStudy,  // a signal (SIGINT) comes right after a study is delivered and kept
};

// True: fail at this point.
using FaultHook = bool (*)(FaultPoint);

inline bool faultAt(FaultHook hook, FaultPoint point) { return hook != nullptr && hook(point); }

}  // namespace study
