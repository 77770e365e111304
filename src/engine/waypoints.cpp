#include "engine/waypoints.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "engine/draw_scan.h"
#include "engine/draw_window.h"
#include "engine/machine.h"

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// A machine state between two draws: waiting for a spin's draw or for a jackpot's lottery draw,
// and the raised jackpots left (before the lottery's, for the latter). Index lottery * 3 + left.
constexpr int kStates = 6;
constexpr int lotteryState(int left) { return 3 + left; }

// The state after one draw `v`, from state `from`; `completed` tells whether a jackpot's lottery
// was drawn.
int stepState(int from, uint32_t v, const RunSettings& settings, const DrawOdds& base, const DrawOdds& raised,
              bool& completed) {
  completed = false;
  int left = from % 3;
  if (from < 3) {
    if (v >= static_cast<uint32_t>(settings.drawLimit)) return from;
    return drawWins(left > 0 ? raised : base, v) ? lotteryState(left) : from;
  }
  if (v >= kLotteryBound) return from;
  completed = true;
  if (isVariation(v)) return 2;
  return left > 0 ? left - 1 : 0;
}

}  // namespace

std::optional<Waypoint> findWaypoint(const RunSettings& settings, const Waypoint& start, uint64_t anchor,
                                     uint64_t maxDraws) {
  const DrawOdds base = makeDrawOdds(settings.drawLimit, settings.denominator, 1);
  const DrawOdds raised = makeDrawOdds(settings.drawLimit, settings.denominator, settings.multiplier);
  uint32_t state = jumped(start.state, jumpBy(anchor - start.position));
  uint32_t states = (1u << kStates) - 1;  // the machine may be in any state at the anchor
  for (uint64_t draw = 0; draw < maxDraws; ++draw) {
    state = state * kStepFactor + kStepIncrement;
    uint32_t v = drawOf(state);
    bool met = (states & (states - 1)) == 0;  // one state left
    uint32_t next = 0;
    bool completed = false;
    for (int from = 0; from < kStates; ++from)
      if ((states >> from & 1u) != 0) next |= 1u << stepState(from, v, settings, base, raised, completed);
    // Once the plays have met, the first jackpot they finish is the waypoint.
    if (met && completed) return Waypoint{anchor + draw + 1, state, static_cast<int16_t>(std::countr_zero(next))};
    states = next;
  }
  return std::nullopt;
}

namespace {

// Near its end a stretch is played a jackpot at a time, which never goes past it; before, in
// chunks of jackpots that mostly stop short of it. A chunk that goes past it makes the stretch
// start again with chunks of half its size.
constexpr double kSingleJackpots = 400;

struct Attempt {
  bool passed = false;    // a chunk of `chunk` jackpots went past the end
  uint64_t chunk = 0;
};

// The finished chains' cells of the histogram that are in use, taken out of it, which is left
// all zero. Only cells up to maxChain are looked at, unless their counts do not add up to the
// chains finished, which only a chain too long for the 16-bit length (wrapped) can cause.
void takeHistogram(RunCounters& c, uint32_t finished, Stretch& stretch) {
  auto collect = [&](size_t last) {
    stretch.histogram.clear();
    uint16_t sum = 0;
    for (size_t cell = 0; cell <= last; ++cell)
      if (c.chainHistogram[cell] != 0) {
        stretch.histogram.emplace_back(static_cast<uint16_t>(cell), c.chainHistogram[cell]);
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(c.chainHistogram[cell]));
        c.chainHistogram[cell] = 0;
      }
    return sum;
  };
  if (c.maxChain >= 0 && collect(static_cast<size_t>(c.maxChain)) == static_cast<uint16_t>(finished)) return;
  std::vector<std::pair<uint16_t, int16_t>> low = std::move(stretch.histogram);
  collect(kHistogramCells - 1);
  for (const auto& [cell, count] : low) stretch.histogram.emplace_back(cell, count);
  std::sort(stretch.histogram.begin(), stretch.histogram.end());
}

}  // namespace

