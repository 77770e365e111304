// The study's fits on generated data: runs of the machine's laws drawn from a good generator,
// cut off by a spin limit as real runs are. A true law must not be rejected, however many runs
// end inside a dry spell or a chain; a wrong one must be.
#include "study/statistics/study_result.h"

#include <gtest/gtest.h>

#include <random>

#include "study/play/run_play.h"

namespace {

using study::kBase;
using study::kRaised;

struct Generated {
  std::vector<study::RunFigures> runs;
  study::PieceHistograms histograms;
};

// Plays `runs` runs of `spins` spins by the machine's rules with mt19937_64 draws; a raised
// spell wins with chance `raisedWins` out of `odds` (the factor), and `chainBias` shifts the
// lottery: a variation jackpot when a draw from 0 to 299 is below 100 + chainBias.
Generated generate(int odds, int factor, int runs, uint64_t spins, uint64_t seed, int chainBias = 0) {
  Generated g;
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> spin(0, odds - 1), lottery(0, 299);
  for (int r = 0; r < runs; ++r) {
    study::RunFigures figures;
    study::PlayCounts& f = figures.played;
    int raisedLeft = 0;
    uint64_t dry = 0, chain = 0;
    for (uint64_t s = 0; s < spins; ++s) {
      ++dry;
      if (spin(random) >= (raisedLeft > 0 ? factor : 1)) continue;
      g.histograms.dry[raisedLeft > 0 ? kRaised : kBase].end(dry);
      f.spins += dry;
      ++f.jackpots;
      dry = 0;
      if (lottery(random) < 100 + chainBias) {
        ++f.variations;
        if (raisedLeft == 0) ++f.chainsBegun;
        raisedLeft = 2;
        ++chain;
      } else if (raisedLeft > 0) {
        ++chain;
        if (--raisedLeft == 0) {
          g.histograms.chains.end(chain);
          ++f.chainsFinished;
          f.chainTotal += chain;
          chain = 0;
        }
      }
    }
    if (dry > 0) g.histograms.dry[raisedLeft > 0 ? kRaised : kBase].cut(dry);
    if (chain > 0) g.histograms.chains.cut(chain);
    f.spins += dry;
    figures.piece.counts = f;  // drawn afresh: no run repeats another's draws
    g.runs.push_back(figures);
  }
  return g;
}

TEST(StudyResult, TrueLawsAreNotRejectedEvenWhenMostRunsAreCutOff) {
  // Short runs at long odds: nearly every run ends inside a dry spell, many inside a chain.
  for (auto [odds, factor, spins] : {std::tuple{20, 3, 400u}, std::tuple{391, 7, 2000u}}) {
    Generated g = generate(odds, factor, 20000, spins, 12345u + static_cast<uint64_t>(odds));
    study::StudyResult result = study::analyse({odds, factor}, study::RunLimit{spins, 0, false}, g.runs, g.histograms);
    SCOPED_TRACE("odds " + std::to_string(odds));
    EXPECT_GT(result.dry[kBase].cut, 10000u);
    for (const study::LawFit* fit : {&result.chainLength, &result.dry[kBase], &result.dry[kRaised]}) {
      EXPECT_GT(fit->tests.fit.freedom, 5);
      ASSERT_TRUE(fit->tests.fit.pValue);
      EXPECT_GT(fit->tests.fit.pValue->value, 0.001) << "chi-square " << fit->tests.fit.chiSquare << " on " << fit->tests.fit.freedom;
    }
  }
}

TEST(StudyResult, WrongLawsAreRejected) {
  // A lottery that gives 36% variation jackpots instead of a third lengthens the chains.
  Generated g = generate(20, 3, 20000, 400, 99, 8);
  study::StudyResult result = study::analyse({20, 3}, study::RunLimit{400, 0, false}, g.runs, g.histograms);
  EXPECT_LT(result.chainLength.tests.fit.pValue.value_or(study::PValue{}).value, 1e-6);
  // Data from 1/20 tested as 1/21.
  study::StudyResult wrongOdds = study::analyse({21, 3}, study::RunLimit{400, 0, false}, g.runs, g.histograms);
  EXPECT_LT(wrongOdds.dry[kBase].tests.fit.pValue.value_or(study::PValue{}).value, 1e-6);
}

}  // namespace
