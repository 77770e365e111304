// The play on classified windows with AVX-512: the block fill with sixteen 32-bit lanes per
// vector and four vectors a block, every lane reached from the block's start by its own jump;
// and the quiet play, which scores jackpots inside the scan.
#define DRAVO_WINDOW_NAMESPACE window_avx512

#include <immintrin.h>

#include "draw_window.h"
#include "lanes_avx512.h"

namespace window_avx512 {

// The bound below which a spin's remainder product wins; every product is far below 2^32 - 1,
// so that bound makes every spin win.
__m512i boundOf(const DrawOdds& odds) {
  return _mm512_set1_epi32(static_cast<int>(odds.everyWin ? 0xffffffffu : odds.winBound));
}

// The 64 bits of four 16-lane masks, the first in the low bits.
[[gnu::always_inline]] inline uint64_t bitsOf(const __mmask16 (&masks)[4]) {
  __mmask32 low = _mm512_kunpackw(masks[1], masks[0]);
  __mmask32 high = _mm512_kunpackw(masks[3], masks[2]);
  return _cvtmask64_u64(_mm512_kunpackd(high, low));
}

// The draws of one block, 16 lanes a vector, as the quiet play and the fill both need them.
struct BlockDraws {
  __m512i value[4];      // the draws
  __m512i remainder[4];  // their products with modFactor
  __mmask16 spin[4];     // below drawLimit
};

// The classification of a block's draws in every role (draw_window.h), one role after the other,
// so that few masks are live at once.
[[gnu::always_inline]] inline DrawBlock classify(const BlockDraws& draws, __m512i baseBound, __m512i raisedBound) {
  const __m512i lotteryLimit = _mm512_set1_epi32(30000);
  const __m512i thirdFactor = _mm512_set1_epi32(static_cast<int>(kThirdFactor));
  const __m512i thirdBound = _mm512_set1_epi32(static_cast<int>(kThirdBound));
  DrawBlock block;
  block.spin = bitsOf(draws.spin);
  __mmask16 masks[4];
  for (int j = 0; j < 4; ++j) masks[j] = _mm512_mask_cmplt_epu32_mask(draws.spin[j], draws.remainder[j], baseBound);
  block.winBase = bitsOf(masks);
  for (int j = 0; j < 4; ++j) masks[j] = _mm512_mask_cmplt_epu32_mask(draws.spin[j], draws.remainder[j], raisedBound);
  block.winRaised = bitsOf(masks);
  for (int j = 0; j < 4; ++j) masks[j] = _mm512_cmplt_epu32_mask(draws.value[j], lotteryLimit);
  block.lottery = bitsOf(masks);
  for (int j = 0; j < 4; ++j)
    masks[j] = _mm512_mask_cmplt_epu32_mask(_mm512_cmplt_epu32_mask(draws.value[j], lotteryLimit),
                                            _mm512_mullo_epi32(draws.value[j], thirdFactor), thirdBound);
  block.variation = bitsOf(masks);
  return block;
}

// The lanes hold twice the states after a block's draws 1 to 64: the same steps advance them (with
// twice the increment), and a draw is then one shift, bits 17 to 31.
[[gnu::always_inline]] inline BlockDraws drawsOf(const __m512i (&lanes)[4], __m512i drawLimit, __m512i modFactor) {
  BlockDraws draws;
  for (int j = 0; j < 4; ++j) {
    // The zero-masking shift: g++ 12 warns about the undefined source of the plain one.
    draws.value[j] = _mm512_maskz_srli_epi32(0xffff, lanes[j], 17);
    draws.spin[j] = _mm512_cmplt_epu32_mask(draws.value[j], drawLimit);
    draws.remainder[j] = _mm512_mullo_epi32(draws.value[j], modFactor);
  }
  return draws;
}

// The lanes for the block after `state`.
void startLanes(__m512i (&lanes)[4], uint32_t state) {
  const __m512i start = _mm512_set1_epi32(static_cast<int>(state));
  for (int j = 0; j < 4; ++j)
    lanes[j] = _mm512_maskz_slli_epi32(
        0xffff,
        _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(kLaneJumps.multiplier + j * 16)),
                         _mm512_load_si512(kLaneJumps.increment + j * 16)),
        1);
}

DrawBlock fillBlock(const DrawOdds& base, const DrawOdds& raised, uint32_t state) {
  __m512i lanes[4];
  startLanes(lanes, state);
  const __m512i drawLimit = _mm512_set1_epi32(static_cast<int>(base.drawLimit));
  const __m512i modFactor = _mm512_set1_epi32(static_cast<int>(base.modFactor));
  return classify(drawsOf(lanes, drawLimit, modFactor), boundOf(base), boundOf(raised));
}

}  // namespace window_avx512

#include "window_play_impl.h"

WindowOutcome playWindowAvx512(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                               const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  return window_avx512::playWindowWith<window_avx512::fillBlock>(settings, random, counters, report, base, raised);
}

