// The walk over classified windows of draws (window_play.h), written once and compiled into
// each instruction set's window and quiet play, each with its own block filler inlined. All of
// it has internal linkage: every file that includes it gets its own copy, built with that
// file's instruction set, so no copy built for one set can stand in for another's.
//
// The words of the walk:
// - block: 64 consecutive draws of the generator, classified into bit masks (DrawBlock);
// - filler: what classifies the block after a state, made once a play from both modes' odds;
// - view: the two blocks in reach of a lottery that starts in the first;
// - tally: the counters of a play, kept in registers; a jackpot only counts itself and keeps its
//   lottery outcome as one bit, and the chain counters are brought up to date from the bits a
//   batch at a time (flush);
// - event: a jackpot where the play must stop counting down: one the report wants, the jackpot
//   limit, or a full batch of the tally; the jackpots in between only count down.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/chain_rules.h"
#include "engine/machine.h"
#include "engine/random_source.h"
#include "engine/window_play.h"

namespace {

// Chooses a when `mask` is all ones, b when it is zero, without a branch.
inline int32_t select(int32_t mask, int32_t a, int32_t b) { return (a & mask) | (b & ~mask); }

// The kind of the last jackpot in `outcomes` (Tally::outcomes): Variation when it was one, else
// NormalInVariation when either of the two before it was (the raised mode was in force), else
// Normal.
[[gnu::always_inline]] inline JackpotKind kindOfLast(uint64_t outcomes) {
  static_assert(static_cast<int>(JackpotKind::Normal) == 0 && static_cast<int>(JackpotKind::Variation) == 1 &&
                    static_cast<int>(JackpotKind::NormalInVariation) == 2,
                "the kind is worked out from its numbering");
  int32_t var = static_cast<int32_t>(outcomes & 1u), before = (outcomes & 6u) != 0;
  return static_cast<JackpotKind>(var + 2 * ((var ^ 1) & before));
}

// The chain counters, brought up to date from a batch of lottery outcomes at a time (Tally).
struct ChainTally {
  uint32_t variations, series, chainTotal;
  int16_t chainLength, maxChain;

  explicit ChainTally(const RunCounters& c)
      : variations(static_cast<uint32_t>(c.variationCount)),
        series(static_cast<uint32_t>(c.seriesCount)),
        chainTotal(static_cast<uint32_t>(c.chainTotal)),
        chainLength(c.chainLength),
        maxChain(c.maxChain) {}
  void storeTo(RunCounters& c) const {
    c.variationCount = static_cast<int32_t>(variations);
    c.seriesCount = static_cast<int32_t>(series);
    c.chainTotal = static_cast<int32_t>(chainTotal);
    c.chainLength = chainLength;
    c.maxChain = maxChain;
  }
};

// The draws or jackpots below bit `n` (n from 0; all of them from 64 on).
inline uint64_t bitsBelow(int n) { return n < 64 ? (uint64_t{1} << n) - 1 : ~uint64_t{0}; }

// Brings the chain counters up to date with the last `count` jackpots (at most 62), whose
// lottery outcomes are the low `count` bits of `outcomes`, the last lowest, with the two
// outcomes before them above (Tally). raisedLeft before a jackpot is 2 after a variation, 1
// after a jackpot that follows one, else 0; so the bits alone tell which jackpots begin, end
// and lengthen chains, and only the chains that end cost a step.
[[gnu::noinline]] inline void scoreChains(ChainTally& c, int16_t* histogram, uint64_t outcomes, uint32_t count) {
  uint64_t batch = bitsBelow(static_cast<int>(count));
  uint64_t before = outcomes >> 1, twoBefore = outcomes >> 2;
  uint64_t begins = outcomes & ~before & ~twoBefore & batch;     // a variation in the base state
  uint64_t ends = ~outcomes & ~before & twoBefore & batch;       // no variation at raisedLeft 1
  uint64_t lengthens = (outcomes | before | twoBefore) & batch;  // a variation or in the raised mode
  c.variations += static_cast<uint32_t>(__builtin_popcountll(outcomes & batch));
  c.series += static_cast<uint32_t>(__builtin_popcountll(begins));
  // From the first jackpot to the last: each chain that ends gets the jackpots since the one
  // before it ended, the first one also what the running chain had.
  int top = static_cast<int>(count);
  int16_t length = c.chainLength;
  for (; ends != 0; ends &= ~(uint64_t{1} << top)) {
    int end = 63 - __builtin_clzll(ends);
    length = static_cast<int16_t>(length + __builtin_popcountll(lengthens & bitsBelow(top) & ~bitsBelow(end)));
    countFinishedChain(c.chainTotal, c.maxChain, histogram, length);
    length = 0;
    top = end;
  }
  c.chainLength = static_cast<int16_t>(length + __builtin_popcountll(lengthens & bitsBelow(top)));
}

// The scalar counters, kept in registers between reports; the 32-bit ones unsigned, to wrap. A
// jackpot only counts itself and keeps its lottery outcome: the chain counters are brought up
// to date from the outcomes at most kBatch jackpots later (flush), which takes their updates
// off the way from one jackpot to the next; the outcomes before the flush stay above.
//
// raisedLeft is not kept either. It is 2 after a variation jackpot, 1 after a jackpot that
// follows one, else 0, so it can be read off the last two outcomes; the mode in force is the
// raised one when either is a variation. For raisedLeft from before the first outcome kept,
// `outcomes` starts as 1 for 2, as binary 10 for 1, and as 0. The threshold follows from
// raisedLeft (windowPlayable in fast_engine.cpp).
struct Tally {
  uint32_t spins, jackpots, dry;
  uint64_t outcomes;   // one bit a jackpot, set for a variation, the last lowest
  uint32_t flushedAt;  // the jackpot count at the last flush

