// The machine model, observed through a report that records every call: jackpot kinds and dry
// spells, the raised-odds states, the stop rule, the chain counters and the histogram.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/output_stream.h"
#include "engine/machine.h"
#include "engine/reference_loop.h"
#include "run/run_spins.h"
#include "run_spins_alone.h"
#include "test_support.h"

namespace {

// Every report call in order: "begin", "jackpot", "progress", "end", "summary".
struct Recorder {
  std::vector<std::string> calls;
  std::vector<JackpotEntry> entries;
  std::vector<JackpotEntry> progress;
  RunCounters summaryCounters;  // as writeSummary saw them
};

RunReport recordingReport(Recorder& recorder) {
  RunReport report;
  report.context = &recorder;
  report.beginLog = [](void* c, const RunSettings&) { static_cast<Recorder*>(c)->calls.push_back("begin"); };
  report.logJackpot = [](void* c, const RunSettings&, const JackpotEntry& entry) {
    auto* r = static_cast<Recorder*>(c);
    r->calls.push_back("jackpot");
    r->entries.push_back(entry);
    return true;
  };
  report.logProgress = [](void* c, const RunSettings&, const JackpotEntry& entry) {
    auto* r = static_cast<Recorder*>(c);
    r->calls.push_back("progress");
    r->progress.push_back(entry);
    return true;
  };
  report.endLog = [](void* c, const RunSettings&, const RunCounters&) {
    static_cast<Recorder*>(c)->calls.push_back("end");
  };
  report.writeSummary = [](void* c, const RunSettings&, const RunCounters& counters) {
    auto* r = static_cast<Recorder*>(c);
    r->calls.push_back("summary");
    r->summaryCounters = counters;
  };
  return report;
}

// A whole run from seed 1 with a recording report; the counters are large, so they live on the heap.
struct Run {
  Recorder recorder;
  std::unique_ptr<RunCounters> counters = std::make_unique<RunCounters>();
  std::string messages;
};

std::unique_ptr<Run> play(const RunSettings& settings, uint16_t seed = 1) {
  auto run = std::make_unique<Run>();
  RandomSource random;
  random.seed(seed);
  std::string standardOutput;
  OutputStream message(&run->messages), output(&standardOutput);
  Streams streams;
  streams.message = &message;
  streams.standardOutput = streams.log = streams.info = &output;
  EXPECT_TRUE(runSpins(SpinEngine::Reference, settings, random, *run->counters, recordingReport(run->recorder), streams));
  message.flush();
  output.flush();
  EXPECT_EQ(standardOutput, "");
  return run;
}

std::map<int, int> histogramOf(const RunCounters& counters) {
  std::map<int, int> cells;
  for (size_t i = 0; i < counters.chainHistogram.size(); ++i)
    if (counters.chainHistogram[i] != 0) cells[static_cast<int>(i)] = counters.chainHistogram[i];
  return cells;
}

// A generator whose next value is `value`: the state that steps to value << 16.
RandomSource sourceWhoseNextIs(uint16_t value) {
  RandomSource random;
  random.state = stateBefore(static_cast<uint32_t>(value) << 16);
  return random;
}

constexpr JackpotKind N = JackpotKind::Normal;
constexpr JackpotKind V = JackpotKind::Variation;
constexpr JackpotKind I = JackpotKind::NormalInVariation;

TEST(RunSpinsTest, FirstEightJackpotsOfSeedOne) {
  auto run = play(settingsFor(391, 7, -1, 8));
  struct Expected {
    JackpotKind kind;
    int32_t dry, jackpots, spins;
  } expected[] = {{N, 456, 1, 456},   {N, 341, 2, 797},   {N, 648, 3, 1445}, {N, 1062, 4, 2507},
                  {V, 945, 5, 3452},  {V, 156, 6, 3608},  {I, 30, 7, 3638},  {I, 39, 8, 3677}};
  const std::vector<JackpotEntry>& entries = run->recorder.entries;
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].kind, expected[i].kind) << "jackpot " << i + 1;
    EXPECT_EQ(entries[i].dryCount, expected[i].dry) << "jackpot " << i + 1;
    EXPECT_EQ(entries[i].jackpotCount, expected[i].jackpots) << "jackpot " << i + 1;
    EXPECT_EQ(entries[i].spinCount, expected[i].spins) << "jackpot " << i + 1;
  }
  // The eighth jackpot finishes a chain of four.
  const RunCounters& c = *run->counters;
  EXPECT_EQ(c.spinCount, 3677);
  EXPECT_EQ(c.seriesCount, 1);
  EXPECT_EQ(c.variationCount, 2);
  EXPECT_EQ(c.chainTotal, 4);
  EXPECT_EQ(c.maxChain, 4);
  EXPECT_EQ(c.chainLength, 0);
  EXPECT_EQ(c.raisedLeft, 0);
  EXPECT_EQ(c.threshold, 1);
  EXPECT_EQ(c.dryCount, 0);
  EXPECT_EQ(histogramOf(c), (std::map<int, int>{{4, 1}}));
}

