// The fast engine played against the plain loop on the same settings, for the engine's tests:
// every reported jackpot, the final counters (histogram included), the generator's state and
// the result are compared, for every instruction set this machine has.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fast_spins.h"
#include "spin_loop.h"
#include "test_support.h"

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
  bool thousands = false;  // acts only on multiples of 1000, as the brief layout does, and says so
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
  report.onlyThousands = recorder.thousands;
  report.logJackpot = [](void* context, const RunSettings&, const JackpotEntry& entry) {
    Recorder& r = *static_cast<Recorder*>(context);
    if (r.thousands && entry.jackpotCount % 1000 != 0) return true;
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

Run play(SpinEngine engine, const RunSettings& settings, uint32_t state, const RunCounters& start,
         bool keep = true, int64_t failAfter = -1, bool thousands = false) {
  Run run;
  *run.counters = start;
  run.recorder.thousands = thousands;
  run.recorder.keep = keep;
  run.recorder.failAfter = failAfter;
  RandomSource random;
  random.state = state;
  RunSettings reported = settings;
  reported.logToFile = true;  // progress is reported too
  run.finished = playSpinsWith(engine, reported, random, *run.counters, recordingReport(run.recorder));
  run.state = random.state;
  return run;
}

// Plays the settings with the plain loop and every fast engine and compares everything.
void expectSameAsPlain(const RunSettings& settings, uint32_t state, const RunCounters& start = RunCounters{},
                       bool keep = true, int64_t failAfter = -1, bool thousands = false) {
  Run plain = play(SpinEngine::Plain, settings, state, start, keep, failAfter, thousands);
  for (SpinEngine engine : fastEngines()) {
    SCOPED_TRACE(std::string(engineName(engine)) + " 1/" + std::to_string(settings.denominator) + " x" +
                 std::to_string(settings.multiplier) + " -n" + std::to_string(settings.spinLimit) + " -w" +
                 std::to_string(settings.jackpotLimit) + " state " + std::to_string(state));
    Run fast = play(engine, settings, state, start, keep, failAfter, thousands);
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

}  // namespace
