#include "study/statistics/night_balance.h"

#include <algorithm>
#include <cmath>

#include "study/statistics/finite_run.h"
#include "study/statistics/study_result.h"
#include "study/statistics/theory.h"

namespace study {

namespace {

double ballsPerSpinOf(const BalanceAsked& asked) { return 1000.0 / (asked.yenPerBall * asked.rotation); }

// The mean payout of a jackpot: a third of them are variation jackpots, whatever came before.
double meanPayout(const BalanceAsked& asked) {
  return static_cast<double>(asked.balls) +
         (static_cast<double>(asked.variationBalls) - static_cast<double>(asked.balls)) * kVariationShare;
}

BalanceSpread spreadOf(std::vector<double> values) {
  BalanceSpread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  double n = static_cast<double>(values.size()), sum = 0, squares = 0;
  for (double v : values) sum += v;
  spread.mean = sum / n;
  for (double v : values) squares += (v - spread.mean) * (v - spread.mean);
  spread.deviation = std::sqrt(squares / n);
  for (size_t i = 0; i < kQuantiles.size(); ++i) {
    // Nearest rank: the smallest value with at least a share q of the values at or below it.
    size_t rank = static_cast<size_t>(std::ceil(kQuantiles[i] * n - 1e-9));
    spread.quantiles[i] = values[std::clamp<size_t>(rank, 1, values.size()) - 1];
  }
  return spread;
}

}  // namespace

double ballsOf(const BalanceAsked& asked, const PlayCounts& night) {
  double paid = static_cast<double>(asked.balls) * static_cast<double>(night.jackpots - night.variations) +
                static_cast<double>(asked.variationBalls) * static_cast<double>(night.variations);
  return paid - ballsPerSpinOf(asked) * static_cast<double>(night.spins);
}

NightBalance nightBalance(const BalanceAsked& asked, int odds, int factor, const RunLimit& limit,
                          const std::vector<RunFigures>& runs, std::optional<double> longRunSpinsPerJackpot) {
  NightBalance out;
  out.asked = asked;
  out.ballsPerSpin = ballsPerSpinOf(asked);
  std::vector<double> balls;
  size_t ahead = 0;
  for (const RunFigures& run : runs) {
    balls.push_back(ballsOf(asked, run.played));
    if (balls.back() > 0) ++ahead;
  }
  out.balls = spreadOf(balls);
  out.shareAhead = runs.empty() ? 0 : static_cast<double>(ahead) / static_cast<double>(runs.size());

  // One night as asked for, from a fresh start: its jackpots (a run of spins) or its spins (a run
  // of jackpots) vary, and with one payout for every jackpot so does nothing else.
  const double payout = meanPayout(asked), c = out.ballsPerSpin;
  const bool onePayout = asked.balls == asked.variationBalls;
  double spins = 0, jackpots = 0;
  const FiniteRunModel model(odds, factor);
  if (limit.jackpots == 0) {
    RunMoments night = model.spins(limit.spins);
    spins = static_cast<double>(limit.spins);
    jackpots = night.jackpots.mean;
    if (onePayout) out.expectedDeviation = payout * std::sqrt(night.jackpots.variance);
  } else {
    // The options refuse a run of jackpots that could never end.
    RunMoments night = model.jackpots(limit.jackpots).value.value_or(RunMoments{});
    spins = night.spins.mean;
    jackpots = static_cast<double>(limit.jackpots);
    if (onePayout) out.expectedDeviation = c * std::sqrt(night.spins.variance);
  }
  out.expected = payout * jackpots - c * spins;
  // The rotation r at which payout * jackpots = 1000 / (yen a ball * r) * spins.
  out.border = 1000.0 * spins / (asked.yenPerBall * payout * jackpots);
  if (longRunSpinsPerJackpot) {
    double longRunSpins = limit.jackpots == 0 ? spins : jackpots * *longRunSpinsPerJackpot;
    out.longRun = payout * longRunSpins / *longRunSpinsPerJackpot - c * longRunSpins;
    out.longRunBorder = 1000.0 * *longRunSpinsPerJackpot / (asked.yenPerBall * payout);
  }
  return out;
}

}  // namespace study