bool playQuietAvx512(const RunSettings& settings, RandomSource& random, RunCounters& counters, const ModeOdds& base,
                     const ModeOdds& raised, uint64_t maxSpins, uint32_t quiet) {
  using namespace window_avx512;
  Tally t(counters);
  ChainTally chains(counters);
  int16_t* histogram = counters.chainHistogram.data();
  const __m512i drawLimit = _mm512_set1_epi32(static_cast<int>(base.odds.drawLimit));
  const __m512i modFactor = _mm512_set1_epi32(static_cast<int>(base.odds.modFactor));
  const __m512i baseBound = boundOf(base.odds);
  const __m512i raisedBound = boundOf(raised.odds);
  const __m512i blockMultiplier = _mm512_set1_epi32(static_cast<int>(kJumps.multiplier[64]));
  const __m512i blockIncrement = _mm512_set1_epi32(static_cast<int>(2 * kJumps.increment[64]));
  uint32_t blockStart = random.state;  // the state before the block's first draw
  int from = 0;                        // the block's draws already used by the last lottery
  uint64_t made = 0;                   // spins made here
  uint64_t madeAtJackpot = 0;          // spins made here up to the last jackpot scored here
  bool scored = false;                 // a jackpot was scored here
  bool won = false;
  uint32_t left = 0;  // the state where the play leaves off inside a block, when it does
  bool leftInside = false;
  // The lanes move on a block at a time, whatever the jackpots in between.
  __m512i lanes[4];
  startLanes(lanes, blockStart);
  auto nextBlock = [&] {
    blockStart = jump(blockStart, 64);
    for (int j = 0; j < 4; ++j)
      lanes[j] = _mm512_add_epi32(_mm512_mullo_epi32(lanes[j], blockMultiplier), blockIncrement);
  };
  // A block makes at most 64 spins, so blocks are played while 64 remain before the stop: in
  // rounds of (spins left) / 64 losing blocks, their spins counted per lane, up to a block with a
  // win in the mode in force, or one whose first draws a lottery has used.
  while (maxSpins - made >= 64) {
    // Where wins are frequent nearly every block has one: those are walked without the search.
    if (from == 0 && !(t.inRaised() != 0 ? raised.frequent : base.frequent)) {
      uint64_t blocks = (maxSpins - made) / 64;
      if (blocks > (1u << 24)) blocks = 1u << 24;  // the lane counts cannot overflow
      const __m512i bound = t.inRaised() != 0 ? raisedBound : baseBound;
      __m512i counts = _mm512_setzero_si512();
      bool winning = false;
      for (; blocks > 0; --blocks) {
        BlockDraws draws = drawsOf(lanes, drawLimit, modFactor);
        // One compare for the block: the smallest product of each lane against the bound. It
        // also looks at the redraws, so a block whose only "win" is a redraw is walked.
        // The zero-masking minimum: g++ 12 warns about the undefined source of the plain one.
        __m512i least =
            _mm512_maskz_min_epu32(0xffff, _mm512_maskz_min_epu32(0xffff, draws.remainder[0], draws.remainder[1]),
                                   _mm512_maskz_min_epu32(0xffff, draws.remainder[2], draws.remainder[3]));
        if (_mm512_cmplt_epu32_mask(least, bound) != 0) {
          winning = true;
          break;
        }
        // A spin adds 1: the sign of v - drawLimit, in plain arithmetic, spares the mask unit.
        for (int j = 0; j < 4; ++j)
          counts = _mm512_add_epi32(
              counts, _mm512_maskz_srli_epi32(0xffff, _mm512_sub_epi32(draws.value[j], drawLimit), 31));
        nextBlock();
      }
      made += sumLanes(counts);
      if (!winning) continue;
    }
    // Walked jackpot to jackpot as in the window play.
    const DrawBlock block = classify(drawsOf(lanes, drawLimit, modFactor), baseBound, raisedBound);
    for (;;) {
      uint64_t ahead = ~uint64_t{0} << from;
      int32_t inRaised = t.inRaised();
      int baseWin = countTrailingZeros(block.winBase & ahead);
      int raisedWin = countTrailingZeros(block.winRaised & ahead);
      int win = select(-inRaised, raisedWin, baseWin);
      if (win == 64) {  // the rest of the block loses
        made += static_cast<uint64_t>(__builtin_popcountll(block.spin & ahead));
        from = 0;
        break;
      }
      int afterWin = win + 1;
      made += spinsUpTo(block, ahead, win);
      if (quiet == 0) {  // a jackpot to report: the caller scores it
        left = jump(blockStart, afterWin);
        won = leftInside = true;
        break;
      }
      // The variation lottery: the first draw below 30000 after the winning one, mostly the
      // next; else drawn one by one.
      bool variation;
      if (lotteryAt(block, afterWin, variation)) {
        from = afterWin + 1;
      } else {
        Lottery lottery = drawLottery(jump(blockStart, afterWin));
        left = lottery.state;
        variation = lottery.variation;
        from = afterWin + lottery.draws;
      }
      score(t, variation);
      if (t.jackpots - t.flushedAt == Tally::kBatch) t.flush(chains, histogram);
      madeAtJackpot = made;
      scored = true;
      --quiet;
      if (from >= 64) {  // the lottery used up the block, perhaps more
        from -= 64;
        break;
      }
    }
    if (won) break;
    if (from >= 64) {  // the lottery ran past the next block too: go on elsewhere
      leftInside = true;
      break;
    }
    nextBlock();
  }
  t.spins += static_cast<uint32_t>(made);
  t.dry = scored ? static_cast<uint32_t>(made - madeAtJackpot) : t.dry + static_cast<uint32_t>(made);
  t.flush(chains, histogram);
  t.storeTo(counters, settings.multiplier);
  chains.storeTo(counters);
  random.state = leftInside ? left : jump(blockStart, from);
  return won;
}
