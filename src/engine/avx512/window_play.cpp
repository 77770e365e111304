// The play on classified windows with AVX-512: the block fill with sixteen 32-bit lanes per
// vector and four vectors a block, every lane reached from the block's start by its own jump;
// and the quiet play, which scores jackpots inside the scan.
#define DRAVO_WINDOW_NAMESPACE window_avx512

#include <immintrin.h>

#include "engine/draw_window.h"
#include "engine/avx512/lanes.h"

namespace window_avx512 {

// The bound below which a spin's remainder product wins; every product is far below 2^32 - 1,
// so that bound makes every spin win.
__m512i boundOf(const DrawOdds& odds) {
  return _mm512_set1_epi32(static_cast<int>(odds.everyWin ? 0xffffffffu : odds.winBound));
}

// The draws of one block, 16 lanes a vector, as the passes over losing blocks need them.
struct BlockDraws {
  __m512i value[4];      // the draws
  __m512i remainder[4];  // their products with modFactor
};

// The lanes hold twice the states after a block's draws 1 to 64: the same steps advance them (with
// twice the increment), and a draw is then one shift, bits 17 to 31.
[[gnu::always_inline]] inline BlockDraws drawsOf(const __m512i (&lanes)[4], __m512i modFactor) {
  BlockDraws draws;
  for (int j = 0; j < 4; ++j) {
    // The zero-masking shift: g++ 12 warns about the undefined source of the plain one.
    draws.value[j] = _mm512_maskz_srli_epi32(0xffff, lanes[j], 17);
    draws.remainder[j] = _mm512_mullo_epi32(draws.value[j], modFactor);
  }
  return draws;
}

// The 64 bits of four 16-lane masks, the first in the low bits.
[[gnu::always_inline]] inline uint64_t bitsOf(const __mmask16 (&masks)[4]) {
  __mmask32 low = _mm512_kunpackw(masks[1], masks[0]);
  __mmask32 high = _mm512_kunpackw(masks[3], masks[2]);
  return _cvtmask64_u64(_mm512_kunpackd(high, low));
}

// The classification of a block's draws in every role (draw_window.h) from their 32-bit
// remainder products, one role after the other, so that few masks are live at once. It takes
// more instructions than BlockClassifier below, but its masks are ready sooner: the quiet play
// walks a block as soon as it has found it.
[[gnu::always_inline]] inline DrawBlock classifyWide(const __m512i (&lanes)[4], __m512i drawLimit, __m512i modFactor,
                                                    __m512i baseBound, __m512i raisedBound) {
  const __m512i lotteryLimit = _mm512_set1_epi32(30000);
  const __m512i thirdFactor = _mm512_set1_epi32(static_cast<int>(kThirdFactor));
  const __m512i thirdBound = _mm512_set1_epi32(static_cast<int>(kThirdBound));
  BlockDraws draws = drawsOf(lanes, modFactor);
  __mmask16 spin[4];
  for (int j = 0; j < 4; ++j) spin[j] = _mm512_cmplt_epu32_mask(draws.value[j], drawLimit);
  DrawBlock block;
  block.spin = bitsOf(spin);
  __mmask16 masks[4];
  for (int j = 0; j < 4; ++j) masks[j] = _mm512_mask_cmplt_epu32_mask(spin[j], draws.remainder[j], baseBound);
  block.winBase = bitsOf(masks);
  for (int j = 0; j < 4; ++j) masks[j] = _mm512_mask_cmplt_epu32_mask(spin[j], draws.remainder[j], raisedBound);
  block.winRaised = bitsOf(masks);
  for (int j = 0; j < 4; ++j) masks[j] = _mm512_cmplt_epu32_mask(draws.value[j], lotteryLimit);
  block.lottery = bitsOf(masks);
  for (int j = 0; j < 4; ++j)
    masks[j] = _mm512_mask_cmplt_epu32_mask(_mm512_cmplt_epu32_mask(draws.value[j], lotteryLimit),
                                            _mm512_mullo_epi32(draws.value[j], thirdFactor), thirdBound);
  block.variation = bitsOf(masks);
  return block;
}

// The lanes for the block after `state`.
void startLanes(__m512i (&lanes)[4], uint32_t state) {
  const __m512i start = _mm512_set1_epi32(static_cast<int>(state * kStepMultiplier + kStepIncrement));
  for (int j = 0; j < 4; ++j)
    lanes[j] = _mm512_maskz_slli_epi32(
        0xffff,
        _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(kJumps.multiplier + j * 16)),
                         _mm512_load_si512(kJumps.increment + j * 16)),
        1);
}

// The 16-bit form of a constant.
__m512i words(uint32_t value) { return _mm512_set1_epi16(static_cast<short>(value)); }

