// The quiet play with AVX-512 (window_play.h): long odds, with every jackpot scored inside the
// scan, and either none of them reported (those before the next one a report wants) or each one
// handed to a report that wants them all. Losing blocks are passed in rounds, a compare a block;
// a block that may hold a win is classified and walked as in the window play.
#include <immintrin.h>

#include "engine/avx512/blocks.h"
#include "engine/base_blocks.h"
#include "engine/draw_count.h"
#include "engine/machine.h"
#include "engine/quiet_events.h"
#include "engine/window_walk.h"

namespace {

// The passes over losing blocks below count a spin as 1 from the sign of v - drawLimit, in plain
// arithmetic, which spares the mask unit; and test a block with one compare: the smallest key
// of each lane against the bound. A redraw may look like a win to them, and its block is then
// walked, which is always exact. Each returns the spins of the blocks it passes, and whether it
// stopped at a block that may hold a win (`winning`), with the lanes at that block. Each pass,
// the one below that scores jackpots too, moves a copy of the lanes of its own, which g++ keeps
// in registers with no copy a block (4 or 5 instructions a block fewer than with the play's), and
// hands it back at the end.

// At the raised threshold: the remainder products, sixteen 32-bit lanes a vector.
template <typename NextBlock>
[[gnu::always_inline]] inline uint64_t passRaisedLosers(__m512i (&lanes)[4], uint64_t blocks, __m512i bound,
                                                        __m512i drawLimit, __m512i modFactor, NextBlock nextBlock,
                                                        bool& winning) {
  if (blocks > (1u << 24)) blocks = 1u << 24;  // the lane counts cannot overflow
  __m512i counts = _mm512_setzero_si512();
  winning = false;
  __m512i at[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
  for (; blocks > 0; --blocks) {
    DRAVO_MCA_BEGIN("wide-pass");
    BlockDraws draws = drawsOf(at, modFactor);
    // The zero-masking minimum: g++ 12 warns about the undefined source of the plain one.
    __m512i least =
        _mm512_maskz_min_epu32(0xffff, _mm512_maskz_min_epu32(0xffff, draws.remainder[0], draws.remainder[1]),
                               _mm512_maskz_min_epu32(0xffff, draws.remainder[2], draws.remainder[3]));
    if (_mm512_cmplt_epu32_mask(least, bound) != 0) {
      DRAVO_QUIET_COUNT(WideExit, 1);
      DRAVO_QUIET_BRANCH(WideStop, true);
      winning = true;
      break;
    }
    DRAVO_QUIET_COUNT(WideBlock, 1);
    DRAVO_QUIET_BRANCH(WideStop, false);
    for (int j = 0; j < 4; ++j)
      counts = _mm512_add_epi32(counts,
                                _mm512_maskz_srli_epi32(0xffff, _mm512_sub_epi32(draws.value[j], drawLimit), 31));
    nextBlock(at);
    DRAVO_MCA_END("wide-pass");
  }
  for (int j = 0; j < 4; ++j) lanes[j] = at[j];
  return sumLanes(counts);
}

template <bool kRotated, typename NextBlock>
[[gnu::always_inline]] inline uint64_t passBaseLosers(__m512i (&lanes)[4], uint64_t blocks, const Multiples& m,
                                                      NextBlock nextBlock, bool& winning) {
  if (blocks > 32767) blocks = 32767;  // the 16-bit lane counts stay positive
  const __m512i highHalves = _mm512_set1_epi32(static_cast<int>(0xffff0000u));
  __m512i counts = _mm512_setzero_si512();
  winning = false;
  __m512i at[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
  for (; blocks > 0; --blocks) {
    __m512i draws[2], keys[2];
    for (int h = 0; h < 2; ++h) {
      // The draws of lanes[2h] in the low halves, of lanes[2h + 1] in the high: the lanes hold
      // twice the state, so a draw is bits 17 to 31. 0xf8: low | (high & highHalves).
      __m512i low = _mm512_maskz_srli_epi32(0xffff, at[2 * h], 17);
      __m512i high = _mm512_maskz_srli_epi32(0xffff, at[2 * h + 1], 1);
      draws[h] = _mm512_ternarylogic_epi32(low, high, highHalves, 0xf8);
      keys[h] = keysOf<kRotated>(draws[h], m);
    }
    if (_mm512_cmple_epu16_mask(_mm512_min_epu16(keys[0], keys[1]), m.bound) != 0) {
      DRAVO_QUIET_COUNT(BaseExit, 1);
      DRAVO_QUIET_BRANCH(BaseStop, true);
      winning = true;
      break;
    }
    DRAVO_QUIET_COUNT(BaseBlock, 1);
    DRAVO_QUIET_BRANCH(BaseStop, false);
    for (int h = 0; h < 2; ++h)
      counts = _mm512_add_epi16(counts, _mm512_srli_epi16(_mm512_sub_epi16(draws[h], m.drawLimit), 15));
    nextBlock(at);
  }
  for (int j = 0; j < 4; ++j) lanes[j] = at[j];
  return sumLanes(_mm512_madd_epi16(counts, _mm512_set1_epi16(1)));
}

// What the base pass that scores jackpots did: the spins made here, those up to the last jackpot
// scored here, the jackpots it may still score, and those it scored.
struct PassedJackpots {
  uint64_t made, madeAtJackpot;
  uint32_t quiet, scored;
};

// The base pass that also scores the jackpots that need no walk, where no report is made: a
// block's only win whose lottery is the next draw, in the block, and no variation. The base mode
// stays in force, and the jackpot changes no chain counter: it only counts itself. Whether a block
// holds such a jackpot is worked out without a branch, from its masks in the order of the draws,
// since that branch would be mispredicted at every jackpot and cost more than the walk. It scores
// at most one a block, so the caller gives it no more blocks than `quiet` allows jackpots, and
// no block needs a test of the allowance. The pass stops at a block with any other win, for the
// walk, and leaves that block's masks in `found`, its raised wins from `raisedWins`. `primed`,
// when not null, holds the masks of its first block, which the walk has classified already.
//
// For a report's batch (kEntries), each block also writes the entry of a jackpot it would score
// to the next free slot of `sink`, which it takes only where it scored one: the caller leaves
// a slot a block. passed.madeAtJackpot then tells where the dry spell in progress began, in the
// spins made here (before them, as a count below 0 taken modulo 2^64, when none was scored here).
struct PassEntries {
  JackpotEntry* entries;
  uint32_t filled;
  uint32_t spins, jackpots;  // the tally's counts when the pass begins, `passed.made` not in them
};

// The entries of the last `scored` jackpots in `sink`, of which a pass wrote only the spin
// count: the rest from those, the dry spells from the spins (which wrap as the counters do), the
// jackpot before them at `madeAtJackpot`.
inline void completeEntries(PassEntries& sink, uint32_t scored, uint64_t madeAtJackpot) {
  uint32_t before = sink.spins + static_cast<uint32_t>(madeAtJackpot);
  JackpotEntry* entry = sink.entries + sink.filled - scored;
  for (uint32_t i = 0; i < scored; ++i, ++entry) {
    const uint32_t at = static_cast<uint32_t>(entry->spinCount);
    *entry = JackpotEntry{JackpotKind::Normal, static_cast<int32_t>(at - before),
                          static_cast<int32_t>(sink.jackpots + i + 1), entry->spinCount};
    before = at;
  }
}

template <bool kEntries, bool kRotated, typename NextBlock, typename RaisedWins>
[[gnu::always_inline]] inline void passBaseJackpots(__m512i (&lanes)[4], uint64_t blocks, const Multiples& m,
                                                    __m512i picks, NextBlock nextBlock, RaisedWins raisedWins,
                                                    const DrawBlock* primed, PassedJackpots& passed,
                                                    DrawBlock& found, bool& winning, PassEntries& sink) {
  uint64_t made = passed.made;
  // [1]: the spins up to the last jackpot scored; a block without one writes [0] instead, so that
  // no block waits for the one before to keep the count or not.
  uint64_t atJackpot[2] = {0, passed.madeAtJackpot};
  uint32_t scored = 0;
  // Scores the block with these masks, in the order of the draws, or tells that it must be walked.
  auto passes = [&](const BaseMasks& masks) {
    if (!passScores(masks)) return false;
    uint64_t won = static_cast<uint64_t>(__builtin_popcountll(masks.wins));  // 0 or 1 here
    // The spins up to the win, and all of the block's but the lottery draw.
    uint64_t through = spinsThrough(masks);
    if constexpr (kEntries) {  // the spin alone; the rest of the entry once the pass ends
      sink.entries[sink.filled].spinCount = static_cast<int32_t>(sink.spins + static_cast<uint32_t>(made + through));
      sink.filled += static_cast<uint32_t>(won);
    }
    atJackpot[won] = made + through;  // no branch: it would be mispredicted at every jackpot
    made += static_cast<uint64_t>(__builtin_popcountll(masks.spins)) - won;
    scored += static_cast<uint32_t>(won);
    return true;
  };
  winning = false;
  // A block classified before, by the walk that looked ahead, is not classified again.
  if (primed != nullptr && blocks > 0) {
    // Its lottery halves are not needed: a stop there hands the walk the block itself.
    bool stop = !passes(BaseMasks{primed->winBase, primed->spin, primed->lottery & ~primed->variation, {0, 0}});
    DRAVO_QUIET_COUNT(BaseBlock, !stop);
    DRAVO_QUIET_COUNT(BaseExit, stop);
    DRAVO_QUIET_BRANCH(BaseStop, stop);
    if (stop) {
      found = *primed;
      winning = true;
      blocks = 0;
    } else {
      nextBlock(lanes);
      --blocks;
    }
  }
  __m512i at[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
  for (; blocks > 0; --blocks) {
    DRAVO_MCA_BEGIN("base-pass");
    const BaseMasks masks = baseMasksOf<kRotated>(at, m, picks);
    bool stop = !passes(masks);
    DRAVO_QUIET_COUNT(BaseBlock, !stop);
    DRAVO_QUIET_COUNT(BaseExit, stop);
    DRAVO_QUIET_BRANCH(BaseStop, stop);
    if (stop) {
      found = walkedBlock(masks, raisedWins(at));
      winning = true;
      break;
    }
    nextBlock(at);
    DRAVO_MCA_END("base-pass");
  }
  for (int j = 0; j < 4; ++j) lanes[j] = at[j];
  if constexpr (kEntries) completeEntries(sink, scored, passed.madeAtJackpot);
  DRAVO_QUIET_COUNT(BaseJackpot, scored);
  passed = {made, atJackpot[1], passed.quiet - scored, scored};
}

// The base pass over the blocks' cells (base_blocks.h) instead of their draws, from block `index`
// of the cycle: the same blocks passed and jackpots scored as passBaseJackpots, up to a block
// that stops it, whose masks the caller draws. Returns the blocks passed, which the caller's
// lanes and state have yet to move on by.
template <bool kEntries>
[[gnu::always_inline]] inline uint32_t passBaseCells(const uint16_t* cells, uint32_t index, uint64_t blocks,
                                                     PassedJackpots& passed, bool& winning, PassEntries& sink) {
  constexpr uint32_t kThrough = BaseBlocks::kThroughShift, kWon = BaseBlocks::kWonShift;
  uint64_t made = passed.made;
  uint64_t atJackpot[2] = {0, passed.madeAtJackpot};  // as in the base pass
  const __m512i spinBits = _mm512_set1_epi16(127), ones = _mm512_set1_epi16(1);
  const __m512i stopBit = _mm512_set1_epi16(static_cast<short>(1u << BaseBlocks::kStopShift));
  const __m512i wonBit = _mm512_set1_epi16(1 << kWon);
  uint32_t scored = 0, moved = 0;
  winning = false;
  // The jackpots of 32 cells from `made` on, `net` their spins each less its lottery draw: each
  // one's spins are those of the cells before it and its own up to its win.
  auto scoreCells = [&](const uint16_t* first, __m512i next, __m512i net, __mmask32 won, uint64_t from) {
    if ((won & (won - 1)) == 0) {  // one jackpot, as most have at long odds: the cells before it summed
      const int i = __builtin_ctz(won);
      const __m512i before = _mm512_maskz_mov_epi16(static_cast<__mmask32>(bitsBelow(i)), net);
      const uint64_t place = from + sumLanes(_mm512_sad_epu8(before, _mm512_setzero_si512())) +
                             ((first[i] >> kThrough) & 127u);
      if constexpr (kEntries) sink.entries[sink.filled++].spinCount = static_cast<int32_t>(sink.spins + static_cast<uint32_t>(place));
      ++scored;
      atJackpot[1] = place;
      return;
    }
    const __m512i before = _mm512_sub_epi16(prefixSums16(net), net);
    const __m512i at = _mm512_add_epi16(before, _mm512_and_si512(_mm512_srli_epi16(next, kThrough), spinBits));
    alignas(64) uint32_t places[32];
    const uint32_t low = static_cast<uint32_t>(__builtin_popcount(won & 0xffffu));
    _mm512_mask_compressstoreu_epi32(places, static_cast<__mmask16>(won), _mm512_maskz_cvtepu16_epi32(0xffff, _mm512_maskz_extracti64x4_epi64(0xf, at, 0)));
    _mm512_mask_compressstoreu_epi32(places + low, static_cast<__mmask16>(won >> 16),
                                     _mm512_maskz_cvtepu16_epi32(0xffff, _mm512_maskz_extracti64x4_epi64(0xf, at, 1)));
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(won));
    if constexpr (kEntries) {
      for (uint32_t i = 0; i < count; ++i)
        sink.entries[sink.filled + i].spinCount = static_cast<int32_t>(sink.spins + static_cast<uint32_t>(from + places[i]));
      sink.filled += count;
    }
    scored += count;
    atJackpot[1] = from + places[count - 1];
  };
  while (moved < blocks) {
    const uint32_t at = (index + moved) & (BaseBlocks::kBlocks - 1);
    // 32 cells at a time up to the first that stops the pass: their spins summed, less the
    // lotteries' draws, and the jackpots among them found at their places from those sums.
    if (blocks - moved >= 32 && at <= BaseBlocks::kBlocks - 32) {
      const __m512i next = _mm512_loadu_si512(cells + at);
      const uint32_t stops = _cvtmask32_u32(_mm512_test_epi16_mask(next, stopBit));
      const uint32_t passing = stops == 0 ? 32 : static_cast<uint32_t>(__builtin_ctz(stops));
      const __mmask32 kept = static_cast<__mmask32>(bitsBelow(static_cast<int>(passing)));
      const __mmask32 won = _mm512_mask_test_epi16_mask(kept, next, wonBit);
      // Each cell's spins less its lottery draw, in the low byte of its lane.
      const __m512i net = _mm512_maskz_sub_epi16(kept, _mm512_and_si512(next, spinBits), _mm512_maskz_mov_epi16(won, ones));
      if (won != 0) scoreCells(cells + at, next, net, won, made);
      made += sumLanes(_mm512_sad_epu8(net, _mm512_setzero_si512()));  // 64-bit sums below 2^32
      moved += passing;
      if (passing == 32) continue;
    }
    const uint32_t cell = cells[(index + moved) & (BaseBlocks::kBlocks - 1)];
    if ((cell >> BaseBlocks::kStopShift) != 0) {
      winning = true;
      break;
    }
    const uint32_t won = (cell >> kWon) & 1u;
    const uint64_t through = made + ((cell >> kThrough) & 127u);
    if constexpr (kEntries) {
      sink.entries[sink.filled].spinCount = static_cast<int32_t>(sink.spins + static_cast<uint32_t>(through));
      sink.filled += won;
    }
    atJackpot[won] = through;
    made += (cell & 127u) - won;
    scored += won;
    ++moved;
  }
  if constexpr (kEntries) completeEntries(sink, scored, passed.madeAtJackpot);
  DRAVO_QUIET_COUNT(BaseJackpot, scored);
  passed = {made, atJackpot[1], passed.quiet - scored, scored};
  return moved;
}

// The pass over raised-mode blocks where no report is made. A block with at most two wins, each
// one's lottery the next draw, in the block, is scored without a branch, as the base pass scores
// its jackpots; the base mode's wins are among the raised ones, so only the second win needs
// the mode, and only a base-mode win of its own where the first jackpot ended the raised mode.
// Any other block is walked here, jackpot to jackpot in the mode in force, unless a lottery
// leaves it: the pass then stops at that jackpot's win, for the walk, with the block's masks in
// `found` and its draws used in `from`. Leaving the pass for each such block cost more than the
// walks it spared. The pass stops too after a block that
// ends the raised mode, for the base pass; and before a block that might score more jackpots
// than `allowed` (the jackpots left to score here and the room in the tally's batch). `primed`,
// when not null, holds the masks of its first block, which the walk or the base pass has
// classified already; the pass takes that block from draw `from` on. `following` gets the masks
// of the block after the last one passed, when it did not stop in one.
//
// For a report's batch (kEntries), as in the base pass: a block scored without a branch writes
// the entries of both wins it may score, the second to the slot after the first only where the
// first scored, so that it stays within the slots of the jackpots allowed.
template <bool kEntries, typename Classify, typename StepBlock, typename NextBlock>
[[gnu::always_inline]] inline void passRaisedJackpots(__m512i (&lanes)[4], uint64_t blocks, uint32_t allowed,
                                                      Classify classify, StepBlock stepBlock, NextBlock nextBlock,
                                                      const DrawBlock* primed, PassedJackpots& passed,
                                                      uint64_t& outcomes, DrawBlock& found, int& from,
                                                      bool& winning, DrawBlock& following, PassEntries& sink) {
  uint64_t made = passed.made;
  uint64_t atJackpot[2] = {0, passed.madeAtJackpot};  // as in the base pass
  uint32_t scored = 0;
  uint64_t kept = outcomes;
  // The entry of the jackpot scored here as the `nth` at spin `at`, `outcomesNow` with its own.
  auto entryOf = [&](uint32_t nth, uint64_t at, uint64_t before, uint64_t outcomesNow) {
    return JackpotEntry{kindOfLast(outcomesNow), static_cast<int32_t>(static_cast<uint32_t>(at - before)),
                        static_cast<int32_t>(sink.jackpots + nth), static_cast<int32_t>(sink.spins + static_cast<uint32_t>(at))};
  };
  // Scores the block from draw `start` on, or tells that the pass stops in it, at draw `from`.
  auto passes = [&](const DrawBlock& block, int start) {
    uint64_t ahead = bitsFrom(start), spins = block.spin & ahead;
    uint64_t wins = block.winRaised & ahead;
    uint64_t count = static_cast<uint64_t>(__builtin_popcountll(wins));
    // At most two wins, each with its lottery on the next draw, in the block, and no win there.
    if (((count <= 2) & ((wins & (~(block.lottery >> 1) | (wins >> 1))) == 0) & (count <= allowed - scored)) != 0) {
      DRAVO_QUIET_BRANCH(RaisedWalk, false);
      uint64_t first = wins & (0 - wins), second = wins ^ first;  // each 0 where there is none
      uint64_t variations = block.variation >> 1;
      uint64_t firstVaries = (variations & first) != 0, secondVaries = (variations & second) != 0;
      // The second win scores where the first jackpot leaves the raised mode in force, or
      // where it wins in the base mode too.
      uint64_t scoresFirst = first != 0;
      uint64_t scoresSecond = (second != 0) & ((firstVaries | (kept & 1u) | ((block.winBase & second) != 0)) != 0);
      uint64_t won = scoresFirst + scoresSecond;
      uint64_t last = scoresSecond != 0 ? second : first;
      // The spins up to the last jackpot's win, less the first one's lottery draw when that is
      // before it.
      uint64_t through = static_cast<uint64_t>(__builtin_popcountll(spins & ((last << 1) - 1))) - scoresSecond;
      if constexpr (kEntries) {
        uint64_t atFirst = made + static_cast<uint64_t>(__builtin_popcountll(spins & ((first << 1) - 1)));
        uint64_t keptFirst = (kept << 1) | firstVaries;
        sink.entries[sink.filled] = entryOf(scored + 1, atFirst, atJackpot[1], keptFirst);
        sink.entries[sink.filled + scoresFirst] =
            entryOf(scored + 2, made + through, atFirst, (keptFirst << 1) | secondVaries);
        sink.filled += static_cast<uint32_t>(won);
      }
      atJackpot[won != 0] = made + through;
      made += static_cast<uint64_t>(__builtin_popcountll(spins)) - won;
      kept = (((kept << scoresFirst) | firstVaries) << scoresSecond) | (secondVaries & scoresSecond);
      scored += static_cast<uint32_t>(won);
      return true;
    }
    DRAVO_QUIET_BRANCH(RaisedWalk, true);
    if (count > allowed - scored) {
      from = start;
      return false;
    }
    DRAVO_QUIET_COUNT(RaisedWalked, 1);
    int next = start;  // the block's next draw
    for (;;) {
      uint64_t ahead = bitsFrom(next);
      int32_t inRaised = (kept & 3u) != 0;
      int win = select(-inRaised, countTrailingZeros(block.winRaised & ahead),
                       countTrailingZeros(block.winBase & ahead));
      DRAVO_QUIET_BRANCH(RaisedMore, win != 64);
      if (win == 64) {
        made += static_cast<uint64_t>(__builtin_popcountll(block.spin & ahead));
        return true;
      }
      int lottery = countTrailingZeros(block.lottery & bitsFrom(win + 1));
      DRAVO_QUIET_BRANCH(LotteryInView, lottery != 64);
      if (lottery == 64) {  // in the next block, or further
        from = next;
        return false;
      }
      made += spinsUpTo(block, ahead, win);
      kept = kept * 2 + ((block.variation >> lottery) & 1u);
      ++scored;
      if constexpr (kEntries) sink.entries[sink.filled++] = entryOf(scored, made, atJackpot[1], kept);
      atJackpot[1] = made;
      next = lottery + 1;
    }
  };
  winning = false;
  // The next block is classified a block ahead, before the branches on this one, so that its
  // masks are ready when one of those is mispredicted.
  __m512i at[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
  DrawBlock next = primed != nullptr ? *primed : classify(at);
  int start = from;
  for (; blocks > 0; --blocks) {
    DRAVO_MCA_BEGIN("raised-pass");
    const DrawBlock block = next;
    __m512i after[4];
    for (int j = 0; j < 4; ++j) after[j] = stepBlock(at[j]);
    next = classify(after);
    bool stop = !passes(block, start);
    DRAVO_QUIET_COUNT(RaisedBlock, !stop);
    DRAVO_QUIET_COUNT(RaisedExit, stop);
    DRAVO_QUIET_BRANCH(RaisedStop, stop);
    if (stop) {
      found = block;
      winning = true;
      break;
    }
    nextBlock(at);
    start = 0;
    DRAVO_QUIET_BRANCH(RaisedEnd, (kept & 3u) == 0);
    if ((kept & 3u) == 0) break;  // the base mode again
    DRAVO_MCA_END("raised-pass");
  }
  for (int j = 0; j < 4; ++j) lanes[j] = at[j];
  if (!winning) {
    following = next;
    from = start;
  }
  DRAVO_QUIET_COUNT(RaisedJackpot, scored);
  outcomes = kept;
  passed = {made, atJackpot[1], passed.quiet - scored, scored};
}

}  // namespace

// The play, with the reports made inside it (kReports), each one a call or (kBatch) an entry
// of the report's batch, or none: a copy each, so that the quiet play of the brief layout carries
// none of the reporting in its loop, and a batch none of the calls.
// With kCells, the base mode's blocks are passed by their cells: the play's blocks are then those
// of the cycle, the first taken from the draw it stands at.
template <bool kReports, bool kBatch, bool kCells>
static QuietOutcome playQuietWith(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                           const ModeOdds& base, const ModeOdds& raised, uint64_t maxSpins, uint32_t quiet,
                           const RunReport* report, const uint16_t* cells) {
  // A call for each jackpot takes the vector registers; a batch's entries do not.
  constexpr bool kCalls = kReports && !kBatch;
  JackpotEntry* entries = kBatch ? report->batch->entries : nullptr;
  uint32_t filled = kBatch ? report->batch->count : 0;  // kept here, as the entries' stores may alias it
  const uint32_t capacity = kBatch ? report->batch->capacity : 0;
  Tally t(counters);
  ChainTally chains(counters);
  int16_t* histogram = counters.chainHistogram.data();
  const __m512i drawLimit = _mm512_set1_epi32(static_cast<int>(base.odds.drawLimit));
  const __m512i modFactor = _mm512_set1_epi32(static_cast<int>(base.odds.modFactor));
  const __m512i baseBound = boundOf(base.odds);
  const __m512i raisedBound = boundOf(raised.odds);
  const __m512i blockFactor = _mm512_set1_epi32(static_cast<int>(kJumps.factor[64]));
  const __m512i blockIncrement = _mm512_set1_epi32(static_cast<int>(2 * kJumps.increment[64]));
  const Multiples multiples = multiplesOf(static_cast<uint32_t>(settings.denominator), base.odds.drawLimit);
  const __m512i picks = highHalfPicks();
  const BlockClassifier classifyAhead(base.odds, raised.odds);
  uint32_t blockStart = random.state;  // the state before the block's first draw
  int from = 0;                        // the block's draws already used by the last lottery
  uint64_t made = 0;                   // spins made here
  uint64_t madeAtJackpot = 0;          // spins made here up to the last jackpot scored here
  bool scored = false;                 // a jackpot was scored here
  QuietOutcome outcome = QuietOutcome::Left;
  uint32_t left = 0;  // the state where the play leaves off inside a block, when it does
  bool leftInside = false;
  uint32_t blockIndex = 0;  // with kCells: the block's on the cycle
  if constexpr (kCells) {
    const uint32_t position = cyclePosition(random.state);
    from = static_cast<int>(position & 63u);
    blockStart = jumped(random.state, jumpBy((uint64_t{1} << 32) - static_cast<uint64_t>(from)));
    blockIndex = position >> 6;
  }
  // The lanes move on a block at a time, whatever the jackpots in between.
  __m512i lanes[4];
  startLanes(lanes, blockStart);
  DrawBlock following{};  // the block after the one walked, when followingReady
  bool followingReady = false;
  DrawBlock passedBlock{};  // the block where the base pass stopped, when passedReady
  bool passedReady = false;
  // Moves `at`, the play's lanes or a pass's own copy of them, on to the next block.
  auto nextBlock = [&](__m512i (&at)[4]) {
    blockStart = jump(blockStart, 64);
    if constexpr (kCells) ++blockIndex;
    for (int j = 0; j < 4; ++j) at[j] = _mm512_add_epi32(_mm512_mullo_epi32(at[j], blockFactor), blockIncrement);
  };
  // The base pass over the cells (kCells): the lanes and the state then jump to the block where
  // it stopped, which alone is drawn, for the walk.
  auto passByCells = [&](uint64_t blocks, PassedJackpots& passed, PassEntries& sink, bool& winning) {
    const uint32_t moved = passBaseCells<kBatch>(cells, blockIndex, blocks, passed, winning, sink);
    if (moved != 0) {
      blockStart = jumpBlocks(blockStart, moved);
      blockIndex += moved;
      startLanes(lanes, blockStart);
    }
    if (winning) {
      const BaseMasks masks = multiples.rotated ? baseMasksOf<true>(lanes, multiples, picks)
                                                : baseMasksOf<false>(lanes, multiples, picks);
      passedBlock = walkedBlock(masks, classifyAhead(lanes).winRaised);
    }
  };
  // A block makes at most 64 spins, so blocks are played while 64 remain before the stop: in
  // rounds of (spins left) / 64 losing blocks, their spins counted per lane, up to a block with a
  // win in the mode in force, or one whose first draws a lottery has used.
  while (maxSpins - made >= 64) {
    // Where wins are frequent nearly every block has one: those are walked without the search.
    bool passFirst = from == 0 && !(t.inRaised() != 0 ? raised.frequent : base.frequent);
    DRAVO_QUIET_BRANCH(PassFirst, passFirst);
    if (passFirst) {
      uint64_t blocks = (maxSpins - made) / 64;
      bool winning;
      if (t.inRaised() != 0)
        made += passRaisedLosers(lanes, blocks, raisedBound, drawLimit, modFactor, nextBlock, winning);
      else if (!kCalls && quiet != 0 && (!kBatch || capacity - filled > 1)) {
        // With no jackpot left to score here, the pass below stops at the first win instead. A
        // batch is filled here only up to its last slot, which the walk fills and hands over.
        uint32_t allowed = kBatch && capacity - filled - 1 < quiet ? capacity - filled - 1 : quiet;
        PassedJackpots passed{made, kBatch && !scored ? uint64_t{0} - t.dry : madeAtJackpot, quiet, 0};
        PassEntries sink{entries, filled, t.spins, t.jackpots};
        auto raisedWins = [&](const __m512i(&at)[4]) { return classifyAhead(at).winRaised; };
        const uint64_t passing = blocks < allowed ? blocks : allowed;
        const DrawBlock* primed = followingReady ? &following : nullptr;
        if constexpr (kCells)
          passByCells(passing, passed, sink, winning);
        else if (multiples.rotated)
          passBaseJackpots<kBatch, true>(lanes, passing, multiples, picks, nextBlock, raisedWins, primed, passed,
                                         passedBlock, winning, sink);
        else
          passBaseJackpots<kBatch, false>(lanes, passing, multiples, picks, nextBlock, raisedWins, primed, passed,
                                          passedBlock, winning, sink);
        filled = sink.filled;
        passedReady = winning;
        made = passed.made;
        if (passed.scored != 0) {
          t.scoreBaseNormals(passed.scored, chains, histogram);
          madeAtJackpot = passed.madeAtJackpot;
          scored = true;
          quiet = passed.quiet;
        }
        // A block whose first win begins the raised mode: the jackpot is scored here, and the
        // raised-mode pass below takes the block on after its lottery, where it is frequent.
        // Not where that lottery is the block's last draw, or past it, since the walk would
        // take the block from its end.
        if (winning && raised.frequent && quiet != 0 && (!kBatch || capacity - filled > 1)) {
          int win = countTrailingZeros(passedBlock.winBase);
          int lottery = countTrailingZeros(passedBlock.lottery & bitsFrom(win + 1));
          if (lottery < 63 && ((passedBlock.variation >> lottery) & 1u) != 0) {
            DRAVO_QUIET_COUNT(ChainStart, 1);
            made += spinsUpTo(passedBlock, ~uint64_t{0}, win);
            score(t, chains, histogram, true);
            if constexpr (kBatch) {
              uint32_t dry = scored ? static_cast<uint32_t>(made - madeAtJackpot) : t.dry + static_cast<uint32_t>(made);
              entries[filled++] = JackpotEntry{JackpotKind::Variation, static_cast<int32_t>(dry),
                                               static_cast<int32_t>(t.jackpots),
                                               static_cast<int32_t>(t.spins + static_cast<uint32_t>(made))};
            }
            madeAtJackpot = made;
            scored = true;
            --quiet;
            from = lottery + 1;
          }
        }
      } else if (multiples.rotated)
        made += passBaseLosers<true>(lanes, blocks, multiples, nextBlock, winning);
      else
        made += passBaseLosers<false>(lanes, blocks, multiples, nextBlock, winning);
      followingReady = false;
      if (!winning) continue;
    }
    if (!kCalls && t.inRaised() != 0 && raised.frequent && quiet != 0 && (!kBatch || capacity - filled > 1)) {
      // A frequent raised mode: its blocks are passed as the base mode's are, where their
      // lotteries stay in them; the first one from `from` on. A batch as in the base pass.
      uint32_t allowed = Tally::kBatch - (t.jackpots - t.flushedAt);  // above 0 between jackpots
      if (quiet < allowed) allowed = quiet;
      if (kBatch && capacity - filled - 1 < allowed) allowed = capacity - filled - 1;
      PassedJackpots passed{made, kBatch && !scored ? uint64_t{0} - t.dry : madeAtJackpot, quiet, 0};
      PassEntries sink{entries, filled, t.spins, t.jackpots};
      bool winning;
      auto stepBlock = [&](__m512i lane) {
        return _mm512_add_epi32(_mm512_mullo_epi32(lane, blockFactor), blockIncrement);
      };
      passRaisedJackpots<kBatch>(lanes, (maxSpins - made) / 64, allowed, classifyAhead, stepBlock, nextBlock,
                                 passedReady ? &passedBlock : followingReady ? &following : nullptr, passed,
                                 t.outcomes, passedBlock, from, winning, following, sink);
      filled = sink.filled;
      followingReady = !winning;
      passedReady = winning;
      made = passed.made;
      if (passed.scored != 0) {
        t.jackpots += passed.scored;
        t.flushWhenFull(chains, histogram);
        madeAtJackpot = passed.madeAtJackpot;
        scored = true;
        quiet = passed.quiet;
      }
      if (!winning) continue;
    }
    // Walked jackpot to jackpot as in the window play. The next block is classified while this
    // one is walked where it may be walked next: its masks are then ready at once, even after a
    // branch of this walk was mispredicted, and the few lotteries that pass the end of this
    // block are read from them. Without reports that is whenever a mode is frequent, also from
    // the block where the base pass stopped, since its jackpot may begin a chain; the 16-bit
    // classification then costs least. With reports it is only in a frequent mode, and the
    // wide one: every report's call takes the vector registers, and the 16-bit one has more
    // constants to load again after it.
    const DrawBlock block = followingReady ? following
                            : passedReady  ? passedBlock
                                           : classifyWide(lanes, drawLimit, modFactor, baseBound, raisedBound);
    passedReady = false;
    DRAVO_QUIET_COUNT(WalkedBlock, 1);
    followingReady = kCalls ? (t.inRaised() != 0 ? raised.frequent : base.frequent) : base.frequent || raised.frequent;
    if (followingReady) {
      __m512i next[4];
      for (int j = 0; j < 4; ++j) next[j] = _mm512_add_epi32(_mm512_mullo_epi32(lanes[j], blockFactor), blockIncrement);
      DRAVO_QUIET_COUNT(AheadBlock, 1);
      following = kCalls ? classifyWide(next, drawLimit, modFactor, baseBound, raisedBound) : classifyAhead(next);
    }
    for (;;) {
      DRAVO_MCA_BEGIN("walk");
      uint64_t ahead = ~uint64_t{0} << from;
      int32_t inRaised = t.inRaised();
      int baseWin = countTrailingZeros(block.winBase & ahead);
      int raisedWin = countTrailingZeros(block.winRaised & ahead);
      int win = select(-inRaised, raisedWin, baseWin);
      DRAVO_QUIET_BRANCH(WalkMore, win != 64);
      if (win == 64) {  // the rest of the block loses
        made += static_cast<uint64_t>(__builtin_popcountll(block.spin & ahead));
        from = 0;
        break;
      }
      int afterWin = win + 1;
      made += spinsUpTo(block, ahead, win);
      if (quiet == 0) {  // a jackpot for the caller to score and report
        left = jump(blockStart, afterWin);
        leftInside = true;
        outcome = QuietOutcome::Won;
        break;
      }
      // The variation lottery: the first draw below kLotteryBound after the winning one, mostly the
      // next; else found in this block and, without reports, the one classified after it (with
      // them, its masks would have to outlive the report's call), or drawn one by one.
      bool variation;
      bool next = lotteryAt(block, afterWin, variation);
      DRAVO_QUIET_BRANCH(LotteryNext, next);
      if (next) {
        from = afterWin + 1;
      } else {
        DRAVO_QUIET_COUNT(FarLottery, 1);
        uint64_t lotteries = followingReady && !kCalls ? following.lottery : 0;
        int redraws = countTrailingZeros(bitsAfter(block.lottery, lotteries, afterWin));
        // It must leave a draw of the next block, where the play goes on from `from` - 64.
        DRAVO_QUIET_BRANCH(LotteryInView, redraws < 64 && afterWin + redraws < 127);
        if (redraws < 64 && afterWin + redraws < 127) {
          variation = ((bitsAfter(block.variation, following.variation, afterWin) >> redraws) & 1u) != 0;
          from = afterWin + redraws + 1;
        } else {
          DRAVO_QUIET_COUNT(DrawnLottery, 1);
          Lottery lottery = drawLottery(jump(blockStart, afterWin));
          left = lottery.state;
          variation = lottery.variation;
          from = afterWin + lottery.draws;
        }
      }
      score(t, chains, histogram, variation);
      DRAVO_QUIET_COUNT(WalkJackpot, 1);
      if constexpr (kReports) {
        uint64_t dry = scored ? made - madeAtJackpot : t.dry + made;
        JackpotEntry entry{t.lastKind(), static_cast<int32_t>(static_cast<uint32_t>(dry)),
                           static_cast<int32_t>(t.jackpots), static_cast<int32_t>(t.spins + static_cast<uint32_t>(made))};
        bool reported;
        if constexpr (kBatch) {
          entries[filled++] = entry;
          reported = filled < capacity;
          if (!reported) {
            report->batch->count = filled;
            reported = takeFullBatch(settings, *report);
            filled = 0;
          }
        } else {
          reported = reportEntry(settings, *report, entry);
        }
        if (!reported) {
          // Right after the jackpot: its lottery ends in this block, or `left` holds where.
          if (from <= 64) left = jump(blockStart, from);
          leftInside = true;
          outcome = QuietOutcome::ReportFailed;
        }
      }
      madeAtJackpot = made;
      scored = true;
      --quiet;
      if (kReports && outcome == QuietOutcome::ReportFailed) break;
      DRAVO_QUIET_BRANCH(LotteryPast, from >= 64);
      if (from >= 64) {  // the lottery used up the block, perhaps more
        from -= 64;
        break;
      }
      DRAVO_MCA_END("walk");
    }
    if (outcome != QuietOutcome::Left) break;
    if (from >= 64) {  // the lottery ran past the next block too: go on elsewhere
      leftInside = true;
      break;
    }
    nextBlock(lanes);
  }
  t.spins += static_cast<uint32_t>(made);
  t.dry = scored ? static_cast<uint32_t>(made - madeAtJackpot) : t.dry + static_cast<uint32_t>(made);
  t.storeTo(counters, chains, settings.multiplier);
  random.state = leftInside ? left : jump(blockStart, from);
  if constexpr (kBatch) report->batch->count = filled;
  return outcome;
}

QuietOutcome playQuietAvx512(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                             const ModeOdds& base, const ModeOdds& raised, uint64_t maxSpins, uint32_t quiet,
                             const RunReport* report, const uint16_t* cells) {
  if (report != nullptr && report->batch != nullptr && cells != nullptr)
    return playQuietWith<true, true, true>(settings, random, counters, base, raised, maxSpins, quiet, report, cells);
  if (report != nullptr && report->batch != nullptr)
    return playQuietWith<true, true, false>(settings, random, counters, base, raised, maxSpins, quiet, report, nullptr);
  if (report != nullptr)
    return playQuietWith<true, false, false>(settings, random, counters, base, raised, maxSpins, quiet, report, nullptr);
  return playQuietWith<false, false, false>(settings, random, counters, base, raised, maxSpins, quiet, nullptr, nullptr);
}
