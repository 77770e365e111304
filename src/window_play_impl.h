// The play on classified windows of draws (window_play.h), written once and compiled once per
// instruction set, each copy with its own block fill inlined. Every copy lives in the namespace
// that its file names in DRAVO_WINDOW_NAMESPACE, and this code calls no inline function shared
// with other files, so no copy built for one instruction set can stand in for another's.
//
// Included by window_play*.cpp only, after they define DRAVO_WINDOW_NAMESPACE and the fill.
#include <cstdint>

#include "spin_loop.h"
#include "window_play.h"

namespace DRAVO_WINDOW_NAMESPACE {


// The scalar counters, kept in registers between reports; the 32-bit ones unsigned, to wrap.
struct Tally {
  uint32_t spins, jackpots, dry, variations, series, chainTotal;
  int16_t chainLength, maxChain, raisedLeft, threshold;

  explicit Tally(const RunCounters& c)
      : spins(static_cast<uint32_t>(c.spinCount)),
        jackpots(static_cast<uint32_t>(c.jackpotCount)),
        dry(static_cast<uint32_t>(c.dryCount)),
        variations(static_cast<uint32_t>(c.variationCount)),
        series(static_cast<uint32_t>(c.seriesCount)),
        chainTotal(static_cast<uint32_t>(c.chainTotal)),
        chainLength(c.chainLength),
        maxChain(c.maxChain),
        raisedLeft(c.raisedLeft),
        threshold(c.threshold) {}
  void storeTo(RunCounters& c) const {
    c.spinCount = static_cast<int32_t>(spins);
    c.jackpotCount = static_cast<int32_t>(jackpots);
    c.dryCount = static_cast<int32_t>(dry);
    c.variationCount = static_cast<int32_t>(variations);
    c.seriesCount = static_cast<int32_t>(series);
    c.chainTotal = static_cast<int32_t>(chainTotal);
    c.chainLength = chainLength;
    c.maxChain = maxChain;
    c.raisedLeft = raisedLeft;
    c.threshold = threshold;
  }
};

// Chooses a when `mask` is all ones, b when it is zero, without a branch.
int32_t select(int32_t mask, int32_t a, int32_t b) { return (a & mask) | (b & ~mask); }

// The bookkeeping of scoreJackpot in arithmetic instead of branches.
[[gnu::always_inline]] inline JackpotKind score(Tally& t, bool variation, int16_t multiplier, int16_t* histogram) {
  ++t.jackpots;
  int32_t var = variation;
  int32_t isVariation = -var;
  int32_t raised = t.raisedLeft;
  int32_t inRaised = raised > 0;
  int32_t finished = (var ^ 1) & (raised == 1);
  int32_t isFinished = -finished;
  t.variations += static_cast<uint32_t>(var);
  t.series += static_cast<uint32_t>(var & (raised == 0));
  int16_t length = static_cast<int16_t>(t.chainLength + (var | inRaised));
  t.raisedLeft = static_cast<int16_t>(select(isVariation, 2, raised - inRaised));
  int32_t keeps = -(inRaised & (finished ^ 1));  // a jackpot inside the chain keeps the threshold
  t.threshold = static_cast<int16_t>(select(isVariation, multiplier, select(keeps, t.threshold, 1)));
  int16_t& cell = histogram[static_cast<uint16_t>(length)];
  cell = static_cast<int16_t>(cell + finished);
  t.chainTotal += static_cast<uint32_t>(static_cast<int32_t>(length) & isFinished);
  int32_t longer = -(finished & (length > t.maxChain));
  t.maxChain = static_cast<int16_t>(select(longer, length, t.maxChain));
  t.chainLength = static_cast<int16_t>(length & ~isFinished);
  return static_cast<JackpotKind>(var + 2 * ((var ^ 1) & inRaised));
}

// The jumps of 0 to 128 steps, to find the state after any draw of the two blocks in view.
struct Jumps {
  uint32_t multiplier[129];
  uint32_t increment[129];
};
constexpr Jumps makeJumps() {
  Jumps jumps{};
  for (uint32_t k = 0; k <= 128; ++k) {
    Jump jump = jumpOf(k);
    jumps.multiplier[k] = jump.multiplier;
    jumps.increment[k] = jump.increment;
  }
  return jumps;
}
constexpr Jumps kJumps = makeJumps();

// The index of the lowest set bit; 64 when none is set.
int countTrailingZeros(uint64_t bits) { return bits != 0 ? __builtin_ctzll(bits) : 64; }

// Bits at and above `from`, for from in [0, 64]; none for 64.
uint64_t bitsFrom(int from) { return from < 64 ? ~uint64_t{0} << from : 0; }

// The first set bit at or after `from` (in [0, 128]) of the 128 bits low:high; 128 if none.
int nextBit(uint64_t low, uint64_t high, int from) {
  uint64_t lowPart = low & bitsFrom(from);
  uint64_t highPart = high & bitsFrom(from > 64 ? from - 64 : 0);
  int inLow = countTrailingZeros(lowPart);
  int inHigh = 64 + countTrailingZeros(highPart);
  return lowPart != 0 ? inLow : inHigh;
}

bool bitAt(uint64_t low, uint64_t high, int index) {
  uint64_t word = index < 64 ? low : high;
  return ((word >> (index & 63)) & 1u) != 0;
}

// The two blocks in view: draws [0, 64) and [64, 128) after the state `start`.
template <BlockFill fill>
struct Window {
  const DrawOdds* base;
  const DrawOdds* raised;
  uint32_t start = 0;  // the state before draw 0
  DrawBlock block[2]{};

