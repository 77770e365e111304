// Runs the whole program in-process twice on each command line made from the fuzzer's bytes: once
// with a fast engine and a fast log writer, once with the reference loop and the general
// formatter. Everything the two runs give must be the same, byte for byte: the status, standard
// output, standard error, and every file they made (the log file, DRAVO.INF); any difference
// aborts.
//
// Input: one flag byte, then the arguments separated by NUL bytes (at most 12 of at most 64
// bytes; "/" may come anywhere, and a log file is kept inside the run's folder). Flag bits:
//   0: standard output goes to /dev/full, in both runs (else to a file that is compared);
//   1: standard error goes to /dev/full, in both runs (else to a file that is compared);
//   2-3: the fast engine: the best this processor runs, the portable one, AVX2, AVX-512 (the
//        best when the processor lacks the one asked for);
//   4-5: the fast run on one thread, or shared among 2, 3 or 8 (a run too short to be shared
//        otherwise, or whose raised odds never win, stays on one);
//   6-7: the shared run's stretches: about 300, 1000, 4000 or 20000 draws.
// Every run is bounded to 20000 spins.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "run/run_control.h"

namespace {

constexpr uint32_t kMaxSpins = 20000;

RunResult runOnce(const FuzzCommandLine& commandLine, const std::string& name, SpinEngine engine, LogWriter writer,
                  const SharingPlan& sharing = {}) {
  const std::string& folder = privateFolder();
  std::string runFolder = freshRunFolder(name);
  std::string outPath = folder + "/" + name + ".out", errPath = folder + "/" + name + ".err";
  bool fullOut = commandLine.flags & 1, fullErr = commandLine.flags & 2;
  int out = openOrAbort(fullOut ? "/dev/full" : outPath, O_WRONLY | (fullOut ? 0 : O_CREAT | O_TRUNC));
  int err = openOrAbort(fullErr ? "/dev/full" : errPath, O_WRONLY | (fullErr ? 0 : O_CREAT | O_TRUNC));

  ProgramEnvironment environment;
  environment.outputFd = out;
  environment.errorFd = err;
  environment.clock = 1;
  environment.engine = engine;
  environment.logWriter = writer;
  environment.maxSpins = kMaxSpins;
  environment.sharing = sharing;
  RunResult result;
  result.status = runInFolder(commandLine, runFolder, environment);
  ::close(out);
  ::close(err);
  if (!fullOut) result.out = contentsOf(outPath);
  if (!fullErr) result.err = contentsOf(errPath);
  result.files = entriesUnder(runFolder);
  return result;
}

SpinEngine fastEngineFor(uint8_t flags) {
  SpinEngine engine = bestSpinEngine();
  switch ((flags >> 2) & 3) {
    case 1: engine = SpinEngine::Portable; break;
    case 2: engine = SpinEngine::Avx2; break;
    case 3: engine = SpinEngine::Avx512; break;
  }
  return spinEngineSupported(engine) ? engine : bestSpinEngine();
}

SharingPlan sharingFor(uint8_t flags) {
  static constexpr unsigned kThreads[] = {1, 2, 3, 8};
  static constexpr uint64_t kStretchDraws[] = {300, 1000, 4000, 20000};
  return SharingPlan{.threads = kThreads[(flags >> 4) & 3], .minimumDraws = 0, .stretchDraws = kStretchDraws[(flags >> 6) & 3]};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  privateFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzCommandLine commandLine = commandLineOf(data, size);
  keepLogFileInside(commandLine);
  SpinEngine engine = fastEngineFor(commandLine.flags);
  SharingPlan sharing = sharingFor(commandLine.flags);
  RunResult fast = runOnce(commandLine, "fast", engine, LogWriter::Fast, sharing);
  RunResult reference = runOnce(commandLine, "reference", SpinEngine::Reference, LogWriter::General);
  if (fast.status < 0 || fast.status > 3) std::abort();  // only the program's own statuses
  std::string fastName = std::string(spinEngineName(engine)) + " + fast log writer on " +
                         std::to_string(sharing.threads) + " threads";
  expectSameResults(commandLine, "fast and reference", fastName.c_str(), fast, "reference + general formatter",
                    reference, true, true);
  return 0;
}
