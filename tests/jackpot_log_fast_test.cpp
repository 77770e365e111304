// The whole program with the fast engine and the log's own line writing, against the plain loop
// and the general formatter, run in this process: the bytes of standard output, standard error,
// the log file and the summary file, and the exit status, in every layout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fast_spins.h"
#include "jackpot_log.h"
#include "run_control.h"
#include "test_support.h"

namespace {

struct Outputs {
  int status = -1;
  std::string out, err, log, info;
};

// Runs the arguments in a fresh directory, on the reference paths or the fast ones; standard
// output goes to `stdoutPath` when one is given.
Outputs runInProcess(const std::vector<std::string>& args, bool reference, const std::string& stdoutPath = "") {
  TempDir dir;
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  int outFd = ::open(stdoutPath.empty() ? "stdout" : stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int errFd = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  std::vector<const char*> argv = {"dravo"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  useSpinEngine(reference ? SpinEngine::Plain : bestSpinEngine());
  useGeneralFormatterForLog(reference);
  Outputs result;
  result.status = runProgram(static_cast<int>(argv.size()), argv.data(), ProgramEnvironment{outFd, errFd, 0});
  useSpinEngine(bestSpinEngine());
  useGeneralFormatterForLog(false);
  ::close(outFd);
  ::close(errFd);
  std::filesystem::current_path(previous);
  result.out = dir.file("stdout");
  result.err = dir.file("stderr");
  result.log = dir.file("run.log");
  result.info = dir.file("DRAVO.INF");
  return result;
}

void expectSameOutputs(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
  std::string shown;
  for (const std::string& arg : args) shown += arg + " ";
  SCOPED_TRACE(shown);
  Outputs reference = runInProcess(args, true, stdoutPath);
  Outputs fast = runInProcess(args, false, stdoutPath);
  EXPECT_EQ(fast.status, reference.status);
  EXPECT_TRUE(fast.out == reference.out) << "standard output differs";
  EXPECT_TRUE(fast.err == reference.err) << "standard error differs";
  EXPECT_TRUE(fast.log == reference.log) << "log file differs";
  EXPECT_TRUE(fast.info == reference.info) << "summary file differs";
}

// Every layout, coloured and plain, on standard output and in a log file (with its progress
// lines on standard error), with the summary on standard output or in its file.
TEST(JackpotLogTest, FastPathsWriteTheReferenceBytes) {
  const std::vector<std::vector<std::string>> layouts = {
      {}, {"-m"}, {"-i"}, {"-m", "-i"}, {"-l"}, {"-l", "-t"}, {"-b"}, {"-B"}, {"-T", "-m", "-i"}};
  const std::vector<std::vector<std::string>> runs = {
      {"-s1", "-n300000"}, {"-s7", "-w4321"}, {"-s3", "-x4", "-u7", "-w25000"}, {"-s1", "-u0", "-n50000"},
      {"-s1", "-w0"},      {"-s9", "-x999", "-u999", "-n200000"}};
  for (const auto& layout : layouts) {
    for (const auto& run : runs) {
      for (bool plain : {false, true}) {
        for (bool logFile : {false, true}) {
          std::vector<std::string> args;
          if (plain) args.push_back("-p");
          args.insert(args.end(), run.begin(), run.end());
          args.insert(args.end(), layout.begin(), layout.end());
          if (logFile) args.push_back("run.log");
          expectSameOutputs(args);
        }
      }
    }
  }
}

// The workloads at full length, compared the same way.
TEST(JackpotLogTest, FastPathsWriteTheReferenceBytesOnLongRuns) {
  expectSameOutputs({"-p", "-s1", "-w200000", "-b"});
  expectSameOutputs({"-p", "-s1", "-n10000000", "-m", "-i"});
  expectSameOutputs({"-p", "-s1", "-x4", "-u7", "-w2000000", "-b"});
  expectSameOutputs({"-s2", "-n3000000", "-l", "-t", "run.log"});
}

// A log that cannot be written stops the run at the same point, with the same message and status.
TEST(JackpotLogTest, WriteFailureIsDetectedOnTheFastPath) {
  for (const char* layout : {"-m", "-l", "-b"}) {
    expectSameOutputs({"-p", "-s1", "-n2000000", layout}, "/dev/full");
    Outputs fast = runInProcess({"-p", "-s1", "-n2000000", layout}, false, "/dev/full");
    EXPECT_EQ(fast.status, kExitWriteFailed) << layout;
  }
}

}  // namespace
