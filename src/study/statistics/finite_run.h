// Exact moments of a run of given length, where theory.h gives only the long-run rates. A run
// of 1,000 spins at 1/391 factor 7 has 220.47 spins per jackpot against the long run's 204.81,
// since it starts in the base mode; its finished chains average 4.36 jackpots against 4.75, since
// the long chains are the ones the stop cuts off.
//
// Every run here, or piece of a run, starts fresh: base mode, no chain running, no spin since a
// jackpot. The machine is then a Markov chain on three states (base; raised with 2 or 1 raised
// jackpots left) whose jackpots are each a variation jackpot with chance 1/3, whatever came
// before. The moments come from a recursion over the steps (spins, or jackpots) carrying first and
// second moments in each state, stepped until its increments are constant to double precision and
// extended linearly from there: the state chain mixes geometrically, so from then on every mean and
// variance grows by a fixed amount a step.
//
// Variation jackpots are not given: as each jackpot is one with chance 1/3 independently of all
// else, their mean is jackpots.mean / 3 exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace study {

// chainsAtLeast has this many entries: lengths 0 to 63.
inline constexpr size_t kChainTableLength = 64;

struct Moments {
  double mean = 0;
  double variance = 0;
};

// The moments of one run's figures, or sums of them over independent runs (see add).
struct RunMoments {
  Moments spins;           // fixed (variance 0) for a run of spins
  Moments jackpots;        // fixed for a run of jackpots
  Moments chainsFinished;  // a chain finishes with the raised jackpot that uses up its last one
  Moments chainTotal;      // the sum of the finished chains' lengths, in jackpots
  double finishedCovariance = 0;  // Cov(chainsFinished, chainTotal)
  double chainsBegun = 0;         // the mean; a chain begins with a variation jackpot in base mode
  // chainsAtLeast[L]: the mean number of finished chains of length L or more. Every chain is at
  // least 3 long, so entries 0 to 3 are chainsFinished.mean.
  std::vector<double> chainsAtLeast = std::vector<double>(kChainTableLength);
};

// Adds the moments of a run independent of those already in `sum`: means and variances add.
void add(RunMoments& sum, const RunMoments& run);

// A figure of the law, or none and why not, in words a writer can print.
template <typename T>
struct Exact {
  std::optional<T> value;
  std::string_view whyNone;  // empty when there is a value
};

// A spin's chance to win in each mode: the machine's own by default; the study's pieces, whose
// draws the generator's cycle makes a little different, have their own (theory.h).
struct WinChances {
  double base = 0;
  double raised = 0;  // 0 when the raised mode never wins
};

// The longest runs a model will be asked for, in spins and in jackpots: its recursion stops there
// when it has not settled before, which spares most of its steps for short runs. Longer runs
// must not be asked for then.
struct LongestRuns {
  uint64_t spins = ~uint64_t{0};
  uint64_t jackpots = ~uint64_t{0};
};

// The moments for the machine at 1/odds (4 to 999) and a raising factor (0 to 32767), for runs of
// any length. Building one steps the recursion once for spins and once for jackpots; each length
// asked for then costs at most a short replay from a stored step (a few MB at most are kept).
class FiniteRunModel {
 public:
  FiniteRunModel(int odds, int factor);
  FiniteRunModel(int odds, int factor, const WinChances& chances, const LongestRuns& longest = LongestRuns{});
  ~FiniteRunModel();
  FiniteRunModel(FiniteRunModel&&) noexcept;
  FiniteRunModel& operator=(FiniteRunModel&&) noexcept;

  int odds() const { return odds_; }
  int factor() const { return factor_; }

  // A run of n spins, 1 <= n <= 2^32. With a factor of 0 or below the raised mode never wins:
  // after the first variation jackpot nothing more happens, and no chain finishes.
  RunMoments spins(uint64_t n) const;
  // The sum of spins(n) over `lengths`, in one walk of the recursion.
  RunMoments spinsTotal(std::vector<uint64_t> lengths) const;

  // A run of m jackpots, 1 <= m <= 2^31 - 1. None when the raised mode never wins, as such a run
  // may never end.
  Exact<RunMoments> jackpots(uint64_t m) const;

  // The lengths from which the moments grow linearly to double precision: longer runs are
  // extended from there. 0 where a closed form is used (spins at a factor of 0 or below) or where
  // there is no recursion (jackpots at such a factor).
  uint64_t spinsSettled() const;
  uint64_t jackpotsSettled() const;

  // Ratios of expectations, as the study's figures are ratios of sums over runs: pass the sum of
  // the runs' moments. The mean length of the finished chains, E[chainTotal] / E[chainsFinished],
  // and the share of them at least `length` long (length < kChainTableLength). None when no chain
  // can finish.
  Exact<double> meanChainLength(const RunMoments& sum) const;
  Exact<double> chainAtLeastShare(const RunMoments& sum, size_t length) const;

 private:
  struct Tables;
  int odds_ = 0;
  int factor_ = 0;
  WinChances chances_;
  std::unique_ptr<const Tables> spinTables_, jackpotTables_;
};

// FiniteRunModel(odds, factor).spins(n) found by stepping the recursion n times, with no closed
// form and no linear extension: the model's reference, O(n).
RunMoments spinsStepByStep(int odds, int factor, uint64_t n);

}  // namespace study
