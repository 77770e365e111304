// The fast engine against the plain loop: every reported jackpot, the final counters (histogram
// included), the generator's state and the result, for every instruction set this machine has.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw_scan.h"
#include "fast_spins.h"
#include "spin_loop.h"

namespace {

const char* engineName(SpinEngine engine) {
  switch (engine) {
    case SpinEngine::Plain: return "plain";
    case SpinEngine::Portable: return "portable";
    case SpinEngine::Avx2: return "avx2";
    case SpinEngine::Avx512: return "avx512";
  }
  return "?";
}

std::vector<SpinEngine> fastEngines() {
  std::vector<SpinEngine> engines;
  for (SpinEngine engine : {SpinEngine::Portable, SpinEngine::Avx2, SpinEngine::Avx512})
    if (spinEngineSupported(engine)) engines.push_back(engine);
  return engines;
}

// Everything a run reports: the entries of logJackpot and logProgress (kept, or folded into a
// checksum for long runs), and a failure of the log after a given number of jackpots.
struct Recorder {
  bool keep = true;
  int64_t failAfter = -1;  // logJackpot returns false on this jackpot (counted from 1)
  int64_t calls = 0;
  uint64_t checksum = 0;
  std::vector<JackpotEntry> entries;
  std::vector<JackpotEntry> progress;

