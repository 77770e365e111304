// One run shared among threads against the same run on one thread: every byte of standard
// output, standard error, the log file and the summary file, and the exit status, over layouts,
// both limits, settings, seeds, engines and stretch lengths, and with a log that fails partway.
#include "shared_run_comparison.h"

namespace {

using namespace shared_run_comparison;

// Every layout, with the log on standard output or in a file (with its progress lines), and the
// summary on standard output or in its file.
const std::vector<std::vector<std::string>> kLayouts = {
    {"-p"}, {"-m", "-i"}, {"-p", "-m"}, {"-p", "-i"}, {"-p", "-l"}, {"-l", "-t"}, {"-p", "-b"}, {"-p", "-B"},
    {"-p", "-T", "-m", "-i"}, {"-p", "-b", "run.log"}, {"-p", "-m", "-i", "run.log"}, {"-l", "run.log"}};

// Spin and jackpot limits, a limit met by the first jackpots, and odds where the raised mode
// wins every spin, where it has the base odds, and where wins are frequent in both modes.
const std::vector<std::vector<std::string>> kRuns = {
    {"-s1", "-n400000"},           {"-s7", "-w2345"},     {"-s3", "-x4", "-u7", "-w60000"},
    {"-s5", "-x100", "-u100", "-n150000"}, {"-s9", "-x999", "-u1", "-n600000"}, {"-s2", "-x8", "-u3", "-n100000"},
    {"-s4", "-w3"}};

TEST(SharedRunTest, EveryLayoutAndLimitWritesTheBytesOfOneThread) {
  for (const auto& layout : kLayouts)
    for (const auto& settings : kRuns) {
      std::vector<std::string> args = settings;
      args.insert(args.end(), layout.begin(), layout.end());
      expectSame(args, Way{.threads = 4, .stretchDraws = 20000});
    }
}

// Short stretches put their ends, the searches that fail and the limits everywhere: inside a
// chain, at a stretch's last jackpot, on the first spin after it.
TEST(SharedRunTest, StretchesOfAnyLengthAndEveryEngineGiveTheSameRun) {
  std::vector<SpinEngine> engines = {SpinEngine::Reference, SpinEngine::Portable};
  for (SpinEngine engine : {SpinEngine::Avx2, SpinEngine::Avx512})
    if (spinEngineSupported(engine)) engines.push_back(engine);
  for (SpinEngine engine : engines)
    for (uint64_t draws : {700u, 3001u, 65536u})
      for (const char* limit : {"-w1000", "-w1001", "-w4999", "-n199999", "-n200000"})
        for (const char* layout : {"-b", "-l", "-t"})
          expectSame({"-p", "-s11", limit, layout}, Way{.threads = 3, .stretchDraws = draws, .engine = engine});
}

TEST(SharedRunTest, TheGeneralFormatterAndManyThreadsGiveTheSameRun) {
  for (unsigned threads : {2u, 16u})
    for (const char* layout : {"-m", "-l", "-b"})
      expectSame({"-s13", "-i", "-n300000", layout, "-t"},
                 Way{.threads = threads, .stretchDraws = 9000, .writer = LogWriter::General});
}

// The log file fails partway: the run stops after the same line, with the same progress lines
// before it and the same message, whether the failing block is full of short lines or long ones.
TEST(SharedRunTest, ALogThatFailsPartwayStopsAfterTheSameLine) {
  for (uint64_t limit : {4096u, 65536u, 65536u * 3 + 100})
    for (uint64_t draws : {50000u, 1u << 20})
      for (const char* layout : {"-m", "-l", "-b"})
        expectSame({"-p", "-s1", "-i", "-n3000000", layout, "run.log"},
                   Way{.threads = 4, .stretchDraws = draws, .fileLimit = limit});
}

// Memory that cannot be reserved, or a thread that cannot start, the first, one in the middle or
// the last: the run goes on on one thread, with its bytes, a log that fails partway included.
TEST(SharedRunTest, AShortageBeforeTheThreadsStartLeavesTheRunToOneThread) {
  struct Shortage {
    bool reservationFails;
    int threadThatFails;
  } shortages[] = {{true, -1}, {false, 0}, {false, 1}, {false, 3}};
  for (const Shortage& shortage : shortages) {
    SCOPED_TRACE(shortage.reservationFails ? "no memory" : "thread " + std::to_string(shortage.threadThatFails));
    Way shared{.threads = 4,
               .stretchDraws = 20000,
               .reservationFails = shortage.reservationFails,
               .threadThatFails = shortage.threadThatFails};
    for (const auto& layout : std::vector<std::vector<std::string>>{{"-b"}, {"-l", "-t"}, {"-m", "-i", "run.log"}}) {
      std::vector<std::string> args = {"-p", "-s3", "-w3000"};
      args.insert(args.end(), layout.begin(), layout.end());
      expectSame(args, shared);
    }
    Way failing = shared;
    failing.fileLimit = 65536 + 100;
    expectSame({"-p", "-s1", "-i", "-n3000000", "-m", "run.log"}, failing);
  }
}

// Runs that stay on one thread: raised odds that never win, a jackpot limit of 0, and plans too
// short for their run.
TEST(SharedRunTest, RunsThatCannotBeSharedStayOnOneThread) {
  RunSettings settings;
  SharingPlan plan{.threads = 8, .minimumDraws = 1000000};
  EXPECT_FALSE(worthSharing(settings, plan));  // 100000 spins
  settings.spinLimit = 20000000;
  EXPECT_TRUE(worthSharing(settings, plan));
  EXPECT_FALSE(worthSharing(settings, SharingPlan{.threads = 1, .minimumDraws = 0}));
  settings.jackpotLimit = 0;
  EXPECT_FALSE(worthSharing(settings, plan));
  settings.jackpotLimit = -1;
  settings.multiplier = 0;
  EXPECT_FALSE(worthSharing(settings, plan));
  expectSame({"-p", "-s1", "-u0", "-n300000", "-t"}, Way{.threads = 4, .stretchDraws = 5000});
  expectSame({"-p", "-s1", "-w0", "-t"}, Way{.threads = 4, .stretchDraws = 5000});
}

}  // namespace
