// One run as the study sees it, against a plain loop written from the machine's rules here: the
// same figures and the same dry spells and chains, ended and cut off, for every engine.
#include "study/play/run_play.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/ideal_source.h"
#include "engine_comparison.h"
#include "same_counts.h"

namespace {

using namespace study;

struct Plain {
  RunFigures figures;
  PieceHistograms histograms;  // the counted piece's
};

// The run by the machine's rules on `random`'s draws, counted one by one; its piece ends before
// the first spin that starts past `countedDraws`.
template <typename Source>
Plain playPlainOn(Source& random, int odds, int factor, uint64_t spinLimit, uint64_t jackpotLimit,
                  uint64_t countedDraws) {
  Plain p;
  uint64_t draws = 0;
  auto below = [&](int bound) {
    int value;
    do {
      ++draws;
      value = random.next();
    } while (value >= bound);
    return value;
  };
  int drawLimit = 32767 / odds * odds;
  int raisedLeft = 0;
  uint64_t dry = 0, chain = 0;
  bool open = true;
  RunFigures& f = p.figures;
  PlayCounts& c = f.played;
  auto endPiece = [&](uint64_t spins, uint64_t pieceDry, uint64_t pieceDraws) {
    if (pieceDry > 0) p.histograms.dry[raisedLeft > 0 ? kRaised : kBase].cut(pieceDry);
    if (chain > 0) p.histograms.chains.cut(chain);
    f.piece.counts = c;
    f.piece.counts.spins = spins;
    f.piece.counts.draws = pieceDraws;
    open = false;
  };
  for (uint64_t spin = 1;; ++spin) {
    uint64_t before = draws;
    ++dry;
    bool won = below(drawLimit) % odds < (raisedLeft > 0 ? factor : 1);
    bool variation = won && below(30000) % 3 == 0;
    if (open && before >= countedDraws) {
      f.piece.cut = true;
      endPiece(spin - 1, dry - 1, before);
    }
    if (won) {
      if (open) p.histograms.dry[raisedLeft > 0 ? kRaised : kBase].end(dry);
      f.longestDry = std::max(f.longestDry, dry);
      dry = 0;
      ++c.jackpots;
      c.spins = spin;
      if (variation) {
        ++c.variations;
        if (raisedLeft == 0) ++c.chainsBegun;
        raisedLeft = 2;
        ++chain;
      } else if (raisedLeft > 0) {
        ++chain;
        if (--raisedLeft == 0) {
          if (open) p.histograms.chains.end(chain);
          ++c.chainsFinished;
          c.chainTotal += chain;
          f.maxChain = std::max(f.maxChain, chain);
          chain = 0;
        }
      }
    }
    if ((spinLimit > 0 && spin == spinLimit) || (jackpotLimit > 0 && c.jackpots == jackpotLimit)) {
      c.spins = spin;
      break;
    }
  }
  c.draws = draws;
  if (open) endPiece(c.spins, dry, draws);
  f.longestDry = std::max(f.longestDry, dry);
  return p;
}

// The same on the machine's generator from `seed`.
Plain playPlain(int odds, int factor, uint64_t spinLimit, uint64_t jackpotLimit, uint16_t seed,
                uint64_t countedDraws = ~uint64_t{0}) {
  RandomSource random;
  random.seed(seed);
  return playPlainOn(random, odds, factor, spinLimit, jackpotLimit, countedDraws);
}

// A fresh counters block and a scratch one, as each thread of a study has them.
struct Blocks {
  std::unique_ptr<RunCounters> counters = std::make_unique<RunCounters>();
  std::unique_ptr<RunCounters> scratch = std::make_unique<RunCounters>();
  RunPlay play(SpinEngine engine, uint64_t countedDraws, bool stopAtCut = false) {
    return RunPlay{engine, countedDraws, stopAtCut, counters.get(), scratch.get()};
  }
  // After a run whose longest chain was maxChain, the counters are those of a fresh run again.
  void expectFreshAfter(uint64_t maxChain) {
    resetCounters(*counters, maxChain);
    EXPECT_EQ(scratch->chainHistogram, counters->chainHistogram);
  }
};

TEST(RunPlay, EveryEngineAgreesWithThePlainLoop) {
  // Pieces cut early and late, inside a chain, within the first spin, and none cut at all; and
  // runs whose first stretch passes the counted draws, taken back off the histograms and played again.
  struct Case {
    int odds, factor;
    uint64_t spins, jackpots;
    uint16_t seed;
    uint64_t countedDraws;
    uint64_t firstStretch = 0;
  };
  const Case cases[] = {{391, 7, 300000, 0, 1, 1u << 31},      {391, 7, 300000, 0, 1, 3677 + 60},
                        {4, 7, 50000, 0, 65535, 31000},         {10, 20, 20000, 0, 2, 1u << 31},
                        {50, 0, 60000, 0, 40000, 55555},        {100, 3, 0, 5000, 777, 1u << 31},
                        {100, 3, 0, 5000, 777, 250000},         {999, 1, 400000, 0, 31337, 123456},
                        {391, 7, 1000, 0, 3, 1},                {352, 7, 500000, 0, 50160, 1u << 31},
                        {391, 7, 300000, 0, 1, 250000, 260000}, {4, 7, 50000, 0, 65535, 31000, 30000},
                        {100, 3, 0, 5000, 777, 250000, 300000}, {50, 0, 60000, 0, 40000, 55555, 59000}};
  std::vector<SpinEngine> engines = fastEngines();
  engines.push_back(SpinEngine::Reference);
  Blocks blocks;
  std::atomic<bool> stop{false};
  for (const Case& c : cases) {
    Plain plain = playPlain(c.odds, c.factor, c.spins, c.jackpots, c.seed, c.countedDraws);
    for (SpinEngine engine : engines) {
      SCOPED_TRACE(std::string(spinEngineName(engine)) + " at 1/" + std::to_string(c.odds) + " factor " +
                   std::to_string(c.factor) + ", " + std::to_string(c.countedDraws) + " draws counted");
      PieceHistograms histograms;
      RunFigures figures;
      RunPlay play = blocks.play(engine, c.countedDraws);
      play.firstStretch = c.firstStretch;
      ASSERT_TRUE(playRun(play, runSettings({c.odds, c.factor}, RunLimit{c.spins, c.jackpots, false}), c.seed, histograms, figures, stop));
      expectSameFigures(figures, plain.figures);
      expectSameHistograms(histograms, plain.histograms);
      blocks.expectFreshAfter(figures.maxChain);
    }
  }
}

TEST(RunPlay, AWholePeriodEndsWithTheLastSpinWithinIt) {
  // The run is the piece: its counted draws but the few of the spin that would cross the end.
  // It is played in stretches up to there; a first stretch far too long passes the end and is
  // played again from where it began.
  struct Case {
    int odds, factor;
    uint16_t seed;
    uint64_t firstStretch;
  };
  const Case cases[] = {{391, 7, 8, 0}, {391, 7, 8, 4950000}, {4, 7, 3, 0}, {4, 7, 3, 4000000}};
  const uint64_t draws = 5000000;
  std::atomic<bool> stop{false};
  for (const Case& c : cases) {
    SCOPED_TRACE("1/" + std::to_string(c.odds) + ", first stretch " + std::to_string(c.firstStretch));
    Blocks blocks;
    PieceHistograms histograms;
    RunFigures figures;
    Plain plain = playPlain(c.odds, c.factor, 6000000, 0, c.seed, draws);
    RunPlay play = blocks.play(bestSpinEngine(), draws, true);
    play.firstStretch = c.firstStretch;
    ASSERT_TRUE(playRun(play, runSettings({c.odds, c.factor}, RunLimit{0, 0, true}), c.seed, histograms, figures, stop));
    expectSameCounts(figures.piece.counts, plain.figures.piece.counts);
    EXPECT_FALSE(figures.piece.cut);
    // The last spin may take its lottery from past the end.
    EXPECT_EQ(figures.played.spins, plain.figures.piece.counts.spins);
    EXPECT_EQ(figures.played.jackpots, plain.figures.piece.counts.jackpots);
    EXPECT_GE(figures.played.draws + 2, draws);
    EXPECT_LE(figures.played.draws, draws + 2);
    expectSameHistograms(histograms, plain.histograms);
    blocks.expectFreshAfter(figures.maxChain);
  }
}

TEST(RunPlay, AnIdealRunIsThePlainLoopOnItsOwnStream) {
  // The seed's stream of the ideal generator, its piece cut at the counted draws as the
  // machine's is: early, late, within the first spin, before it, not at all, in a chain, a run
  // of jackpots, and a whole period that ends where its piece does.
  struct Case {
    int odds, factor;
    uint64_t spins, jackpots;
    uint16_t seed;
    uint64_t countedDraws;
    bool stopAtCut;
  };
  const Case cases[] = {{391, 7, 300000, 0, 1, 1u << 31, false},  {391, 7, 300000, 0, 1, 3677 + 60, false},
                        {4, 7, 50000, 0, 65535, 31000, false},    {4, 4, 50000, 0, 2, 12345, false},
                        {50, 0, 60000, 0, 40000, 55555, false},   {100, 3, 0, 5000, 777, 1u << 31, false},
                        {100, 3, 0, 5000, 777, 250000, false},    {391, 7, 1000, 0, 3, 1, false},
                        {391, 7, 1000, 0, 3, 0, false},           {391, 7, uint64_t{1} << 32, 0, 8, 3000000, true},
                        {4, 7, uint64_t{1} << 32, 0, 3, 2000000, true}};
  Blocks blocks;
  std::atomic<bool> stop{false};
  for (const Case& c : cases) {
    SCOPED_TRACE("1/" + std::to_string(c.odds) + " factor " + std::to_string(c.factor) + ", seed " +
                 std::to_string(c.seed) + ", " + std::to_string(c.countedDraws) + " draws counted");
    IdealSource stream(c.seed);
    // A whole period's run is its piece: the plain run goes on past it, and only its piece counts.
    Plain plain = playPlainOn(stream, c.odds, c.factor, c.stopAtCut ? 6000000 : c.spins, c.jackpots, c.countedDraws);
    PieceHistograms histograms;
    RunFigures figures;
    RunPlay play = blocks.play(SpinEngine::Reference, c.countedDraws, c.stopAtCut);
    play.generator = Generator::Ideal;
    ASSERT_TRUE(playRun(play, runSettings({c.odds, c.factor}, RunLimit{c.spins, c.jackpots, false}), c.seed, histograms, figures, stop));
    expectSameCounts(figures.piece.counts, plain.figures.piece.counts);
    if (c.stopAtCut) {
      EXPECT_FALSE(figures.piece.cut);
      expectSameCounts(figures.played, plain.figures.piece.counts);
    } else {
      expectSameFigures(figures, plain.figures);
    }
    expectSameHistograms(histograms, plain.histograms);
    blocks.expectFreshAfter(figures.maxChain);
  }
}

TEST(RunPlay, ResetCountersGivesAFreshRun) {
  Blocks blocks;
  PieceHistograms histograms;
  RunFigures figures;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(playRun(blocks.play(bestSpinEngine(), 1u << 31), runSettings({4, 4}, RunLimit{200000, 0, false}), 9, histograms, figures, stop));
  ASSERT_GT(figures.maxChain, 20u);
  auto& counters = blocks.counters;
  resetCounters(*counters, figures.maxChain);
  auto fresh = std::make_unique<RunCounters>();
  EXPECT_EQ(counters->chainHistogram, fresh->chainHistogram);
  EXPECT_EQ(counters->spinCount, 0);
  EXPECT_EQ(counters->dryCount, 0);
  EXPECT_EQ(counters->raisedLeft, 0);
  EXPECT_EQ(counters->threshold, 1);
  EXPECT_EQ(counters->seriesCount, 0);
}

TEST(RunPlay, LongPiecesShareTheLastBinAndKeepTheirRisk) {
  LengthHistogram histogram(10);
  histogram.end(3);
  histogram.end(10);
  histogram.end(25);
  histogram.cut(12);
  EXPECT_EQ(histogram.endedAt(3), 1u);
  EXPECT_EQ(histogram.endedAt(10), 2u);
  EXPECT_EQ(histogram.cutAt(10), 1u);
  EXPECT_EQ(histogram.pastBound(), 15u + 2u);
  EXPECT_EQ(histogram.longest(), 25u);
}

TEST(RunPlay, AStopRequestEndsTheRun) {
  Blocks blocks;
  PieceHistograms histograms;
  RunFigures figures;
  std::atomic<bool> stop{true};
  EXPECT_FALSE(playRun(blocks.play(bestSpinEngine(), 1u << 31), runSettings({391, 7}, RunLimit{1000000, 0, false}), 1, histograms, figures,
                       stop));
  EXPECT_EQ(figures.played.jackpots, kJackpotBatch);  // the first batch's
}

}  // namespace
