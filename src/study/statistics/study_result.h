// What one study found, beside what the machine's laws predict: the figures every writer shows.
// It is worked out from integers alone, in a fixed order, so that it never depends on how the
// runs were shared among threads.
//
// Two views of the same runs. As played: the totals and the spread across the runs, what one
// night looks like. On distinct draws: the runs' pieces (run_play.h), which share no draw of
// the generator's cycle; every test, standard error and z-score is made on them, each piece
// against the expectation for its own length from a fresh start.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/request/generator.h"
#include "study/statistics/law_tests.h"
#include "study/statistics/night_balance.h"
#include "study/request/run_limit.h"
#include "study/request/setting.h"
#include "study/statistics/piece_histograms.h"
#include "study/statistics/run_figures.h"

namespace study {


// A headline figure: a ratio of sums over the runs.
struct Figure {
  std::optional<double> observed;  // as played; none when there is nothing to divide by
  std::optional<double> expected;  // for the runs that were asked for
  std::optional<double> longRun;   // of an endless run
  std::string whyNone;             // why expected is none, when it is
  // On the pieces: the ratio observed and expected there, its standard error (the delta method
  // over independent pieces) and the z-score of the difference.
  std::optional<double> distinctObserved, distinctExpected, standardError, z;
};

// How much the runs of a study repeat each other's draws on the output cycle.
struct Overlap {
  uint64_t runsMeetingAnother = 0;  // runs whose counted piece ends at another run's start
  uint64_t countedDraws = 0;        // the draws of all pieces, each draw of the cycle once
  double repeatedDrawShare = 0;     // 1 - counted draws / draws played
  uint64_t zeroDraws = 0;           // the pieces' draws of value 0 (cycle_map.h)
};

// P(piece >= length): Kaplan-Meier from the pieces' ended and cut-off ones, and the law's.
struct Survival {
  uint64_t length = 0;
  double observed = 0;
  double expected = 0;
};

// A length law on the pieces: per length from `first` on, what ended there, what was cut off
// there, and what the law expects given the pieces at risk. The last entry is the bin from
// `bound` on when anything reached it.
struct LawFit {
  double chance = 0;         // dry spells: the mode's win chance per spin within the pieces' draws
  double machineChance = 0;  // and the machine's own, with every draw equally likely
  size_t first = 1;
  size_t bound = 0;
  std::vector<uint64_t> observed;  // observed[i] is length first + i
  std::vector<uint64_t> cutAt;     // cut off at each length
  std::vector<uint64_t> atRisk;    // reached each length (the last bin: once per length past the bound)
  std::vector<double> expected;
  std::vector<double> variance;
  LawTests tests;
  uint64_t ended = 0;
  uint64_t cut = 0;       // pieces cut off by a stop or another run's start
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

struct StudyResult {
  Setting setting;
  bool period = false;  // one run of the whole output period
  Generator generator = Generator::Machine;  // whose draws the runs played
  uint64_t runs = 0;
  PlayCounts played;    // over all runs
  Overlap overlap;
  Figure spinsPerJackpot, variationShare, meanChainLength;
  std::optional<ZTest> lotteryShare;  // the pieces' variation jackpots against 1/3
  LawFit chainLength;
  LawFit dry[2];  // by Mode
  Spread jackpotsPerRun, maxChainPerRun, longestDryPerRun;
  // Jackpots per run for the run asked for: the mean and standard deviation, and that of the
  // difference between two runs. None for a run of jackpots.
  std::optional<double> jackpotsPerRunExpected, jackpotsPerRunDeviation;
  std::vector<uint64_t> sortedJackpots;  // jackpots per run, ascending, for the report's chart
  // Per piece, in seed order: its share of the error of the spins per jackpot on distinct draws
  // (piece_figures.h). None for a whole period.
  std::vector<double> spinsPerJackpotDeviations;
  std::optional<NightBalance> balance;   // when asked for
};

// The study's result from its runs (in seed order) and the histograms of their pieces, played on the
// draws of `generator`; its independent parts found on up to `threads` threads, the same result
// on any number.
StudyResult analyse(Setting setting, const RunLimit& limit, const std::vector<RunFigures>& runs,
                    const PieceHistograms& histograms, Generator generator = Generator::Machine,
                    unsigned threads = 1);

}  // namespace study
