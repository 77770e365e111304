// Runs the whole program in-process, through the same start-up as main, with some of the
// standard descriptors 0, 1 and 2 really closed, and once more with all of them open; the results
// must be the same. A closed standard output is a failed write, so the run with all open then
// has standard output on /dev/full; a closed standard error and a closed standard input change
// nothing. Compared: the status, every file the runs made (the log file, DRAVO.INF), and
// standard output and standard error wherever the closed run has them open.
//
// Input: one flag byte, then the arguments as for output_fuzzer. Flag bits 0, 1 and 2 close
// standard input, output and error (none set: all three). Every run is bounded to 20000 spins.
//
// The fuzzer's own descriptors 0, 1 and 2 are put back after each run. Sanitizer reports go to
// the fuzzer's standard error all the time; libFuzzer's own lines on a crash inside a run are
// lost while its standard error is closed, but the crashing input is still written.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "run/run_control.h"

extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace {

constexpr uint32_t kMaxSpins = 20000;

int savedFds[3] = {-1, -1, -1};  // the fuzzer's own standard descriptors, kept aside
int nullFd = -1;

// Puts `source` on descriptor `fd`, or closes it when source is -1.
void putOn(int fd, int source) {
  if (source < 0)
    ::close(fd);
  else if (::dup2(source, fd) < 0)
    fuzzFatal("dravo fuzzer: dup2");
}

// A run with the descriptors of `closedMask` (bit n: descriptor n) closed; standard output on
// /dev/full when `fullOut`, else the open ones on files in the private folder.
RunResult runWith(const FuzzCommandLine& commandLine, const std::string& name, unsigned closedMask, bool fullOut) {
  const std::string& folder = privateFolder();
  std::string runFolder = freshRunFolder(name);
  std::string outPath = folder + "/" + name + ".out", errPath = folder + "/" + name + ".err";
  int out = -1, err = -1;
  if (!(closedMask & 2)) out = openOrAbort(fullOut ? "/dev/full" : outPath, O_WRONLY | (fullOut ? 0 : O_CREAT | O_TRUNC));
  if (!(closedMask & 4)) err = openOrAbort(errPath, O_WRONLY | O_CREAT | O_TRUNC);
  putOn(0, closedMask & 1 ? -1 : nullFd);
  putOn(1, out);
  putOn(2, err);
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);

  ProgramEnvironment environment = environmentOfThisProcess();
  environment.clock = 1;
  environment.maxSpins = kMaxSpins;
  RunResult result;
  result.status = runInFolder(commandLine, runFolder, environment);
  for (int fd = 0; fd < 3; ++fd) putOn(fd, savedFds[fd]);

  if (!(closedMask & 2) && !fullOut) result.out = contentsOf(outPath);
  if (!(closedMask & 4)) result.err = contentsOf(errPath);
  result.files = entriesUnder(runFolder);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  privateFolder();
  for (int fd = 0; fd < 3; ++fd) savedFds[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  nullFd = openOrAbort("/dev/null", O_RDWR);
  if (__sanitizer_set_report_fd != nullptr && savedFds[2] >= 0)
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(savedFds[2])));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzCommandLine commandLine = commandLineOf(data, size);
  keepLogFileInside(commandLine);
  unsigned closedMask = commandLine.flags & 7 ? commandLine.flags & 7 : 7;
  bool outClosed = closedMask & 2, errClosed = closedMask & 4;
  RunResult open = runWith(commandLine, "open", 0, outClosed);
  RunResult closed = runWith(commandLine, "closed", closedMask, false);
  if (open.status < 0 || open.status > 3) std::abort();  // only the program's own statuses
  static const char* const kNames[8] = {"",
                                        "standard input closed",
                                        "standard output closed",
                                        "standard input and output closed",
                                        "standard error closed",
                                        "standard input and error closed",
                                        "standard output and error closed",
                                        "all three closed"};
  expectSameResults(commandLine, "closed descriptors", outClosed ? "all open, standard output full" : "all open",
                    open, kNames[closedMask], closed, !outClosed, !errClosed, savedFds[2] >= 0 ? savedFds[2] : 2);
  return 0;
}