TEST(RunSpinsTest, HundredThousandSpinsOfSeedOne) {
  RunSettings settings = settingsFor(391, 7, 100000, -1);
  settings.summary = true;
  auto run = play(settings);
  const RunCounters& c = *run->counters;
  EXPECT_EQ(c.spinCount, 100000);
  EXPECT_EQ(c.jackpotCount, 541);
  EXPECT_EQ(c.variationCount, 193);
  EXPECT_EQ(c.seriesCount, 89);
  EXPECT_EQ(c.chainTotal, 408);
  EXPECT_EQ(c.maxChain, 14);
  EXPECT_EQ(c.raisedLeft, 0);  // every chain begun has finished
  // Cells 0, 1 and 2 stay zero: a chain is at least three jackpots long.
  EXPECT_EQ(histogramOf(c), (std::map<int, int>{{3, 41}, {4, 17}, {5, 9}, {6, 6}, {7, 7}, {8, 3}, {9, 3},
                                                {10, 1}, {12, 1}, {14, 1}}));

  // beginLog, logJackpot and logProgress for each jackpot, endLog, the summary with the final
  // counters, then the closing message.
  std::vector<std::string> calls = {"begin"};
  for (int i = 0; i < 541; ++i) calls.insert(calls.end(), {"jackpot", "progress"});
  calls.push_back("end");
  calls.push_back("summary");
  EXPECT_EQ(run->recorder.calls, calls);
  EXPECT_EQ(run->recorder.summaryCounters.spinCount, 100000);
  EXPECT_EQ(run->recorder.summaryCounters.chainTotal, 408);
  EXPECT_EQ(run->messages, encoded(closingText(true)));
}

