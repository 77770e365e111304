#include "study/piece_figures.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "study/study_result.h"
#include "study/theory.h"

namespace study {

namespace {

// Sums over the pieces for one ratio a / b: the expected sums, and the variance of
// sum a - r sum b at r = E[sum a] / E[sum b].
struct RatioSums {
  double a = 0, b = 0;
  double wholeVariance = 0;  // from the law, over the pieces that are their whole runs
  double deviations = 0;     // squared deviations from the expectation, over the others
};

double spjDeviation(const PlayCounts& piece, const PieceMeans& m, double r, double jackpots) {
  if (jackpots <= 0) return 0;
  return ((static_cast<double>(piece.spins) - m.spins) - r * (static_cast<double>(piece.jackpots) - m.jackpots)) / jackpots;
}

PieceRatio ratioOf(const RatioSums& s) {
  PieceRatio ratio;
  if (s.b <= 0) return ratio;
  ratio.expected = s.a / s.b;
  ratio.standardError = std::sqrt(std::max(0.0, s.wholeVariance + s.deviations)) / s.b;
  return ratio;
}

}  // namespace

DrawChances drawChancesWithin(int odds, int factor, double zeroShare) {
  // The pieces' draws other than their zeros are uniform on 1 to 32767, and a zero is never drawn
  // again (theory.h).
  const double others = (1 - zeroShare) / 32767.0;
  const double spinBound = drawLimitOf(static_cast<int16_t>(odds));
  return {others * (32768 - spinBound), others * (32768 - kLotteryBound), winChanceWithin(odds, 1, zeroShare),
          winChanceWithin(odds, factor, zeroShare), variationChanceWithin(zeroShare)};
}

PieceFigures pieceFigures(const FiniteRunModel& model, const DrawChances& chances, const RunLimit& limit,
                          const std::vector<RunFigures>& runs) {
  PieceFigures figures;
  if (limit.jackpots > 0 && chances.raisedWin <= 0) {
    figures.whyNone = "the raised mode never wins, so a run of jackpots may never end";
    return figures;
  }
  std::vector<uint64_t> budgets;
  for (const RunFigures& run : runs) budgets.push_back(run.piece.budget);
  const std::vector<PieceMeans> means = pieceMeans(chances, OwnLimit{limit.spins, limit.jackpots}, budgets);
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
    figures.spinsPerJackpotDeviations.push_back(spjDeviation(piece, m, r, spj.b));
    if (m.whole) {
      // A whole run fixes its spins or its jackpots, so the two do not vary together.
      spj.wholeVariance += whole.spins.variance + r * r * whole.jackpots.variance;
      chain.wholeVariance += whole.chainTotal.variance - 2 * c * whole.finishedCovariance + c * c * whole.chainsFinished.variance;
      continue;
    }
    const double spjDeviation = (static_cast<double>(piece.spins) - m.spins) - r * (static_cast<double>(piece.jackpots) - m.jackpots);
    const double chainDeviation =
        (static_cast<double>(piece.chainTotal) - m.chainTotal) - c * (static_cast<double>(piece.chainsFinished) - m.chainsFinished);
    spj.deviations += spjDeviation * spjDeviation;
    chain.deviations += chainDeviation * chainDeviation;
  }
  figures.spinsPerJackpot = ratioOf(spj);
  if (chances.raisedWin > 0) figures.meanChainLength = ratioOf(chain);
  return figures;
}

}  // namespace study
