// Runs the program in a child process, on one thread or shared among several, and compares
// every byte it writes; for the shared-run tests.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/run_control.h"
#include "run/shared_run.h"
#include "child_process.h"
#include "test_support.h"

namespace shared_run_comparison {

struct Outputs {
  int status = -1;
  std::string out, err, log, info;
};

struct Way {
  unsigned threads = 1;
  uint64_t stretchDraws = 0;
  SpinEngine engine = bestSpinEngine();
  LogWriter writer = LogWriter::Fast;
  uint64_t fileLimit = 0;  // the largest file the run may write, 0: no limit
  bool discardOutput = false;  // standard output to /dev/null
  bool reservationFails = false;  // the shortages of SharingPlan
  int threadThatFails = -1;
};

// Runs the program in a child process in a fresh directory, so that its files and a file size
// limit stay there.
inline Outputs run(const std::vector<std::string>& args, const Way& way, long* peakKilobytes = nullptr) {
  TempDir dir;
  rusage usage{};
  int status = waitForChild(startChild([&] {
    if (::chdir(dir.path().c_str()) != 0) return 126;
    int out = way.discardOutput ? ::open("/dev/null", O_WRONLY) : ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (way.fileLimit != 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
      rlimit limit{way.fileLimit, way.fileLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<const char*> argv = {"dravo"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    ProgramEnvironment environment;
    environment.outputFd = out;
    environment.errorFd = err;
    environment.engine = way.engine;
    environment.logWriter = way.writer;
    environment.sharing.threads = way.threads;
    environment.sharing.minimumDraws = 0;
    environment.sharing.stretchDraws = way.stretchDraws;
    environment.sharing.reservationFails = way.reservationFails;
    environment.sharing.threadThatFails = way.threadThatFails;
    return runProgram(static_cast<int>(argv.size()), argv.data(), environment);
  }), &usage);
  if (peakKilobytes != nullptr) *peakKilobytes = usage.ru_maxrss;
  Outputs result;
  result.status = status;
  result.out = dir.file("stdout");
  result.err = dir.file("stderr");
  result.log = dir.file("run.log");
  result.info = dir.file("DRAVO.INF");
  return result;
}

inline std::string shown(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

inline void expectSame(const std::vector<std::string>& args, const Way& shared, Way single = {}) {
  SCOPED_TRACE(shown(args) + "on " + std::to_string(shared.threads) + " threads, stretches of " +
               std::to_string(shared.stretchDraws) + " draws, engine " + spinEngineName(shared.engine));
  single.engine = shared.engine;
  single.writer = shared.writer;
  single.fileLimit = shared.fileLimit;
  Outputs one = run(args, single);
  Outputs many = run(args, shared);
  EXPECT_EQ(many.status, one.status);
  EXPECT_TRUE(many.out == one.out) << "standard output differs";
  EXPECT_TRUE(many.err == one.err) << "standard error differs: " << decoded(many.err) << " / " << decoded(one.err);
  EXPECT_TRUE(many.log == one.log) << "log file differs";
  EXPECT_TRUE(many.info == one.info) << "summary file differs";
}

}  // namespace shared_run_comparison
