// A night's balance as players count it, in balls and in yen: what the night's jackpots paid
// less what its spins cost, every spin at the same price, 1000 / (yen a ball x rotation) balls.
// Beside each night's balance as played: its expectation for a night of the length asked for,
// from the finite-run moments (finite_run.h), and the long run's; and the border, the rotation
// at which such a night breaks even on average.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "study/request/request.h"
#include "study/statistics/run_figures.h"

namespace study {

struct RunLimit;

// Across the nights: the population mean and standard deviation, and nearest-rank quantiles at
// kQuantiles.
struct BalanceSpread {
  double mean = 0;
  double deviation = 0;
  std::array<double, 5> quantiles{};
};

struct NightBalance {
  BalanceAsked asked;
  double ballsPerSpin = 0;
  BalanceSpread balls;  // as played, each run a night
  double shareAhead = 0;  // of the nights that end with more balls than they began with
  // For one night of the length asked for: the expected balance in balls, its standard
  // deviation where the moments give it (one payout for every jackpot), and the long run's; the
  // border, and the long run's (none where the raised mode never wins).
  double expected = 0;
  std::optional<double> expectedDeviation;
  std::optional<double> longRun;
  double border = 0;
  std::optional<double> longRunBorder;
};

// The balance of the runs (each run as played) at these settings, for runs of `limit` (not the
// whole period, which has no nights); `longRunSpinsPerJackpot` is none where the raised mode
// never wins.
NightBalance nightBalance(const BalanceAsked& asked, int odds, int factor, const RunLimit& limit,
                          const std::vector<RunFigures>& runs, std::optional<double> longRunSpinsPerJackpot);

// The balance of one night in balls.
double ballsOf(const BalanceAsked& asked, const PlayCounts& night);

}  // namespace study
