#include "study/statistics/piece_figures.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "study/statistics/study_result.h"
#include "study/statistics/theory.h"

namespace study {

namespace {

// Sums over the pieces for one ratio a / b: the expected sums, and the variance of
// sum a - r sum b at r = E[sum a] / E[sum b].
struct RatioSums {
  double a = 0, b = 0;
  double wholeVariance = 0;  // from the law, over the pieces that are their whole runs
  double deviations = 0;     // squared deviations from the expectation, over the others
};

// A piece's a - r b less its expectation: its share of the error of sum a / sum b, times sum b.
double deviation(uint64_t a, double expectedA, uint64_t b, double expectedB, double r) {
  return (static_cast<double>(a) - expectedA) - r * (static_cast<double>(b) - expectedB);
}

PieceRatio ratioOf(const RatioSums& s) {
  PieceRatio ratio;
  if (s.b <= 0) return ratio;
  ratio.expected = s.a / s.b;
  ratio.standardError = std::sqrt(std::max(0.0, s.wholeVariance + s.deviations)) / s.b;
  return ratio;
}

}  // namespace

Pairing pairedDifference(const std::vector<double>& first, const std::vector<double>& second) {
  Pairing pairing;
  if (second.empty() || second.size() != first.size()) return pairing;
  double apart = 0, product = 0, firstSquares = 0, secondSquares = 0;
  for (size_t i = 0; i < second.size(); ++i) {
    const double d = second[i] - first[i];
    apart += d * d, product += second[i] * first[i];
    firstSquares += first[i] * first[i], secondSquares += second[i] * second[i];
  }
  pairing.standardError = std::sqrt(apart);
  if (firstSquares > 0 && secondSquares > 0) pairing.correlation = product / std::sqrt(firstSquares * secondSquares);
  return pairing;
}

DrawChances drawChancesWithin(int odds, int factor, double zeroShare) {
  // The pieces' draws other than their zeros are uniform on 1 to 32767, and a zero is never drawn
  // again (theory.h).
  const double others = (1 - zeroShare) / 32767.0;
  const double spinBound = drawLimitOf(static_cast<int16_t>(odds));
  return {others * (32768 - spinBound), others * (32768 - kLotteryBound), winChanceWithin(odds, 1, zeroShare),
          winChanceWithin(odds, factor, zeroShare), variationChanceWithin(zeroShare)};
}

std::vector<PieceMeans> pieceMeansOf(const DrawChances& chances, const RunLimit& limit, const std::vector<RunFigures>& runs,
                                     unsigned threads) {
  // A run of jackpots whose raised mode never wins may never end: its law has no end to cut at.
  if (limit.jackpots > 0 && chances.raisedWin <= 0) return {};
  std::vector<uint64_t> budgets;
  for (const RunFigures& run : runs) budgets.push_back(run.piece.budget);
  return pieceMeans(chances, OwnLimit{limit.spins, limit.jackpots}, budgets, threads);
}

PieceFigures pieceFigures(const FiniteRunModel& model, const DrawChances& chances, const RunLimit& limit,
                          const std::vector<RunFigures>& runs, const std::vector<PieceMeans>& means) {
  PieceFigures figures;
  if (means.size() != runs.size()) return figures;
  RunMoments whole;
  if (limit.jackpots > 0) whole = model.jackpots(limit.jackpots).value.value_or(RunMoments{});
  else whole = model.spins(limit.spins);

  RatioSums spj, chain;
  for (const PieceMeans& m : means) {
    spj.a += m.spins, spj.b += m.jackpots;
    chain.a += m.chainTotal, chain.b += m.chainsFinished;
  }
  const double r = spj.b > 0 ? spj.a / spj.b : 0, c = chain.b > 0 ? chain.a / chain.b : 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const PieceMeans& m = means[i];
    const PlayCounts& piece = runs[i].piece.counts;
    const double spjDeviation = deviation(piece.spins, m.spins, piece.jackpots, m.jackpots, r);
    figures.spinsPerJackpotDeviations.push_back(spj.b > 0 ? spjDeviation / spj.b : 0);
    if (m.whole) {
      // A whole run fixes its spins or its jackpots, so the two do not vary together.
      spj.wholeVariance += whole.spins.variance + r * r * whole.jackpots.variance;
      chain.wholeVariance += whole.chainTotal.variance - 2 * c * whole.finishedCovariance + c * c * whole.chainsFinished.variance;
      continue;
    }
    const double chainDeviation = deviation(piece.chainTotal, m.chainTotal, piece.chainsFinished, m.chainsFinished, c);
    spj.deviations += spjDeviation * spjDeviation;
    chain.deviations += chainDeviation * chainDeviation;
  }
  figures.spinsPerJackpot = ratioOf(spj);
  if (chances.raisedWin > 0) figures.meanChainLength = ratioOf(chain);
  return figures;
}

}  // namespace study
