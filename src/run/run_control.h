// The program's entry: reads the command line, opens the streams, prints the set-up messages,
// runs the machine and gives the exit status.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/engine.h"
#include "report/jackpot_log.h"
#include "run/shared_run.h"

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadOption = 1;       // also: the summary file could not be opened
inline constexpr int kExitLogNotOpened = 2;
inline constexpr int kExitWriteFailed = 3;     // a result could not be written

// What the process gives the program: where standard output and standard error go, the
// calendar clock in whole seconds since 1970, read once for the default seed, and how the run is
// played and written, which only tests and the fuzzer change.
struct ProgramEnvironment {
  int outputFd = 1;  // -1: standard output was closed, and every write to it fails
  int errorFd = 2;
  int64_t clock = 0;
  SpinEngine engine = bestSpinEngine();
  LogWriter logWriter = LogWriter::Fast;
  // At most this many spins per run, whatever the command line asks; 0 sets no bound. Only the
  // fuzzer sets it, so that every input runs quickly; it is no option of the program.
  uint32_t maxSpins = 0;
  // How a long run is shared among threads: environmentOfThisProcess gives it every processor
  // the process may use; tests choose their own, and the shortages the run meets.
  SharingPlan sharing;
};

// The environment of this process, for main: first puts /dev/null on every standard descriptor
// that is closed (see platform/standard_descriptors.h), so that no file the run opens can take its
// place; a closed standard output becomes outputFd -1. SIGXFSZ is ignored, so that a write past
// the file-size limit fails like any other write. The clock is read here too.
ProgramEnvironment environmentOfThisProcess();

// One whole run on an argument vector (argv[0] is the program's name); returns the exit status.
// Files are opened relative to the current directory.
int runProgram(int argc, const char* const* argv, const ProgramEnvironment& environment);

// The settings with the spin limit lowered to at most maxSpins spins (0: no bound). A spin limit
// of 0 stands for 2^32 spins, -1 for none; the jackpot limit stays and may still end the run first.
RunSettings boundSpins(RunSettings settings, uint32_t maxSpins);

// The number rule of every value option: blanks and tabs skipped, one optional sign, decimal
// digits accumulated in 32 bits with wrapping; no digits give 0.
int32_t readNumber(std::string_view text);