Stretch playStretch(SpinEngine engine, const RunSettings& settings, const Waypoint& from, const Waypoint& to,
                    RunCounters& scratch, uint32_t every, std::vector<Checkpoint>* checkpoints) {
  RunCounters& c = scratch;
  RunReport none;  // wants no jackpot: its schedule's next one is as far away as a count goes
  none.nextWanted = wantsNoJackpot;
  const double perJackpot = std::max(1.0, ratesOf(settings).drawsPerJackpot);
  RunSettings chunk = settings;
  Stretch stretch;
  RandomSource random;
  auto attempt = [&](uint64_t cap) {
    restoreScalars(c, scalarsAt(settings, from));
    random.state = from.state;
    stretch = Stretch{};
    stretch.carried = from.raisedLeft > 0;
    if (checkpoints != nullptr) checkpoints->clear();
    uint64_t position = from.position;
    while (position < to.position) {
      uint64_t left = to.position - position;
      double expected = static_cast<double>(left) / perJackpot;
      // The chain running at the start is followed a jackpot at a time, to see where it ends.
      uint64_t jackpots = stretch.carried || expected <= kSingleJackpots
                              ? 1
                              : std::min<uint64_t>(cap, static_cast<uint64_t>(expected * 0.75));
      uint32_t count = static_cast<uint32_t>(c.jackpotCount);
      if (every > 0) jackpots = std::min<uint64_t>(jackpots, every - count % every);
      CounterScalars before = scalarsOf(c);
      uint32_t state = random.state;
      chunk.jackpotLimit = static_cast<int32_t>(count + static_cast<uint32_t>(jackpots));
      chunk.spinLimit = static_cast<int32_t>(static_cast<uint32_t>(c.spinCount) +
                                             static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX >> 1)));
      playSpins(engine, chunk, random, c, none);
      uint64_t drawn = stepsBetween(state, random.state);
      if (position + drawn > to.position) return Attempt{true, jackpots};
      position += drawn;
      if (stretch.carried && c.raisedLeft == 0) {
        // It has finished at this jackpot: its length is counted once the length it started
        // from is known, so its chain is taken out of the totals again.
        stretch.carried = false;
        stretch.carriedFinished = true;
        stretch.carriedLength = wrapIncrement(before.chainLength);
        unfinishChain(c, stretch.carriedLength, before);
      }
      if (checkpoints != nullptr && every > 0 && c.jackpotCount == chunk.jackpotLimit &&
          static_cast<uint32_t>(c.jackpotCount) % every == 0)
        checkpoints->push_back(Checkpoint{static_cast<uint32_t>(c.jackpotCount), static_cast<uint32_t>(c.spinCount),
                                          random.state, c.chainLength,
                                          static_cast<int8_t>(c.raisedLeft), stretch.carried});
    }
    return Attempt{};
  };
  for (uint64_t cap = UINT32_MAX;;) {
    Attempt tried = attempt(cap);
    if (!tried.passed) break;
    c.chainHistogram.fill(0);
    cap = std::max<uint64_t>(1, tried.chunk / 2);
  }
  stretch.spins = static_cast<uint32_t>(c.spinCount);
  stretch.jackpots = static_cast<uint32_t>(c.jackpotCount);
  stretch.chain = c.chainLength;
  stretch.variations = c.variationCount;
  stretch.chainsBegun = c.seriesCount;
  stretch.chainTotal = c.chainTotal;
  stretch.maxChain = c.maxChain;
  // The chains begun here have all finished but one that runs at the end.
  bool runningBegunHere = c.raisedLeft > 0 && !stretch.carried;
  takeHistogram(c, static_cast<uint32_t>(c.seriesCount) - (runningBegunHere ? 1u : 0u), stretch);
  return stretch;
}

double spinsPerJackpot(int denominator, int multiplier) {
  if (multiplier <= 0) return kNever;
  // Divided by the raised win chance, in this order: the study's figures print this double to
  // its last bit.
  double raisedChance = static_cast<double>(std::min(multiplier, denominator)) / denominator;
  return denominator * kBaseDryShare + kRaisedDryShare / raisedChance;
}

RunRates ratesOf(const RunSettings& settings) {
  if (settings.multiplier <= 0) return {kNever, kNever};
  double spins = spinsPerJackpot(settings.denominator, settings.multiplier);
  return {spins, spins * 32768.0 / settings.drawLimit + 32768.0 / kLotteryBound};
}