// The classification of a block's draws in every role, 32 draws to a vector of 16-bit lanes: a
// draw is bits 1 to 15 of its lane's high half, and the high halves of two vectors' lanes, in
// the order of their draws, are one vector. Its 32 comparisons make one mask, so a role costs
// two, and the remainders come from the 16-bit quotient (DrawOdds). The window play fills its
// blocks one ahead, where the fewer instructions count and the longer wait does not.
class BlockClassifier {
 public:
  BlockClassifier(const DrawOdds& base, const DrawOdds& raised)
      : drawLimit_(words(base.drawLimit)),
        quotientFactor_(words(base.quotientFactor)),
        quotientShift_(words(base.quotientShift)),
        denominator_(words(base.denominator)),
        baseBound_(words(base.remainderBound)),
        raisedBound_(words(raised.remainderBound)) {
    alignas(64) uint16_t pick[32];
    for (uint16_t i = 0; i < 16; ++i) {
      pick[i] = static_cast<uint16_t>(2 * i + 1);            // the high half of the first's lane i
      pick[16 + i] = static_cast<uint16_t>(32 + 2 * i + 1);  // and of the second's
    }
    highHalves_ = _mm512_load_si512(pick);
  }

  [[gnu::always_inline]] DrawBlock operator()(const __m512i (&lanes)[4]) const {
    const __m512i lotteryLimit = words(30000);
    const __m512i thirdInverse = words(0xaaabu);  // 3 * 0xaaab is 1 mod 2^16
    const __m512i thirdBound = words(0xffffu / 3);  // a multiple of 3 times it is at most this
    __mmask32 spin[2], winBase[2], winRaised[2], lottery[2], variation[2];
    for (int h = 0; h < 2; ++h) {
      __m512i v = _mm512_srli_epi16(_mm512_permutex2var_epi16(lanes[2 * h], highHalves_, lanes[2 * h + 1]), 1);
      __m512i quotient = _mm512_srlv_epi16(_mm512_mulhi_epu16(v, quotientFactor_), quotientShift_);
      __m512i remainder = _mm512_sub_epi16(v, _mm512_mullo_epi16(quotient, denominator_));
      spin[h] = _mm512_cmplt_epu16_mask(v, drawLimit_);
      winBase[h] = _mm512_mask_cmplt_epu16_mask(spin[h], remainder, baseBound_);
      winRaised[h] = _mm512_mask_cmplt_epu16_mask(spin[h], remainder, raisedBound_);
      lottery[h] = _mm512_cmplt_epu16_mask(v, lotteryLimit);
      variation[h] = _mm512_mask_cmple_epu16_mask(lottery[h], _mm512_mullo_epi16(v, thirdInverse), thirdBound);
    }
    auto bits = [](const __mmask32 (&masks)[2]) { return _cvtmask64_u64(_mm512_kunpackd(masks[1], masks[0])); };
    return DrawBlock{bits(spin), bits(winBase), bits(winRaised), bits(lottery), bits(variation)};
  }

 private:
  __m512i highHalves_;
  __m512i drawLimit_, quotientFactor_, quotientShift_, denominator_, baseBound_, raisedBound_;
};

// The window play's filler (draw_window.h).
class BlockFiller {
 public:
  BlockFiller(const DrawOdds& base, const DrawOdds& raised) : classify_(base, raised) {}
  [[gnu::always_inline]] DrawBlock operator()(uint32_t state) const {
    __m512i lanes[4];
    startLanes(lanes, state);
    return classify_(lanes);
  }

 private:
  BlockClassifier classify_;
};

// The passes over losing blocks below count a spin as 1 from the sign of v - drawLimit, in plain
// arithmetic, which spares the mask unit; and test a block with one compare: the smallest key
// of each lane against the bound. A redraw may look like a win to them, and its block is then
// walked, which is always exact. Each returns the spins of the blocks it passes, and whether it
// stopped at a block that may hold a win (`winning`), with the lanes at that block.

// At the raised threshold: the remainder products, sixteen 32-bit lanes a vector.
template <typename NextBlock>
[[gnu::always_inline]] inline uint64_t passRaisedLosers(__m512i (&lanes)[4], uint64_t blocks, __m512i bound,
                                                        __m512i drawLimit, __m512i modFactor, NextBlock nextBlock,
                                                        bool& winning) {
  if (blocks > (1u << 24)) blocks = 1u << 24;  // the lane counts cannot overflow
  __m512i counts = _mm512_setzero_si512();
  winning = false;
  for (; blocks > 0; --blocks) {
    BlockDraws draws = drawsOf(lanes, modFactor);
    // The zero-masking minimum: g++ 12 warns about the undefined source of the plain one.
    __m512i least =
        _mm512_maskz_min_epu32(0xffff, _mm512_maskz_min_epu32(0xffff, draws.remainder[0], draws.remainder[1]),
                               _mm512_maskz_min_epu32(0xffff, draws.remainder[2], draws.remainder[3]));
    if (_mm512_cmplt_epu32_mask(least, bound) != 0) {
      winning = true;
      break;
    }
    for (int j = 0; j < 4; ++j)
      counts = _mm512_add_epi32(counts,
                                _mm512_maskz_srli_epi32(0xffff, _mm512_sub_epi32(draws.value[j], drawLimit), 31));
    nextBlock();
  }
  return sumLanes(counts);
}

