// What one study found, beside what the machine's laws predict: the figures every writer shows.
// It is worked out from integers alone, in a fixed order, so that it never depends on how the
// runs were shared among threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "study/chi_square.h"
#include "study/run_tally.h"

namespace study {

struct Versus {
  std::optional<double> observed;  // none when there is nothing to divide by
  std::optional<double> expected;  // none when the law has no finite value
};

// P(piece >= length): Kaplan-Meier from the ended and cut-off pieces, and the law's.
struct Survival {
  uint64_t length = 0;
  double observed = 0;
  double expected = 0;
};

// A length law: per length from `first` on, what ended there and what the law expects given the
// pieces at risk. The last entry is the bin from `bound` on when anything reached it.
struct LawFit {
  double chance = 0;      // dry spells: the mode's win chance per spin
  size_t first = 1;
  size_t bound = 0;
  std::vector<uint64_t> observed;  // observed[i] is length first + i
  std::vector<double> expected;
  std::vector<uint64_t> cutAt;     // cut off at each length
  FitTest test;
  uint64_t ended = 0;
  uint64_t cut = 0;       // pieces cut off by the stop
  uint64_t longest = 0;   // ended or cut off
  std::vector<Survival> survival;
};

// Across runs: the population mean and standard deviation, and nearest-rank quantiles.
inline constexpr std::array<double, 5> kQuantiles{0.01, 0.05, 0.50, 0.95, 0.99};
struct Spread {
  double mean = 0;
  double deviation = 0;
  std::array<uint64_t, 5> quantiles{};
};

// How much the runs of a study repeat each other's draws on the output cycle.
struct Overlap {
  uint64_t runsMeetingAnother = 0;  // runs whose counted piece ends at another run's start
  uint64_t countedDraws = 0;        // the draws of all pieces, each draw of the cycle once
  double repeatedDrawShare = 0;     // 1 - counted draws / draws played
};

struct StudyResult {
  int odds = 0;
  int factor = 0;
  bool period = false;  // one run of the whole output period
  uint64_t runs = 0, spins = 0, jackpots = 0, variations = 0;
  uint64_t draws = 0;   // played, over all runs
  Overlap overlap;
  uint64_t chainsBegun = 0, chainsFinished = 0, chainTotal = 0;
  Versus spinsPerJackpot, variationShare, meanChainLength;
  LawFit chainLength;
  LawFit dry[2];  // by Mode
  Spread jackpotsPerRun, maxChainPerRun, longestDryPerRun;
  std::vector<uint64_t> sortedJackpots;  // jackpots per run, ascending, for the report's chart
};

// The study's result from its runs (in seed order) and the tally of all of them.
StudyResult analyse(int odds, int factor, const std::vector<RunFigures>& runs, const Tally& tally);

}  // namespace study
