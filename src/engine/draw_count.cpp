#include "engine/draw_count.h"

#include <algorithm>
#include <cmath>

#include "engine/machine.h"

namespace {

// Draws a spin takes at most on average: its redraws, and a lottery with its redraws when the
// spin wins with the larger of the two chances.
double drawsPerSpinAtMost(const RunSettings& settings) {
  double odds = settings.denominator;
  double win = std::clamp(std::max(1.0, static_cast<double>(settings.multiplier)), 1.0, odds) / odds;
  return 32768.0 / settings.drawLimit + win * (32768.0 / kLotteryBound);
}

// Where a stretch of spins started, to go back to when it overshoots the bound.
struct Saved {
  CounterScalars scalars;
  uint32_t state;
};

}  // namespace

uint64_t safeStretch(const RunSettings& settings, uint64_t leftDraws) {
  double left = static_cast<double>(leftDraws);
  double safe = (left - 6.0 * std::sqrt(left) - 2.0) / drawsPerSpinAtMost(settings);
  return safe >= 1.0 ? static_cast<uint64_t>(safe) : 1;
}

uint64_t drawsBetween(const RunSettings& settings, uint32_t from, uint32_t to, uint64_t spins, uint64_t jackpots) {
  uint64_t low = stepsBetween(from, to);
  double estimate = spins * (32768.0 / settings.drawLimit) + jackpots * (32768.0 / kLotteryBound);
  uint64_t below = static_cast<uint64_t>(std::max(0.0, estimate - 2147483648.0));
  // The count that is `low` modulo 2^32 and lies in the 2^32 draws from `below` on.
  return below + ((low - below) & 0xFFFFFFFFu);
}

DrawPrefix spinsWithinDraws(SpinEngine engine, const RunSettings& settings, const Waypoint& from, uint64_t draws,
                            RunCounters& scratch) {
  RandomSource random;
  random.state = from.state;
  RunReport quiet;
  quiet.nextWanted = wantsNoJackpot;
  restoreScalars(scratch, scalarsAt(settings, from));
  // The run's own spin limit; 0 stands for 2^32.
  const uint32_t ownLimit = static_cast<uint32_t>(settings.spinLimit);
  const uint64_t runSpins = ownLimit == 0 ? uint64_t{1} << 32 : ownLimit;
  DrawPrefix prefix;
  int16_t touched = 0;  // the longest chain the histogram has seen
  for (uint64_t step = 0;;) {
    uint64_t left = draws - prefix.draws;
    if (step == 0) step = safeStretch(settings, left);
    Saved saved{scalarsOf(scratch), random.state};
    RunSettings stretch = settings;
    if (prefix.spins + step < runSpins) stretch.spinLimit = static_cast<int32_t>(prefix.spins + step);
    playSpins(engine, stretch, random, scratch, quiet);
    touched = std::max(touched, scratch.maxChain);
    uint64_t spins = static_cast<uint32_t>(scratch.spinCount - saved.scalars.spinCount);
    uint64_t jackpots = static_cast<uint32_t>(scratch.jackpotCount - saved.scalars.jackpotCount);
    uint64_t used = drawsBetween(settings, saved.state, random.state, spins, jackpots);
    if (used <= left) {
      prefix.spins += spins;
      prefix.draws += used;
      if (stopMet(settings, scratch)) {
        prefix.ended = true;
        break;
      }
      if (prefix.draws == draws) break;
      step = 0;
      continue;
    }
    // Past the bound: back to the stretch's start, and a shorter stretch; a single spin past it
    // starts within the bound, and is taken below.
    restoreScalars(scratch, saved.scalars);
    random.state = saved.state;
    if (step == 1) break;
    step /= 2;
  }
  // The spin that starts within the bound and takes draws past it is in.
  if (!prefix.ended && prefix.draws < draws) {
    CounterScalars before = scalarsOf(scratch);
    uint32_t state = random.state;
    RunSettings one = settings;
    if (prefix.spins + 1 < runSpins) one.spinLimit = static_cast<int32_t>(prefix.spins + 1);
    playSpins(engine, one, random, scratch, quiet);
    touched = std::max(touched, scratch.maxChain);
    uint64_t jackpots = static_cast<uint32_t>(scratch.jackpotCount - before.jackpotCount);
    prefix.spins += 1;
    prefix.draws += drawsBetween(settings, state, random.state, 1, jackpots);
    prefix.ended = stopMet(settings, scratch);
  }
  size_t cells = touched < 0 ? kHistogramCells : static_cast<size_t>(touched) + 1;
  std::fill_n(scratch.chainHistogram.begin(), cells, int16_t{0});
  return prefix;
}