TEST(RunSpinsTest, ClosingMessageAndNoSummaryUnlessAsked) {
  auto run = play(settingsFor(391, 7, 10, -1));
  EXPECT_EQ(run->recorder.calls, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(run->messages, encoded(closingText(true)));
}

// The engine hands each jackpot to logProgress right after logJackpot; the log decides which of
// them get a progress line (its own tests).
TEST(RunSpinsTest, ProgressFollowsEveryJackpot) {
  auto run = play(settingsFor(391, 7, -1, 20));
  const Recorder& r = run->recorder;
  ASSERT_EQ(r.progress.size(), 20u);
  for (size_t i = 0; i < r.progress.size(); ++i) {
    EXPECT_EQ(r.calls[1 + 2 * i], "jackpot");
    EXPECT_EQ(r.calls[2 + 2 * i], "progress");
    EXPECT_EQ(r.progress[i].jackpotCount, r.entries[i].jackpotCount);
    EXPECT_EQ(r.progress[i].dryCount, r.entries[i].dryCount);
    EXPECT_EQ(r.progress[i].spinCount, r.entries[i].spinCount);
  }
  EXPECT_EQ(r.calls.size(), 1 + 40 + 1u);
}

TEST(RunSpinsTest, StopRule) {
  struct Case {
    const char* name;
    RunSettings settings;
    int32_t spins, jackpots, series, chainTotal;
    int16_t raisedLeft;
  } cases[] = {
      {"-w10 stops with a chain running", settingsFor(391, 7, -1, 10), 3798, 10, 2, 4, 2},
      {"-w0: the first spin loses", settingsFor(391, 7, -1, 0), 1, 0, 0, 0, 0},
      {"-u0 -w5: the variation jackpot meets the limit", settingsFor(391, 0, -1, 5), 3452, 5, 1, 0, 2},
      {"-u0: nothing is won after the variation jackpot", settingsFor(391, 0, 50000, -1), 50000, 5, 1, 0, 2},
      {"-u-3 acts as -u0", settingsFor(391, -3, 50000, -1), 50000, 5, 1, 0, 2},
      {"the spin limit comes first", settingsFor(391, 7, 3700, 9), 3700, 8, 1, 4, 0},
      {"the jackpot limit comes first", settingsFor(391, 7, 3700, 3), 1445, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto run = play(c.settings);
    const RunCounters& counters = *run->counters;
    EXPECT_EQ(counters.spinCount, c.spins) << c.name;
    EXPECT_EQ(counters.jackpotCount, c.jackpots) << c.name;
    EXPECT_EQ(run->recorder.entries.size(), static_cast<size_t>(c.jackpots)) << c.name;
    EXPECT_EQ(counters.seriesCount, c.series) << c.name;
    EXPECT_EQ(counters.chainTotal, c.chainTotal) << c.name;
    EXPECT_EQ(counters.raisedLeft, c.raisedLeft) << c.name;
  }
}

TEST(RunSpinsTest, MultiplierAtOrAboveTheDenominatorWinsEveryRaisedSpin) {
  for (int16_t multiplier : {391, 392, 1000}) {
    auto run = play(settingsFor(391, multiplier, 100000, -1));
    int16_t raisedLeft = 0;
    int raisedJackpots = 0;
    for (const JackpotEntry& entry : run->recorder.entries) {
      if (raisedLeft > 0) {
        EXPECT_EQ(entry.dryCount, 1) << "multiplier " << multiplier << ", jackpot " << entry.jackpotCount;
        EXPECT_NE(entry.kind, N);
        ++raisedJackpots;
      } else {
        EXPECT_NE(entry.kind, I);
      }
      if (entry.kind == V) raisedLeft = 2;
      else if (entry.kind == I) --raisedLeft;
    }
    EXPECT_GT(raisedJackpots, 100) << "multiplier " << multiplier;
  }
}

// Counters with a guard after them, so that a write past the histogram shows.
struct GuardedCounters {
  RunCounters counters;
  std::array<int16_t, 256> guard{};
};

TEST(RunSpinsTest, RaisedOddsStates) {
  struct Case {
    int16_t raisedLeft;
    bool variation;  // the variation lottery wins
    JackpotKind kind;
    int16_t raisedLeftAfter, thresholdAfter, chainLengthAfter;
    int32_t seriesAfter;
  } cases[] = {
      // base: a variation jackpot begins a chain, another jackpot leaves the base state alone
      {0, true, V, 2, 7, 1, 1},
      {0, false, N, 0, 1, 0, 0},
      // raised-2: a variation jackpot renews, another counts down
      {2, true, V, 2, 7, 6, 0},
      {2, false, I, 1, 7, 6, 0},
      // raised-1: a variation jackpot renews, another finishes the chain of six
      {1, true, V, 2, 7, 6, 0},
      {1, false, I, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto guarded = std::make_unique<GuardedCounters>();
    RunCounters& counters = guarded->counters;
    counters.raisedLeft = c.raisedLeft;
    counters.threshold = c.raisedLeft > 0 ? 7 : 1;
    counters.chainLength = c.raisedLeft > 0 ? 5 : 0;
    counters.dryCount = 12;
    counters.spinCount = 1000;
    RandomSource random = sourceWhoseNextIs(c.variation ? 29997 : 29998);
    RandomSource afterOneDraw = random;
    afterOneDraw.next();
    JackpotEntry entry = scoreJackpot(settingsFor(391, 7, -1, -1), random, counters);
    std::string name = "raisedLeft " + std::to_string(c.raisedLeft) + (c.variation ? ", variation" : ", other");
    EXPECT_EQ(random.state, afterOneDraw.state) << name;  // the lottery draws once
    EXPECT_EQ(entry.kind, c.kind) << name;
    EXPECT_EQ(entry.dryCount, 12) << name;
    EXPECT_EQ(entry.jackpotCount, 1) << name;
    EXPECT_EQ(entry.spinCount, 1000) << name;
    EXPECT_EQ(counters.raisedLeft, c.raisedLeftAfter) << name;
    EXPECT_EQ(counters.threshold, c.thresholdAfter) << name;
    EXPECT_EQ(counters.chainLength, c.chainLengthAfter) << name;
    EXPECT_EQ(counters.seriesCount, c.seriesAfter) << name;
    EXPECT_EQ(counters.variationCount, c.variation ? 1 : 0) << name;
    bool finished = c.raisedLeft == 1 && !c.variation;
    EXPECT_EQ(counters.chainTotal, finished ? 6 : 0) << name;
    EXPECT_EQ(counters.maxChain, finished ? 6 : 0) << name;
    EXPECT_EQ(histogramOf(counters), finished ? (std::map<int, int>{{6, 1}}) : (std::map<int, int>{})) << name;
  }
}

TEST(RunSpinsTest, LotteryRedrawsValuesFrom30000Up) {
  auto counters = std::make_unique<RunCounters>();
  RandomSource random = sourceWhoseNextIs(30000);  // skipped; what follows decides
  RandomSource follower = random;
  follower.next();
  uint16_t decider = follower.next();
  ASSERT_LT(decider, 30000);
  JackpotEntry entry = scoreJackpot(settingsFor(391, 7, -1, -1), random, *counters);
  EXPECT_EQ(entry.kind, decider % 3 == 0 ? V : N);
  EXPECT_EQ(random.state, follower.state);
}

// Chains of any length the 16-bit chain counter holds are counted in the cell of their 16-bit
// pattern; a length that has wrapped negative is counted but is never the longest.
TEST(RunSpinsTest, LongChainsEachHaveTheirOwnCell) {
  struct Case {
    int16_t lengthBefore;  // the finishing jackpot adds one
    int16_t length;
    size_t cell;
    int16_t maxChain;
  } cases[] = {
      {2, 3, 3, 3},
      {48, 49, 49, 49},
      {49, 50, 50, 50},
      {99, 100, 100, 100},
      {1000, 1001, 1001, 1001},
      {32766, 32767, 32767, 32767},
      {32767, -32768, 32768, 0},
      {-2, -1, 65535, 0},
      {-1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto guarded = std::make_unique<GuardedCounters>();
    RunCounters& counters = guarded->counters;
    counters.raisedLeft = 1;
    counters.threshold = 7;
    counters.chainLength = c.lengthBefore;
    counters.seriesCount = 1;
    counters.chainTotal = 100;
    RandomSource random = sourceWhoseNextIs(1);  // not a variation jackpot
    EXPECT_EQ(scoreJackpot(settingsFor(391, 7, -1, -1), random, counters).kind, I);
    EXPECT_EQ(histogramOf(counters), (std::map<int, int>{{static_cast<int>(c.cell), 1}})) << c.length;
    EXPECT_EQ(counters.chainHistogram[histogramIndex(c.length)], 1) << c.length;
    EXPECT_EQ(counters.maxChain, c.maxChain) << c.length;
    EXPECT_EQ(counters.chainTotal, 100 + c.length) << c.length;
    EXPECT_EQ(counters.chainLength, 0) << c.length;
    EXPECT_EQ(counters.raisedLeft, 0) << c.length;
    EXPECT_EQ(guarded->guard, (std::array<int16_t, 256>{})) << c.length;
  }
}

// A long chain played out from prepared counters: with the multiplier at the denominator every
// raised spin wins, and the chain ends at the first two non-variation jackpots in a row. Any chain
// of two or more jackpots from a length of 32766 wraps negative.
TEST(RunSpinsTest, ChainPlayedFromPreparedCountersWrapsIntoItsOwnCell) {
  auto prepared = [] {
    auto guarded = std::make_unique<GuardedCounters>();
    guarded->counters.raisedLeft = 2;
    guarded->counters.threshold = 391;
    guarded->counters.chainLength = 32766;
    guarded->counters.seriesCount = 1;
    guarded->counters.maxChain = 20;
    return guarded;
  };
  RunSettings settings = settingsFor(391, 391, -1, 200);
  Recorder scout;
  RandomSource random;
  random.seed(3);
  auto first = prepared();
  ASSERT_TRUE(playSpinsReference(settings, random, first->counters, recordingReport(scout)));
  int32_t played = 0;
  for (size_t i = 1; i < scout.entries.size() && played == 0; ++i)
    if (scout.entries[i].kind == I && scout.entries[i - 1].kind == I) played = static_cast<int32_t>(i) + 1;
  ASSERT_GE(played, 2);

  // The same run again, stopped at the jackpot that finishes the chain.
  settings.jackpotLimit = played;
  random.seed(3);
  auto guarded = prepared();
  Recorder recorder;
  ASSERT_TRUE(playSpinsReference(settings, random, guarded->counters, recordingReport(recorder)));
  const RunCounters& counters = guarded->counters;
  int16_t length = static_cast<int16_t>(32766 + played);
  ASSERT_LT(length, 0);
  EXPECT_EQ(histogramOf(counters), (std::map<int, int>{{32766 + played, 1}}));
  EXPECT_EQ(counters.chainTotal, length);
  EXPECT_EQ(counters.maxChain, 20);
  EXPECT_EQ(counters.raisedLeft, 0);
  EXPECT_EQ(counters.chainLength, 0);
  EXPECT_EQ(guarded->guard, (std::array<int16_t, 256>{}));
}

}  // namespace
