// One run as the study sees it, against a plain loop written from the machine's rules here: the
// same figures and the same dry spells and chains, ended and cut off, for every engine.
#include "study/run_tally.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine_comparison.h"

namespace {

using namespace study;

struct Plain {
  RunFigures figures;
  Tally tally;
};

// Plays a run one spin at a time and stops after `spinLimit` spins or `jackpotLimit` jackpots,
// whichever comes first. A limit of 0 is no limit, so one of them must be above 0 or the loop
// never ends.
Plain playPlain(int odds, int factor, uint64_t spinLimit, uint64_t jackpotLimit, uint16_t seed) {
  Plain p;
  RandomSource random;
  random.seed(seed);
  // The largest multiple of `odds` up to 32767, so that each remainder is equally frequent: for
  // 391 it is 83 * 391 = 32453, 83 values to a remainder.
  int drawLimit = 32767 / odds * odds;
  int raisedLeft = 0;
  uint64_t dry = 0, chain = 0;
  RunFigures& f = p.figures;
  for (uint64_t spin = 1;; ++spin) {
    ++dry;
    // With odds 391 and factor 7, remainders 0 to 6 win while raised and only 0 otherwise. A
    // factor of at least `odds` wins every raised spin, and factor 0 none.
    if (random.drawBelow(drawLimit) % odds < (raisedLeft > 0 ? factor : 1)) {
      // Booked before `raisedLeft` changes below, so the spell goes to the mode its winning spin
      // was played in. The length includes that spin.
      p.tally.dry[raisedLeft > 0 ? kRaised : kBase].end(dry);
      f.longestDry = std::max(f.longestDry, dry);
      dry = 0;
      ++f.jackpots;
      // This second draw is made only after a jackpot; drawing at any other time would shift every
      // later number of the seed's sequence.
      if (random.drawBelow(30000) % 3 == 0) {
        ++f.variations;
        if (raisedLeft == 0) ++f.chainsBegun;
        // A variation while already raised starts the count of two again: variation, other,
        // variation, other, other is one chain of 5.
        raisedLeft = 2;
        ++chain;
      } else if (raisedLeft > 0) {
        ++chain;
        if (--raisedLeft == 0) {
          p.tally.chains.end(chain);
          ++f.chainsFinished;
          f.chainTotal += chain;
          f.maxChain = std::max(f.maxChain, chain);
          chain = 0;
        }
      }
    }
    if ((spinLimit > 0 && spin == spinLimit) || (jackpotLimit > 0 && f.jackpots == jackpotLimit)) {
      f.spins = spin;
      break;
    }
  }
  // A run ending on a jackpot has `dry` at 0 and leaves nothing to cut. An unfinished chain is cut
  // in the tally but stays out of `chainTotal` and `maxChain`.
  if (dry > 0) p.tally.dry[raisedLeft > 0 ? kRaised : kBase].cut(dry);
  f.longestDry = std::max(f.longestDry, dry);
  if (chain > 0) p.tally.chains.cut(chain);
  return p;
}

// The bounds must match before the bins are read, and the loop includes the bin at the bound
// itself, which also holds all longer pieces.
void expectSameHistogram(const LengthHistogram& a, const LengthHistogram& b) {
  ASSERT_EQ(a.bound(), b.bound());
  for (size_t i = 0; i <= a.bound(); ++i) {
    ASSERT_EQ(a.endedAt(i), b.endedAt(i)) << "ended at " << i;
    ASSERT_EQ(a.cutAt(i), b.cutAt(i)) << "cut at " << i;
  }
  EXPECT_EQ(a.pastBound(), b.pastBound());
  EXPECT_EQ(a.longest(), b.longest());
}

void expectSameFigures(const RunFigures& a, const RunFigures& b) {
  EXPECT_EQ(a.spins, b.spins);
  EXPECT_EQ(a.jackpots, b.jackpots);
  EXPECT_EQ(a.variations, b.variations);
  EXPECT_EQ(a.chainsBegun, b.chainsBegun);
  EXPECT_EQ(a.chainsFinished, b.chainsFinished);
  EXPECT_EQ(a.chainTotal, b.chainTotal);
  EXPECT_EQ(a.maxChain, b.maxChain);
  EXPECT_EQ(a.longestDry, b.longestDry);
}

TEST(RunTally, EveryEngineAgreesWithThePlainLoop) {
  struct Case {
    int odds, factor;
    uint64_t spins, jackpots;
    uint16_t seed;
  };
  const Case cases[] = {{391, 7, 300000, 0, 1},   {4, 7, 50000, 0, 65535}, {10, 20, 20000, 0, 2},
                        {50, 0, 60000, 0, 40000}, {100, 3, 0, 5000, 777},  {999, 1, 400000, 0, 31337}};
  std::vector<SpinEngine> engines = fastEngines();
  engines.push_back(SpinEngine::Reference);
  auto counters = std::make_unique<RunCounters>();
  std::atomic<bool> stop{false};
  for (const Case& c : cases) {
    Plain plain = playPlain(c.odds, c.factor, c.spins, c.jackpots, c.seed);
    for (SpinEngine engine : engines) {
      SCOPED_TRACE(std::string(spinEngineName(engine)) + " at 1/" + std::to_string(c.odds) + " factor " +
                   std::to_string(c.factor));
      Tally tally;
      RunFigures figures;
      ASSERT_TRUE(playRun(engine, runSettings(c.odds, c.factor, c.spins, c.jackpots), c.seed, *counters, tally,
                          figures, stop));
      expectSameFigures(figures, plain.figures);
      expectSameHistogram(tally.dry[kBase], plain.tally.dry[kBase]);
      expectSameHistogram(tally.dry[kRaised], plain.tally.dry[kRaised]);
      expectSameHistogram(tally.chains, plain.tally.chains);
      // The counters serve every engine and case in turn, so the next run depends on this reset.
      resetCounters(*counters, figures.maxChain);
    }
  }
}

TEST(RunTally, ResetCountersGivesAFreshRun) {
  auto counters = std::make_unique<RunCounters>();
  Tally tally;
  RunFigures figures;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(playRun(bestSpinEngine(), runSettings(4, 4, 200000, 0), 9, *counters, tally, figures, stop));
  // At odds 4 and factor 4 every raised spin wins, which makes long chains; this makes sure the
  // reset has high bins to clear.
  ASSERT_GT(figures.maxChain, 20u);
  resetCounters(*counters, figures.maxChain);
  auto fresh = std::make_unique<RunCounters>();
  EXPECT_EQ(counters->chainHistogram, fresh->chainHistogram);
  EXPECT_EQ(counters->spinCount, 0);
  EXPECT_EQ(counters->dryCount, 0);
  EXPECT_EQ(counters->raisedLeft, 0);
  EXPECT_EQ(counters->threshold, 1);
  EXPECT_EQ(counters->seriesCount, 0);
}

TEST(RunTally, LongPiecesShareTheLastBinAndKeepTheirRisk) {
  LengthHistogram histogram(10);
  histogram.end(3);
  histogram.end(10);
  histogram.end(25);
  histogram.cut(12);
  EXPECT_EQ(histogram.endedAt(3), 1u);
  EXPECT_EQ(histogram.endedAt(10), 2u);
  EXPECT_EQ(histogram.cutAt(10), 1u);
  // The excess over the bound of 10: 25 gives 15 and the cut 12 gives 2, while the piece of
  // exactly 10 adds nothing.
  EXPECT_EQ(histogram.pastBound(), 15u + 2u);
  EXPECT_EQ(histogram.longest(), 25u);
}

TEST(RunTally, AStopRequestEndsTheRun) {
  auto counters = std::make_unique<RunCounters>();
  Tally tally;
  RunFigures figures;
  std::atomic<bool> stop{true};
  EXPECT_FALSE(playRun(bestSpinEngine(), runSettings(391, 7, 1000000, 0), 1, *counters, tally, figures, stop));
  // The flag is set before the start, yet one jackpot is still counted before the run gives up.
  EXPECT_EQ(figures.jackpots, 1u);
}

}  // namespace