  void add(const JackpotEntry& e, int salt) {
    uint64_t word = (static_cast<uint64_t>(static_cast<uint32_t>(e.dryCount)) << 32) ^
                    static_cast<uint32_t>(e.spinCount) ^ (static_cast<uint64_t>(e.kind) << 61) ^
                    (static_cast<uint64_t>(static_cast<uint32_t>(e.jackpotCount)) << 17) ^ static_cast<uint64_t>(salt);
    checksum = (checksum ^ word) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
};

RunReport recordingReport(Recorder& recorder) {
  RunReport report;
  report.context = &recorder;
  report.logJackpot = [](void* context, const RunSettings&, const JackpotEntry& entry) {
    Recorder& r = *static_cast<Recorder*>(context);
    r.add(entry, 0);
    if (r.keep) r.entries.push_back(entry);
    return ++r.calls != r.failAfter;
  };
  report.logProgress = [](void* context, const RunSettings&, const JackpotEntry& entry) {
    Recorder& r = *static_cast<Recorder*>(context);
    r.add(entry, 1);
    if (r.keep) r.progress.push_back(entry);
    return true;
  };
  return report;
}

bool sameEntry(const JackpotEntry& a, const JackpotEntry& b) {
  return a.kind == b.kind && a.dryCount == b.dryCount && a.jackpotCount == b.jackpotCount &&
         a.spinCount == b.spinCount;
}

std::string describe(const RunCounters& c) {
  return "spins " + std::to_string(c.spinCount) + " jackpots " + std::to_string(c.jackpotCount) + " dry " +
         std::to_string(c.dryCount) + " variations " + std::to_string(c.variationCount) + " series " +
         std::to_string(c.seriesCount) + " chainTotal " + std::to_string(c.chainTotal) + " chain " +
         std::to_string(c.chainLength) + " max " + std::to_string(c.maxChain) + " raised " +
         std::to_string(c.raisedLeft) + " threshold " + std::to_string(c.threshold);
}

struct Run {
  bool finished = false;
  uint32_t state = 0;
  Recorder recorder;
  std::unique_ptr<RunCounters> counters = std::make_unique<RunCounters>();
};

RunSettings settingsFor(int16_t denominator, int16_t multiplier, int32_t spinLimit, int32_t jackpotLimit) {
  RunSettings settings;
  settings.denominator = denominator;
  settings.multiplier = multiplier;
  settings.drawLimit = static_cast<int16_t>(32767 / denominator * denominator);
  settings.spinLimit = spinLimit;
  settings.jackpotLimit = jackpotLimit;
  settings.logToFile = true;  // progress is reported too
  return settings;
}

Run play(SpinEngine engine, const RunSettings& settings, uint32_t state, const RunCounters& start,
         bool keep = true, int64_t failAfter = -1) {
  Run run;
  *run.counters = start;
  run.recorder.keep = keep;
  run.recorder.failAfter = failAfter;
  RandomSource random;
  random.state = state;
  run.finished = playSpinsWith(engine, settings, random, *run.counters, recordingReport(run.recorder));
  run.state = random.state;
  return run;
}

// Plays the settings with the plain loop and every fast engine and compares everything.
void expectSameAsPlain(const RunSettings& settings, uint32_t state, const RunCounters& start = RunCounters{},
                       bool keep = true, int64_t failAfter = -1) {
  Run plain = play(SpinEngine::Plain, settings, state, start, keep, failAfter);
  for (SpinEngine engine : fastEngines()) {
    SCOPED_TRACE(std::string(engineName(engine)) + " 1/" + std::to_string(settings.denominator) + " x" +
                 std::to_string(settings.multiplier) + " -n" + std::to_string(settings.spinLimit) + " -w" +
                 std::to_string(settings.jackpotLimit) + " state " + std::to_string(state));
    Run fast = play(engine, settings, state, start, keep, failAfter);
    EXPECT_EQ(fast.finished, plain.finished);
    EXPECT_EQ(fast.state, plain.state);
    EXPECT_EQ(fast.recorder.checksum, plain.recorder.checksum);
    ASSERT_EQ(fast.recorder.entries.size(), plain.recorder.entries.size());
    for (size_t i = 0; i < plain.recorder.entries.size(); ++i)
      ASSERT_TRUE(sameEntry(fast.recorder.entries[i], plain.recorder.entries[i])) << "jackpot " << i;
    ASSERT_EQ(fast.recorder.progress.size(), plain.recorder.progress.size());
    for (size_t i = 0; i < plain.recorder.progress.size(); ++i)
      ASSERT_TRUE(sameEntry(fast.recorder.progress[i], plain.recorder.progress[i])) << "progress " << i;
    EXPECT_EQ(describe(*fast.counters), describe(*plain.counters));
    EXPECT_TRUE(fast.counters->chainHistogram == plain.counters->chainHistogram);
  }
}

TEST(DrawOddsTest, ClassifiesEveryDrawAsTheRemainderDoes) {
  for (int d = 4; d <= 999; ++d) {
    int drawLimit = 32767 / d * d;
    for (int t : {-1, 0, 1, 2, 7, d / 2, d - 1, d, d + 1}) {
      DrawOdds odds = makeDrawOdds(drawLimit, d, t);
      for (uint32_t v = 0; v < 32768; ++v)
        if (drawWins(odds, v) != (static_cast<int>(v % static_cast<uint32_t>(d)) < t))
          FAIL() << "1/" << d << " threshold " << t << " draw " << v;
    }
  }
}

// Every kernel finds the same spin from the same state, whatever the bound on the spins.
TEST(DrawScanTest, KernelsAgreeOnEveryBound) {
  std::vector<DrawScan> kernels = {scanDrawsPortable};
#if DRAVO_X86_KERNELS
  if (spinEngineSupported(SpinEngine::Avx2)) kernels.push_back(scanDrawsAvx2);
  if (spinEngineSupported(SpinEngine::Avx512)) kernels.push_back(scanDrawsAvx512);
#endif
  uint32_t seedState = 12345;
  for (int d : {4, 391, 999}) {
    for (int t : {0, 1, 7}) {
      DrawOdds odds = makeDrawOdds(32767 / d * d, d, t);
      for (uint64_t maxSpins : {1, 2, 63, 64, 65, 127, 128, 129, 1000, 100000}) {
        for (int trial = 0; trial < 20; ++trial) {
          seedState = seedState * 1103515245u + 12345u;
          uint32_t expectedState = seedState;
          ScanResult expected = scanDrawsPortable(odds, expectedState, maxSpins);
          for (DrawScan kernel : kernels) {
            uint32_t s = seedState;
            ScanResult got = kernel(odds, s, maxSpins);
            ASSERT_EQ(got.spins, expected.spins) << "1/" << d << " t" << t << " max " << maxSpins;
            ASSERT_EQ(got.won, expected.won);
            ASSERT_EQ(s, expectedState);
          }
        }
      }
    }
  }
}

// Denominators across the range and its edges, each with the usual factor, factors at and above
// the denominator, factors that can never win, and both kinds of limit.
TEST(FastSpinsTest, MatchesThePlainLoopAcrossSettings) {
  uint32_t seed = 1;
  for (int16_t d : {4, 5, 7, 8, 13, 64, 97, 100, 255, 256, 352, 371, 391, 500, 512, 777, 997, 998, 999}) {
    for (int16_t m : {int16_t{7}, int16_t{0}, int16_t{-3}, int16_t{1}, int16_t{2}, static_cast<int16_t>(d - 1), d,
                      static_cast<int16_t>(d + 4), int16_t{32767}, int16_t{-32768}}) {
      seed = seed * 69069u + 1u;
      expectSameAsPlain(settingsFor(d, m, 150000, -1), seed & 0xffffu);
      expectSameAsPlain(settingsFor(d, m, 400000, 700), (seed >> 16) & 0xffffu);
    }
  }
}

// Spin and jackpot limits met anywhere inside a block, from the run's start and after a jackpot.
TEST(FastSpinsTest, StopsWhereThePlainLoopStops) {
  for (uint32_t seed : {1u, 2u, 77u}) {
    for (int32_t limit = 1; limit <= 200; ++limit) expectSameAsPlain(settingsFor(391, 7, limit, -1), seed);
    for (int32_t limit = 440; limit <= 520; ++limit) expectSameAsPlain(settingsFor(391, 7, limit, -1), seed);
    for (int32_t limit = 0; limit <= 12; ++limit) expectSameAsPlain(settingsFor(391, 7, -1, limit), seed);
    for (int32_t limit = 0; limit <= 40; ++limit) expectSameAsPlain(settingsFor(4, 7, 1000, limit), seed);
  }
  // -w0: the first spin loses and ends the run, or wins and the run goes on to the spin limit.
  for (uint32_t seed = 0; seed < 300; ++seed) expectSameAsPlain(settingsFor(4, 7, 5000, 0), seed);
  // Both limits the same spin.
  expectSameAsPlain(settingsFor(391, 7, 3798, 10), 1);
}

// A report that fails stops both at the same jackpot, with the same counters.
TEST(FastSpinsTest, StopsAtTheFailedReport) {
  for (int64_t failAfter : {1, 2, 9, 500})
    for (int16_t d : {4, 391}) expectSameAsPlain(settingsFor(d, 7, 10000000, -1), 3, RunCounters{}, true, failAfter);
}

// Counters near the top of their range wrap as the plain loop wraps them, and a spin limit is met
// after the spin counter has wrapped.
TEST(FastSpinsTest, WrapsCountersAsThePlainLoop) {
  RunCounters start;
  start.spinCount = INT32_MAX - 30000;
  start.jackpotCount = INT32_MAX - 40;
  start.dryCount = INT32_MAX - 100;
  start.variationCount = INT32_MAX - 5;
  start.seriesCount = INT32_MAX - 2;
  start.chainTotal = INT32_MAX - 10;
  start.chainLength = 32760;
  start.maxChain = 32767;
  start.raisedLeft = 2;
  start.threshold = 7;
  for (int16_t d : {4, 97, 391}) {
    expectSameAsPlain(settingsFor(d, 7, INT32_MIN + 60000, -1), 5, start);
    expectSameAsPlain(settingsFor(d, 7, -1, INT32_MIN + 100), 6, start);
    expectSameAsPlain(settingsFor(d, d, INT32_MIN + 60000, -1), 5, start);
  }
  RunCounters nearZero;
  nearZero.spinCount = -200000;
  expectSameAsPlain(settingsFor(391, 7, 0, -1), 8, nearZero);  // a spin limit of 0 is met on the wrap
}

// Long runs, checksummed: the brief workload and frequent wins, each hundreds of millions of spins.
TEST(FastSpinsLongTest, LongRunsMatch) {
  expectSameAsPlain(settingsFor(391, 7, -1, 1000000), 1, RunCounters{}, false);
  expectSameAsPlain(settingsFor(4, 7, -1, 20000000), 1, RunCounters{}, false);
  expectSameAsPlain(settingsFor(999, 3, 300000000, -1), 7, RunCounters{}, false);
}

// A mode that can never win, entered with the spin counter at its limit: 2^32 spins to the stop.
TEST(FastSpinsLongTest, UnwinnableModeRunsAllTwoToThe32Spins) {
  RunCounters start;
  start.spinCount = 12345;
  start.raisedLeft = 2;
  start.threshold = 0;
  RunSettings settings = settingsFor(391, 0, 12345, -1);
  expectSameAsPlain(settings, 99, start, false);
}

}  // namespace