  explicit Tally(const RunCounters& c)
      : spins(static_cast<uint32_t>(c.spinCount)),
        jackpots(static_cast<uint32_t>(c.jackpotCount)),
        dry(static_cast<uint32_t>(c.dryCount)),
        outcomes(c.raisedLeft == 2 ? 1u : c.raisedLeft == 1 ? 2u : 0u),
        flushedAt(jackpots) {}
  // Jackpots that may be scored between flushes: the two outcomes before them stay in view.
  static constexpr uint32_t kBatch = 62;
  [[gnu::always_inline]] int32_t inRaised() const { return (outcomes & 3u) != 0; }
  [[gnu::always_inline]] int16_t raisedLeft() const { return (outcomes & 1u) != 0 ? 2 : (outcomes & 2u) != 0 ? 1 : 0; }
  [[gnu::always_inline]] JackpotKind lastKind() const { return kindOfLast(outcomes); }
  [[gnu::always_inline]] void flush(ChainTally& chains, int16_t* histogram) {
    scoreChains(chains, histogram, outcomes, jackpots - flushedAt);
    flushedAt = jackpots;
  }
  [[gnu::always_inline]] void flushWhenFull(ChainTally& chains, int16_t* histogram) {
    if (jackpots - flushedAt == kBatch) flush(chains, histogram);
  }
  // Scores `count` normal jackpots of the base mode at once: zeros shifted into the outcomes,
  // which change no chain counter. They join the batch while it stays below full, since a
  // scored jackpot flushes it only as it fills it; else the batch is flushed first, and they
  // need none.
  [[gnu::always_inline]] void scoreBaseNormals(uint32_t count, ChainTally& chains, int16_t* histogram) {
    if (jackpots - flushedAt + count < kBatch) {
      outcomes <<= count;
    } else {
      flush(chains, histogram);
      outcomes = count < 64 ? outcomes << count : 0;
      flushedAt += count;
    }
    jackpots += count;
  }
  // Flushes and stores this tally and `chains` in `c`.
  void storeTo(RunCounters& c, ChainTally& chains, int16_t multiplier) {
    flush(chains, c.chainHistogram.data());
    chains.storeTo(c);
    c.spinCount = static_cast<int32_t>(spins);
    c.jackpotCount = static_cast<int32_t>(jackpots);
    c.dryCount = static_cast<int32_t>(dry);
    c.raisedLeft = raisedLeft();
    c.threshold = thresholdOf(c.raisedLeft, multiplier);
  }
};

// Keeps a jackpot's lottery outcome, at most Tally::kBatch after the flush.
[[gnu::always_inline]] inline void keepOutcome(Tally& t, bool variation) {
  t.outcomes = t.outcomes * 2 + static_cast<uint64_t>(variation);
}

// Scores a jackpot, and flushes the tally when its batch is full.
[[gnu::always_inline]] inline void score(Tally& t, ChainTally& chains, int16_t* histogram, bool variation) {
  ++t.jackpots;
  keepOutcome(t, variation);
  t.flushWhenFull(chains, histogram);
}

inline uint32_t jump(uint32_t state, int draws) { return state * kJumps.factor[draws] + kJumps.increment[draws]; }

// The jumps of any number of blocks of 64 draws below 2^30, by its three digits of 10 bits: the
// jump of digit k at place i is table[i][k], so that three steps without a branch make any of them.
struct BlockJumps {
  static constexpr uint32_t kDigit = 1024;
  Jump table[3][kDigit];
};
constexpr BlockJumps makeBlockJumps() {
  BlockJumps jumps{};
  for (int place = 0; place < 3; ++place) {
    const Jump unit = jumpBy(uint64_t{64} << (10 * place));
    for (uint32_t k = 1; k < BlockJumps::kDigit; ++k) {
      const Jump& before = jumps.table[place][k - 1];
      jumps.table[place][k] = {before.factor * unit.factor, jumped(before.increment, unit)};
    }
  }
  return jumps;
}
inline constexpr BlockJumps kBlockJumps = makeBlockJumps();

// The state `blocks` (below 2^30) blocks of 64 draws on.
inline uint32_t jumpBlocks(uint32_t state, uint32_t blocks) {
  state = jumped(state, kBlockJumps.table[0][blocks & 1023u]);
  state = jumped(state, kBlockJumps.table[1][(blocks >> 10) & 1023u]);
  return jumped(state, kBlockJumps.table[2][(blocks >> 20) & 1023u]);
}

// The index of the lowest set bit; 64 when none is set (one tzcnt with BMI).
inline int countTrailingZeros(uint64_t bits) { return bits != 0 ? __builtin_ctzll(bits) : 64; }

// Bits at and above `from`, for from in [0, 64]; none for 64.
inline uint64_t bitsFrom(int from) { return from < 64 ? ~uint64_t{0} << from : 0; }

// The 64 bits of low:high from bit `from` (1 to 64) on.
inline uint64_t bitsAfter(uint64_t low, uint64_t high, int from) {
  return from < 64 ? (low >> from) | (high << (64 - from)) : high;
}

// A variation lottery drawn one draw at a time.
struct Lottery {
  uint32_t state;  // after the lottery
  int draws;       // the draws it took
  bool variation;  // whether the jackpot is a variation jackpot
};

// The variation lottery from `state`: the first draw below kLotteryBound, a variation when it is a
// multiple of 3. Everything is passed by value, so that the plays' locals stay in registers.
inline Lottery drawLottery(uint32_t state) {
  int draws = 0;
  uint32_t v;
  do {
    state = state * kStepFactor + kStepIncrement;
    v = drawOf(state);
    ++draws;
  } while (v >= kLotteryBound);
  return {state, draws, isVariation(v)};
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
inline bool limitNear(uint32_t left) { return left - 1u < 64u; }

// The draws from `from` (0 to 64) up to `to`, of one block: none when from >= to.
inline uint64_t drawsBetween(int from, int to) { return bitsBelow(to) & bitsFrom(from); }

// The window play (window_play.h) with this instruction set's filler.
//
// The two blocks in view are locals, so that the walk keeps the first one's masks in registers:
// `start` is the state before the first block's draw 0. The next win is found in both modes at
// once, while the last jackpot's mode is still being worked out; only one branch a jackpot
// depends on the draws, and it is taken when a lottery draw is redrawn (about 1 in 12).
//
// Spins are counted a block at a time, when the play leaves the block: a jackpot only marks its
// lottery's draws in `used`, and the spins are then the spin draws that are not marked. A block
// is played only while more than 64 spins remain before the spin limit, so that the limit
// cannot fall inside it; the caller plays the last ones.
//
// The loop keeps its state in plain locals and lambdas: the same walk with the view and the
// countdown as structs, or with the lambdas as free functions, ran 10 to 18% slower with g++ 12,
// which then keeps the last outcome and the event's count on the stack.
//
// With a report's batch (kBatched), every jackpot writes its entry there as it is scored, without
// a branch, and the events are only the tally's flushes, the jackpot limit and a full batch.
template <typename Filler, bool kBatched>
WindowOutcome playWindowWith(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                             const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  Tally t(counters);
  ChainTally chains(counters);
  int16_t* histogram = counters.chainHistogram.data();
  const uint32_t spinLimit = static_cast<uint32_t>(settings.spinLimit);
  const uint32_t jackpotLimit = static_cast<uint32_t>(settings.jackpotLimit);
  if (limitNear(spinLimit - t.spins)) return WindowOutcome::NearLimit;
  uint32_t start = random.state;
  const Filler fill(base.odds, raised.odds);
  DrawBlock first = fill(start);
  DrawBlock second = fill(jump(start, 64));
  // Bit n: whether the mode with inRaised = n is played here.
  const uint32_t played = (base.frequent ? 1u : 0u) | (raised.frequent ? 2u : 0u);
  // The jackpot count at which the report is called next (its schedule, RunReport::nextWanted); and
  // the jackpots until that, the jackpot limit or a full batch of the tally, whichever comes
  // first.
  uint32_t nextReport = nextReported(settings, report, t.jackpots);
  // The batch's entries, its count kept here: the entries' stores may alias it.
  JackpotEntry* const entries = kBatched ? report.batch->entries : nullptr;
  const uint32_t capacity = kBatched ? report.batch->capacity : 0;
  uint32_t filled = kBatched ? report.batch->count : 0;
  auto jackpotsToEvent = [&] {
    uint32_t toReport = kBatched ? capacity - filled : nextReport - t.jackpots, toLimit = jackpotLimit - t.jackpots;
    uint32_t toFlush = Tally::kBatch - (t.jackpots - t.flushedAt);
    uint32_t jackpots = toReport < toLimit ? toReport : toLimit;
    return jackpots < toFlush ? jackpots : toFlush;
  };
  // t.jackpots is brought up to date at the events only, from the countdown.
  uint32_t untilEvent = jackpotsToEvent();
  uint32_t eventAt = t.jackpots + untilEvent;
  // t.spins counts the spins before the first block. In it, `used` marks the lotteries' draws,
  // and `wins` holds the winning draws of the last two jackpots, plus 1, the last in the low
  // byte; 0 for a jackpot before the block, whose spin count spinsAtJackpot then holds.
  uint64_t used = 0;
  uint32_t wins = 0;
  uint32_t spinsAtJackpot = t.spins - t.dry;
  auto lastWin = [&] { return static_cast<int>(wins & 0xffu) - 1; };
  auto prevWin = [&] { return static_cast<int>((wins >> 8) & 0xffu) - 1; };
  // The spin count after the first block's draws before `to`, for a `to` past them all too.
  auto spinsBefore = [&](int to) {
    uint64_t spins = first.spin & ~used;
    return t.spins + static_cast<uint32_t>(__builtin_popcountll(to < 64 ? _bzhi_u64(spins, to) : spins));
  };
  auto spinsAtWin = [&](int win) { return win >= 0 ? spinsBefore(win + 1) : spinsAtJackpot; };
  // With a batch, the spin count at the last jackpot, from which the next one's dry spell runs.
  uint32_t batchedAt = spinsAtJackpot;
  int next = 0;  // the next draw of the view, in the first block at the top of the loop
  // The mode in force, worked out from the lottery outcome itself after a jackpot, which is
  // quicker than from the kept outcomes.
  int32_t inRaised = t.inRaised();
  WindowOutcome outcome;
  for (;;) {
    if (((played >> inRaised) & 1u) == 0) {
      outcome = WindowOutcome::ModeChanged;
      break;
    }
    uint64_t ahead = ~uint64_t{0} << next;
    int baseWin = countTrailingZeros(first.winBase & ahead);
    int raisedWin = countTrailingZeros(first.winRaised & ahead);
    int win = select(-inRaised, raisedWin, baseWin);
    if (win == 64) {  // no win in the rest of this block
      next = 64;
    } else {
      // The variation lottery: the first draw below kLotteryBound after the winning one, mostly the
      // next; else found in the view, or drawn one by one past it.
      int afterWin = win + 1;
      bool variation;
      if (lotteryAt(first, afterWin, variation)) {
        used |= uint64_t{1} << afterWin;
        next = afterWin + 1;
      } else {
        int redraws = countTrailingZeros(bitsAfter(first.lottery, second.lottery, afterWin));
        if (redraws < 64) {
          variation = ((bitsAfter(first.variation, second.variation, afterWin) >> redraws) & 1u) != 0;
          next = afterWin + redraws + 1;
        } else {
          Lottery lottery = drawLottery(jump(start, afterWin));
          variation = lottery.variation;
          next = afterWin + lottery.draws;
        }
        used |= drawsBetween(afterWin, next);
      }
      wins = wins << 8 | static_cast<uint32_t>(afterWin);
      inRaised = static_cast<int32_t>(variation) | static_cast<int32_t>(t.outcomes & 1u);
      keepOutcome(t, variation);
      if constexpr (kBatched) {
        const uint32_t spins = spinsAtWin(win);
        entries[filled++] = JackpotEntry{t.lastKind(), static_cast<int32_t>(spins - batchedAt),
                                         static_cast<int32_t>(eventAt - untilEvent + 1), static_cast<int32_t>(spins)};
        batchedAt = spins;
      }
      if (--untilEvent == 0) {
        t.jackpots = eventAt;
        t.flushWhenFull(chains, histogram);
        if constexpr (kBatched) {
          if (filled == capacity) {
            report.batch->count = filled;
            filled = 0;
            if (!takeFullBatch(settings, report)) {
              outcome = WindowOutcome::ReportFailed;
              break;
            }
          }
          if (t.jackpots == jackpotLimit) {
            outcome = WindowOutcome::Stopped;
            break;
          }
        } else if (t.jackpots == nextReport || t.jackpots == jackpotLimit) {
          uint32_t spins = spinsAtWin(win);
          JackpotEntry entry{t.lastKind(), static_cast<int32_t>(spins - spinsAtWin(prevWin())),
                             static_cast<int32_t>(t.jackpots), static_cast<int32_t>(spins)};
          if (t.jackpots == nextReport) {
            if (!reportEntry(settings, report, entry)) {
              outcome = WindowOutcome::ReportFailed;
              break;
            }
            nextReport = nextReported(settings, report, t.jackpots);
          }
          if (t.jackpots == jackpotLimit) {
            outcome = WindowOutcome::Stopped;
            break;
          }
        }
        untilEvent = jackpotsToEvent();
        eventAt = t.jackpots + untilEvent;
      }
      if (next < 64) continue;
    }
    // On to the next block, or past several that a lottery took up.
    do {
      spinsAtJackpot = spinsAtWin(lastWin());
      t.spins = spinsBefore(64);
      wins = 0;
      start = jump(start, 64);
      first = second;
      second = fill(jump(start, 64));
      next -= 64;
      used = drawsBetween(0, next);
    } while (next >= 64);
    if (limitNear(spinLimit - t.spins)) {
      outcome = WindowOutcome::NearLimit;
      break;
    }
  }
  uint32_t spins = spinsBefore(next);
  t.dry = spins - spinsAtWin(lastWin());
  t.jackpots = eventAt - untilEvent;
  t.spins = spins;
  t.storeTo(counters, chains, settings.multiplier);
  for (; next >= 64; next -= 64) start = jump(start, 64);
  random.state = jump(start, next);
  if constexpr (kBatched) report.batch->count = filled;
  return outcome;
}

// The window play for this report: one copy for a report's batch, one for the others.
template <typename Filler>
WindowOutcome playWindowFor(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                            const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  if (report.batch != nullptr) return playWindowWith<Filler, true>(settings, random, counters, report, base, raised);
  return playWindowWith<Filler, false>(settings, random, counters, report, base, raised);
}

}  // namespace
