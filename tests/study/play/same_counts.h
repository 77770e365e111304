// Two runs' figures and histograms the same, count by count and bin by bin: the play tests'
// comparisons of a fast path with a plain one.
#pragma once

#include <gtest/gtest.h>

#include "study/statistics/piece_histograms.h"
#include "study/statistics/run_figures.h"

namespace study {

inline void expectSameHistogram(const LengthHistogram& a, const LengthHistogram& b) {
  ASSERT_EQ(a.bound(), b.bound());
  for (size_t i = 0; i <= a.bound(); ++i) {
    ASSERT_EQ(a.endedAt(i), b.endedAt(i)) << "ended at " << i;
    ASSERT_EQ(a.cutAt(i), b.cutAt(i)) << "cut at " << i;
  }
  EXPECT_EQ(a.pastBound(), b.pastBound());
  EXPECT_EQ(a.longest(), b.longest());
}

inline void expectSameHistograms(const PieceHistograms& a, const PieceHistograms& b) {
  expectSameHistogram(a.dry[kBase], b.dry[kBase]);
  expectSameHistogram(a.dry[kRaised], b.dry[kRaised]);
  expectSameHistogram(a.chains, b.chains);
}

inline void expectSameCounts(const PlayCounts& a, const PlayCounts& b) {
  EXPECT_EQ(a.spins, b.spins);
  EXPECT_EQ(a.jackpots, b.jackpots);
  EXPECT_EQ(a.variations, b.variations);
  EXPECT_EQ(a.chainsBegun, b.chainsBegun);
  EXPECT_EQ(a.chainsFinished, b.chainsFinished);
  EXPECT_EQ(a.chainTotal, b.chainTotal);
  EXPECT_EQ(a.draws, b.draws);
}

inline void expectSameFigures(const RunFigures& a, const RunFigures& b) {
  expectSameCounts(a.played, b.played);
  EXPECT_EQ(a.maxChain, b.maxChain);
  EXPECT_EQ(a.longestDry, b.longestDry);
  expectSameCounts(a.piece.counts, b.piece.counts);
  EXPECT_EQ(a.piece.cut, b.piece.cut);
}

}  // namespace study
