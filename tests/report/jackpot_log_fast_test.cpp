// The whole program with the fast engine and the log's own line writing, against the reference loop
// and the general formatter, run in this process: the bytes of standard output, standard error,
// the log file and the summary file, and the exit status, in every layout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "report/jackpot_log.h"
#include "report/output_stream.h"
#include "run/run_control.h"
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
  ProgramEnvironment environment;
  environment.outputFd = outFd;
  environment.errorFd = errFd;
  environment.engine = reference ? SpinEngine::Reference : bestSpinEngine();
  environment.logWriter = reference ? LogWriter::General : LogWriter::Fast;
  Outputs result;
  result.status = runProgram(static_cast<int>(argv.size()), argv.data(), environment);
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

// The three benchmark workloads at full length, compared the same way.
TEST(JackpotLogTest, FastPathsWriteTheReferenceBytesOnLongRuns) {
  expectSameOutputs({"-p", "-s1", "-w200000", "-b"});
  expectSameOutputs({"-p", "-s1", "-n10000000", "-m", "-i"});
  expectSameOutputs({"-p", "-s1", "-x4", "-u7", "-w2000000", "-b"});
  expectSameOutputs({"-s2", "-n3000000", "-l", "-t", "run.log"});
}

// The log of these entries written by `writer` into a string.
std::string logOf(LogWriter writer, const RunSettings& settings, const ColourTable& colours,
                  const std::vector<JackpotEntry>& entries) {
  std::string text;
  OutputStream out(&text);
  Streams streams;
  streams.log = streams.standardOutput = streams.info = streams.message = &out;
  streams.colours = colours;
  JackpotLog log;
  log.streams = &streams;
  log.writer = writer;
  for (const JackpotEntry& entry : entries) writeEntry(log, settings, entry);
  RunCounters counters;
  counters.jackpotCount = entries.back().jackpotCount;
  counters.spinCount = entries.back().spinCount + 3;
  endLog(log, settings, counters);
  out.flush();
  return text;
}

// Counts of every size and sign, wrapped ones included, and averages at exact ties, where the
// double quotient decides, through every layout with every kind of colour table: the usual
// escapes, none, and escapes too long for the short writers.
TEST(JackpotLogTest, LogWritersWriteTheReferenceBytesForAnyCounts) {
  std::vector<JackpotEntry> entries;
  uint64_t x = 0x2545F4914F6CDD1Dull;
  auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  auto count = [&next](uint64_t r) {
    switch (r % 4) {
      case 0: return static_cast<int32_t>(r >> 40);                                 // up to 2^24
      case 1: return static_cast<int32_t>(static_cast<uint32_t>(r >> 32) >> (r >> 59));  // any size or sign
      case 2: return static_cast<int32_t>(1000 * (r >> 50));                       // a multiple of 1000
      default: return static_cast<int32_t>(next() >> 32);                          // wrapped
    }
  };
  for (int i = 0; i < 60000; ++i) {
    uint64_t r = next();
    JackpotEntry entry{static_cast<JackpotKind>(r % 3), count(next()), count(next()), count(next())};
    if (r % 5 == 0) {  // an exact tie: 200 spins an odd multiple of the jackpots
      entry.jackpotCount = static_cast<int32_t>(r >> 44) / 8 * 8 + 8;
      int64_t odd = 200 / std::gcd(entry.jackpotCount, 200) * (2 * static_cast<int64_t>(r % 4000) + 1);
      entry.spinCount = static_cast<int32_t>(odd * entry.jackpotCount / 200);
    }
    entries.push_back(entry);
  }
  ColourTable usual, plain, long_;
  makePlain(plain);
  long_.white = "\x1b[38;5;231;48;5;16m";  // 20 bytes
  RunSettings list, listCount, listRunning, listFull, table, brief;
  listCount.showCount = listFull.showCount = true;
  listRunning.showRunning = listFull.showRunning = true;
  table.table = true;
  brief.brief = true;
  for (const RunSettings& settings : {list, listCount, listRunning, listFull, table, brief}) {
    for (const ColourTable& colours : {usual, plain, long_}) {
      std::string reference = logOf(LogWriter::General, settings, colours, entries);
      EXPECT_TRUE(logOf(LogWriter::Fast, settings, colours, entries) == reference);
    }
  }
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