  void reset(uint32_t state) {
    start = state;
    fill(*base, *raised, state, block, 2);
  }
  // Moves the view on by one block.
  void shift() {
    start = start * kJumps.multiplier[64] + kJumps.increment[64];
    block[0] = block[1];
    fill(*base, *raised, start * kJumps.multiplier[64] + kJumps.increment[64], &block[1], 1);
  }
  // The state after the first `draws` draws of the view (0 to 128).
  uint32_t stateAfter(int draws) const { return start * kJumps.multiplier[draws] + kJumps.increment[draws]; }
};

// The variation lottery drawn one draw at a time from `state`, which is left after it: the first
// draw below 30000, a variation when it is a multiple of 3. Returns the draws it took.
int drawLottery(uint32_t& state, bool& variation) {
  int draws = 0;
  uint32_t v;
  do {
    state = state * kStepMultiplier + kStepIncrement;
    v = (state >> 16) & 32767u;
    ++draws;
  } while (v >= 30000);
  variation = v * kThirdFactor < kThirdBound;
  return draws;
}

// The position of the k-th spin (k from 1) among the spins at or after `from` in `spins`.
int kthSpin(uint64_t spins, int from, uint32_t k) {
  uint64_t bits = spins & bitsFrom(from);
  for (uint32_t i = 1; i < k; ++i) bits &= bits - 1;
  return countTrailingZeros(bits);
}

// Makes the spins left before the stop, the first of them at or after draw `next`, all losing;
// returns the draw after the last.
int spinToLimit(Tally& t, uint64_t spins, int next, uint32_t spinsLeft) {
  int last = kthSpin(spins, next, spinsLeft);
  t.spins += spinsLeft;
  t.dry += spinsLeft;
  return last + 1;
}

template <BlockFill fill>
WindowOutcome playWindowWith(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                             const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  Tally t(counters);
  Window<fill> window{&base.odds, &raised.odds};
  window.reset(random.state);
  const uint32_t spinLimit = static_cast<uint32_t>(settings.spinLimit);
  const uint32_t jackpotLimit = static_cast<uint32_t>(settings.jackpotLimit);
  int next = 0;  // the next draw of the view, always in the first block at the top of the loop
  // The jackpot count at which the report is called next: every one, or only the thousands.
  uint32_t nextReport = nextReported(report, t.jackpots);
  WindowOutcome outcome;
  for (;;) {
    bool isBase = t.threshold == base.threshold;
    if (!(isBase ? base.frequent : raised.frequent && t.threshold == raised.threshold)) {
      outcome = WindowOutcome::ModeChanged;
      break;
    }
    // The spins the stop test allows: one while the jackpot limit stands met (a losing spin then
    // stops the run), else up to the spin limit; 0 stands for 2^32.
    uint32_t spinsLeft = t.jackpots == jackpotLimit ? 1u : spinLimit - t.spins;
    const DrawBlock& first = window.block[0];
    uint64_t wins = (isBase ? first.winBase : first.winRaised) & bitsFrom(next);
    if (wins == 0) {  // no win in the rest of this block: all its spins are made
      uint32_t spins = static_cast<uint32_t>(__builtin_popcountll(first.spin & bitsFrom(next)));
      if (spinsLeft != 0 && spins >= spinsLeft) {
        next = spinToLimit(t, first.spin, next, spinsLeft);
        outcome = WindowOutcome::Stopped;
        break;
      }
      t.spins += spins;
      t.dry += spins;
      window.shift();
      next = 0;
      continue;
    }
    int win = countTrailingZeros(wins);
    uint32_t spins = static_cast<uint32_t>(__builtin_popcountll(first.spin & bitsFrom(next) & (~uint64_t{0} >> (63 - win))));
    if (spinsLeft != 0 && spins > spinsLeft) {  // the limit falls on a losing spin before the win
      next = spinToLimit(t, first.spin, next, spinsLeft);
      outcome = WindowOutcome::Stopped;
      break;
    }
    t.spins += spins;
    t.dry += spins;
    // The variation lottery: the first draw below 30000 after the winning one.
    int draw = nextBit(window.block[0].lottery, window.block[1].lottery, win + 1);
    bool variation;
    if (draw < 128) {
      variation = bitAt(window.block[0].variation, window.block[1].variation, draw);
      next = draw + 1;
    } else {  // more than 64 redraws in a row: drawn one by one, and the view starts again
      uint32_t state = window.stateAfter(128);
      drawLottery(state, variation);
      window.reset(state);
      next = 0;
    }
    JackpotKind kind = score(t, variation, settings.multiplier, counters.chainHistogram.data());
    JackpotEntry entry{kind, static_cast<int32_t>(t.dry), static_cast<int32_t>(t.jackpots),
                       static_cast<int32_t>(t.spins)};
    t.dry = 0;
    if (t.jackpots == nextReport) {
      if (!reportEntry(settings, report, entry)) {
        outcome = WindowOutcome::ReportFailed;
        break;
      }
      nextReport = nextReported(report, t.jackpots);
    }
    if (t.spins == spinLimit || t.jackpots == jackpotLimit) {
      outcome = WindowOutcome::Stopped;
      break;
    }
    while (next >= 64) {
      window.shift();
      next -= 64;
    }
  }
  t.storeTo(counters);
  random.state = window.stateAfter(next);
  return outcome;
}

}  // namespace DRAVO_WINDOW_NAMESPACE
