// The jackpots counted a pass at a time, with the processor's vector instructions and without,
// against recordJackpot one by one: the same figures, the same histograms and the same state after
// them, bit for bit.
#include "study/play/jackpot_count.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "same_counts.h"

namespace {

using namespace study;

// Jackpots by the machine's rules: a variation jackpot with chance `variation`, its dry spell
// `shortDry` long or, now and then, past the histograms' bound; `chainRun` raised jackpots in a
// row make a chain past its histogram's bound.
std::vector<JackpotEntry> jackpots(uint32_t seed, size_t count, int raisedLeft, double variation) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> chance;
  std::geometric_distribution<int> shortDry(0.2);
  std::vector<JackpotEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    JackpotEntry e{};
    e.dryCount = chance(random) < 0.002 ? 70000 + shortDry(random) : 1 + shortDry(random);
    const bool long_chain = i % 1000 > 600 && i % 1000 < 900;  // stretches of renewed chains
    if (chance(random) < variation || (long_chain && raisedLeft > 0 && chance(random) < 0.9)) {
      e.kind = JackpotKind::Variation;
      raisedLeft = 2;
    } else if (raisedLeft > 0) {
      e.kind = JackpotKind::NormalInVariation;
      --raisedLeft;
    } else {
      e.kind = JackpotKind::Normal;
    }
    entries.push_back(e);
  }
  return entries;
}

struct Counted {
  PieceHistograms histograms;
  RunFigures figures;
  std::atomic<bool> stop{false};
  RunState run{&histograms, &figures, &stop};
};

void expectSame(Counted& a, Counted& b) {
  expectSameHistograms(a.histograms, b.histograms);
  expectSameFigures(a.figures, b.figures);
  EXPECT_EQ(a.run.pieceOpen, b.run.pieceOpen);
  EXPECT_EQ(a.run.raisedLeft, b.run.raisedLeft);
  EXPECT_EQ(a.run.chainLength, b.run.chainLength);
  EXPECT_EQ(a.run.carried, b.run.carried);
  EXPECT_EQ(a.run.carriedEnd, b.run.carriedEnd);
}

TEST(JackpotCount, PassesCountAsJackpotsOneByOne) {
  struct Case {
    uint32_t seed;
    double variation;
    int raisedLeft;      // at the start: a chain carried from before the stretch
    uint64_t pieceSpins; // where the piece ends; kWholeRun for none
    size_t batch;        // jackpots handed over at a time
  };
  const Case cases[] = {{1, 1.0 / 3, 0, kWholeRun, 256}, {2, 1.0 / 3, 0, kWholeRun, 1000},
                        {3, 1.0 / 3, 2, kWholeRun, 256}, {4, 0.6, 1, 40000, 256},
                        {5, 1.0 / 3, 0, 3, 7},           {6, 0.05, 0, 250000, 300},
                        {7, 1.0 / 3, 0, 0, 256},         {8, 0.9, 0, 123456, 1}};
  bool longChain = false, longDry = false, pieceEnded = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << c.seed);
    const std::vector<JackpotEntry> entries = jackpots(c.seed, 20000, c.raisedLeft, c.variation);
    Counted byPass, portable, oneByOne;
    for (Counted* counted : {&byPass, &portable, &oneByOne}) {
      counted->run.raisedLeft = c.raisedLeft;
      counted->run.carried = c.raisedLeft > 0;
      counted->run.chainLength = 0;
      counted->run.pieceSpins = c.pieceSpins;
    }
    for (size_t first = 0; first < entries.size(); first += c.batch) {
      const uint32_t n = static_cast<uint32_t>(std::min(c.batch, entries.size() - first));
      countJackpots(byPass.run, entries.data() + first, n);
      countJackpotsPortable(portable.run, entries.data() + first, n);
    }
    for (const JackpotEntry& e : entries) recordJackpot<false>(oneByOne.run, e);
    expectSame(byPass, oneByOne);
    expectSame(portable, oneByOne);
    longChain = longChain || oneByOne.histograms.chains.pastBound() > 0;
    longDry = longDry || oneByOne.histograms.dry[kBase].pastBound() > 0;
    pieceEnded = pieceEnded || (!oneByOne.run.pieceOpen && c.pieceSpins > 0);
  }
  // The cases reach past both bounds, and end pieces among the passes.
  EXPECT_TRUE(longChain);
  EXPECT_TRUE(longDry);
  EXPECT_TRUE(pieceEnded);
}

}  // namespace
