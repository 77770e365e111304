// The play on classified windows of draws (window_play.h), written once and compiled once per
// instruction set, each copy with its own block fill inlined. Every copy lives in the namespace
// that its file names in DRAVO_WINDOW_NAMESPACE, and this code calls no inline function shared
// with other files, so no copy built for one instruction set can stand in for another's.
//
// Included by window_play*.cpp only, after they define DRAVO_WINDOW_NAMESPACE and the fill.
#include <immintrin.h>

#include <cstdint>

#include "spin_loop.h"
#include "window_play.h"

namespace DRAVO_WINDOW_NAMESPACE {


// The scalar counters, kept in registers between reports; the 32-bit ones unsigned, to wrap.
// The threshold is not kept: it follows from raisedLeft (windowPlayable in fast_spins.cpp).
struct Tally {
  uint32_t spins, jackpots, dry, variations, series, chainTotal;
  int16_t chainLength, maxChain, raisedLeft;

  explicit Tally(const RunCounters& c)
      : spins(static_cast<uint32_t>(c.spinCount)),
        jackpots(static_cast<uint32_t>(c.jackpotCount)),
        dry(static_cast<uint32_t>(c.dryCount)),
        variations(static_cast<uint32_t>(c.variationCount)),
        series(static_cast<uint32_t>(c.seriesCount)),
        chainTotal(static_cast<uint32_t>(c.chainTotal)),
        chainLength(c.chainLength),
        maxChain(c.maxChain),
        raisedLeft(c.raisedLeft) {}
  void storeTo(RunCounters& c, int16_t multiplier) const {
    c.spinCount = static_cast<int32_t>(spins);
    c.jackpotCount = static_cast<int32_t>(jackpots);
    c.dryCount = static_cast<int32_t>(dry);
    c.variationCount = static_cast<int32_t>(variations);
    c.seriesCount = static_cast<int32_t>(series);
    c.chainTotal = static_cast<int32_t>(chainTotal);
    c.chainLength = chainLength;
    c.maxChain = maxChain;
    c.raisedLeft = raisedLeft;
    c.threshold = raisedLeft != 0 ? multiplier : int16_t{1};
  }
};

// Chooses a when `mask` is all ones, b when it is zero, without a branch.
int32_t select(int32_t mask, int32_t a, int32_t b) { return (a & mask) | (b & ~mask); }

// The bookkeeping of scoreJackpot in arithmetic instead of branches, but for the threshold,
// which follows from raisedLeft.
[[gnu::always_inline]] inline JackpotKind score(Tally& t, bool variation, int16_t* histogram) {
  ++t.jackpots;
  int32_t var = variation;
  int32_t isVariation = -var;
  int32_t raised = t.raisedLeft;
  int32_t inRaised = raised != 0;
  int32_t finished = (var ^ 1) & (raised == 1);
  int32_t isFinished = -finished;
  t.variations += static_cast<uint32_t>(var);
  t.series += static_cast<uint32_t>(var & (inRaised ^ 1));
  int16_t length = static_cast<int16_t>(t.chainLength + (var | inRaised));
  t.raisedLeft = static_cast<int16_t>(select(isVariation, 2, raised - inRaised));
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

uint32_t jump(uint32_t state, int draws) { return state * kJumps.multiplier[draws] + kJumps.increment[draws]; }

// The index of the lowest set bit; 64 when none is set (one tzcnt with BMI).
int countTrailingZeros(uint64_t bits) { return bits != 0 ? __builtin_ctzll(bits) : 64; }

// Bits at and above `from`, for from in [0, 64]; none for 64.
uint64_t bitsFrom(int from) { return from < 64 ? ~uint64_t{0} << from : 0; }

// The 64 bits of low:high from bit `from` (1 to 64) on.
uint64_t bitsAfter(uint64_t low, uint64_t high, int from) {
  return from < 64 ? (low >> from) | (high << (64 - from)) : high;
}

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
  return last + 1;
}

// The spins among the draws in `ahead` up to and including draw `last`.
[[gnu::always_inline]] inline uint32_t spinsUpTo(const DrawBlock& block, uint64_t ahead, int last) {
  return static_cast<uint32_t>(__builtin_popcountll(_bzhi_u64(block.spin & ahead, last + 1)));
}

// Whether the draw `afterWin` (right after a win) is in the block and the variation lottery's,
// as it mostly is; then whether it makes a variation jackpot.
[[gnu::always_inline]] inline bool lotteryAt(const DrawBlock& block, int afterWin, bool& variation) {
  if (afterWin >= 64 || ((block.lottery >> afterWin) & 1u) == 0) return false;
  variation = ((block.variation >> afterWin) & 1u) != 0;
  return true;
}

// Whether the spin limit can be met among the next 64 spins: `left` spins remain before it, 0
// standing for 2^32.
bool limitNear(uint32_t left) { return left - 1u < 64u; }

// The two blocks in view are locals, so that the walk keeps the first one's masks in registers:
// `start` is the state before the first block's draw 0. The mode in force follows from
// raisedLeft alone (windowPlayable), so a jackpot's bookkeeping leaves the threshold alone
// until the end. The next win is found in both modes at once, while the last jackpot's mode is
// still being worked out; only one branch a jackpot depends on the draws, and it is taken when
// a lottery draw is redrawn (about 1 in 12).
template <BlockFill fill>
WindowOutcome playWindowWith(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                             const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  Tally t(counters);
  int16_t* histogram = counters.chainHistogram.data();
  const DrawOdds& baseOdds = base.odds;
  const DrawOdds& raisedOdds = raised.odds;
  uint32_t start = random.state;
  DrawBlock first = fill(baseOdds, raisedOdds, start);
  DrawBlock second = fill(baseOdds, raisedOdds, jump(start, 64));
  const uint32_t spinLimit = static_cast<uint32_t>(settings.spinLimit);
  const uint32_t jackpotLimit = static_cast<uint32_t>(settings.jackpotLimit);
  // Bit n: whether the mode with inRaised = n is played here.
  const uint32_t played = (base.frequent ? 1u : 0u) | (raised.frequent ? 2u : 0u);
  // The jackpot count at which the report is called next: every one, or only the thousands; and
  // the jackpots until that or the jackpot limit, whichever comes first.
  uint32_t nextReport = nextReported(report, t.jackpots);
  auto jackpotsToEvent = [&] {
    uint32_t toReport = nextReport - t.jackpots, toLimit = jackpotLimit - t.jackpots;
    return toReport < toLimit ? toReport : toLimit;
  };
  uint32_t untilEvent = jackpotsToEvent();
  uint32_t spinsAtJackpot = t.spins - t.dry;  // the spin count at the last jackpot
  bool near = limitNear(spinLimit - t.spins);
  auto shift = [&] {
    start = jump(start, 64);
    first = second;
    second = fill(baseOdds, raisedOdds, jump(start, 64));
    near = limitNear(spinLimit - t.spins);
  };
  int next = 0;  // the next draw of the view, always in the first block at the top of the loop
  WindowOutcome outcome;
  for (;;) {
    int32_t inRaised = t.raisedLeft != 0;
    if (((played >> inRaised) & 1u) == 0) {
      outcome = WindowOutcome::ModeChanged;
      break;
    }
    uint64_t ahead = ~uint64_t{0} << next;
    int baseWin = countTrailingZeros(first.winBase & ahead);
    int raisedWin = countTrailingZeros(first.winRaised & ahead);
    int win = select(-inRaised, raisedWin, baseWin);
    if (win == 64) {  // no win in the rest of this block: all its spins are made
      uint32_t spins = static_cast<uint32_t>(__builtin_popcountll(first.spin & ahead));
      if (near && spins >= spinLimit - t.spins) {
        next = spinToLimit(t, first.spin, next, spinLimit - t.spins);
        outcome = WindowOutcome::Stopped;
        break;
      }
      t.spins += spins;
      shift();
      next = 0;
      continue;
    }
    int afterWin = win + 1;
    uint32_t spins = spinsUpTo(first, ahead, win);
    if (near && spins > spinLimit - t.spins) {  // the limit falls on a losing spin before the win
      next = spinToLimit(t, first.spin, next, spinLimit - t.spins);
      outcome = WindowOutcome::Stopped;
      break;
    }
    t.spins += spins;
    // The variation lottery: the first draw below 30000 after the winning one, mostly the next.
    bool variation;
    if (lotteryAt(first, afterWin, variation)) {
      next = afterWin + 1;
    } else {
      int redraws = countTrailingZeros(bitsAfter(first.lottery, second.lottery, afterWin));
      if (redraws < 64) {
        variation = ((bitsAfter(first.variation, second.variation, afterWin) >> redraws) & 1u) != 0;
        next = afterWin + redraws + 1;
      } else {  // 64 redraws in a row: drawn one by one, and the view starts again after them
        start = jump(start, afterWin);
        drawLottery(start, variation);
        first = fill(baseOdds, raisedOdds, start);
        second = fill(baseOdds, raisedOdds, jump(start, 64));
        near = limitNear(spinLimit - t.spins);
        next = 0;
      }
    }
    JackpotKind kind = score(t, variation, histogram);
    if (--untilEvent == 0) {
      JackpotEntry entry{kind, static_cast<int32_t>(t.spins - spinsAtJackpot), static_cast<int32_t>(t.jackpots),
                         static_cast<int32_t>(t.spins)};
      if (t.jackpots == nextReport) {
        if (!reportEntry(settings, report, entry)) {
          spinsAtJackpot = t.spins;
          outcome = WindowOutcome::ReportFailed;
          break;
        }
        nextReport = nextReported(report, t.jackpots);
      }
      if (t.jackpots == jackpotLimit) {
        spinsAtJackpot = t.spins;
        outcome = WindowOutcome::Stopped;
        break;
      }
      untilEvent = jackpotsToEvent();
    }
    spinsAtJackpot = t.spins;
    if (near && t.spins == spinLimit) {
      outcome = WindowOutcome::Stopped;
      break;
    }
    while (next >= 64) {
      shift();
      next -= 64;
    }
  }
  t.dry = t.spins - spinsAtJackpot;
  t.storeTo(counters, settings.multiplier);
  random.state = jump(start, next);
  return outcome;
}

}  // namespace DRAVO_WINDOW_NAMESPACE