// At threshold 1 a spin wins when its draw is a multiple of the denominator d. For an odd d, a
// multiple k * d of 16 bits times d's inverse mod 2^16 is k, and no other 16-bit value gives a
// product that small. The spins' multiples have k below drawLimit / d, so a draw is a winning
// spin exactly when its product is below that. The base pass thus takes the draws two to a
// 32-bit lane, 32 a vector, which halves the work. (An even d needs a rotation of the product,
// which costs as much as it saves: the base pass then is the raised one at threshold 1.)
struct Multiples {
  bool odd;                           // d is odd: the base pass can be used
  __m512i inverse, bound, drawLimit;  // 16-bit lanes; bound is the largest k of a spin
};

// The constants for denominator d, its drawLimit and its inverse (DrawOdds), once a quiet play.
Multiples multiplesOf(int d, uint32_t drawLimit, uint32_t oddInverse) {
  uint32_t divisor = static_cast<uint32_t>(d);
  Multiples m;
  m.odd = (divisor & 1u) != 0;
  m.inverse = words(oddInverse);
  m.bound = words(drawLimit / divisor - 1);
  m.drawLimit = words(drawLimit);
  return m;
}

template <typename NextBlock>
[[gnu::always_inline]] inline uint64_t passBaseLosers(__m512i (&lanes)[4], uint64_t blocks, const Multiples& m,
                                                      NextBlock nextBlock, bool& winning) {
  if (blocks > 32767) blocks = 32767;  // the 16-bit lane counts stay positive
  const __m512i highHalves = _mm512_set1_epi32(static_cast<int>(0xffff0000u));
  __m512i counts = _mm512_setzero_si512();
  winning = false;
  for (; blocks > 0; --blocks) {
    __m512i draws[2], keys[2];
    for (int h = 0; h < 2; ++h) {
      // The draws of lanes[2h] in the low halves, of lanes[2h + 1] in the high: the lanes hold
      // twice the state, so a draw is bits 17 to 31. 0xf8: low | (high & highHalves).
      __m512i low = _mm512_maskz_srli_epi32(0xffff, lanes[2 * h], 17);
      __m512i high = _mm512_maskz_srli_epi32(0xffff, lanes[2 * h + 1], 1);
      draws[h] = _mm512_ternarylogic_epi32(low, high, highHalves, 0xf8);
      keys[h] = _mm512_mullo_epi16(draws[h], m.inverse);
    }
    if (_mm512_cmple_epu16_mask(_mm512_min_epu16(keys[0], keys[1]), m.bound) != 0) {
      winning = true;
      break;
    }
    for (int h = 0; h < 2; ++h)
      counts = _mm512_add_epi16(counts, _mm512_srli_epi16(_mm512_sub_epi16(draws[h], m.drawLimit), 15));
    nextBlock();
  }
  return sumLanes(_mm512_madd_epi16(counts, _mm512_set1_epi16(1)));
}

}  // namespace window_avx512

#include "engine/window_play_impl.h"

WindowOutcome playWindowAvx512(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                               const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  return window_avx512::playWindowWith<window_avx512::BlockFiller>(settings, random, counters, report, base, raised);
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
  const Multiples multiples = multiplesOf(settings.denominator, base.odds.drawLimit, base.odds.inverse);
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
      bool winning;
      if (t.inRaised() != 0)
        made += passRaisedLosers(lanes, blocks, raisedBound, drawLimit, modFactor, nextBlock, winning);
      else if (multiples.odd)
        made += passBaseLosers(lanes, blocks, multiples, nextBlock, winning);
      else
        made += passRaisedLosers(lanes, blocks, baseBound, drawLimit, modFactor, nextBlock, winning);
      if (!winning) continue;
    }
    // Walked jackpot to jackpot as in the window play.
    const DrawBlock block = classifyWide(lanes, drawLimit, modFactor, baseBound, raisedBound);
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
      score(t, chains, histogram, variation);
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
  t.storeTo(counters, chains, settings.multiplier);
  random.state = leftInside ? left : jump(blockStart, from);
  return won;
}
