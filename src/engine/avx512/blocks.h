// The AVX-512 blocks: the lanes that hold a block's 64 states, the classification of its draws
// in every role (draw_window.h), and reads of 16-lane vectors. For the AVX-512 files only, which
// are all built with the same instruction set; internal linkage, so that no copy of this code
// can stand in for code built for another set.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/draw_scan.h"
#include "engine/draw_window.h"

namespace {

// The sum of the lanes, below 2^32. The zero-masking extraction: g++ 12 warns about the undefined
// source of the plain one.
inline uint64_t sumLanes(__m512i counts) {
  __m256i half = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xf, counts, 0),
                                  _mm512_maskz_extracti64x4_epi64(0xf, counts, 1));
  __m128i quarter = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0x4e));
  quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0xb1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(quarter));
}

// The first lane, through memory: g++ 12 warns about the extraction intrinsics' undefined sources.
inline uint32_t firstLane(__m512i v) {
  alignas(64) uint32_t lanes[16];
  _mm512_store_si512(lanes, v);
  return lanes[0];
}


// The bound below which a spin's remainder product wins; every product is far below 2^32 - 1,
// so that bound makes every spin win.
inline __m512i boundOf(const DrawOdds& odds) {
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
  const __m512i lotteryLimit = _mm512_set1_epi32(kLotteryBound);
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
inline void startLanes(__m512i (&lanes)[4], uint32_t state) {
  const __m512i start = _mm512_set1_epi32(static_cast<int>(state * kStepFactor + kStepIncrement));
  for (int j = 0; j < 4; ++j)
    lanes[j] = _mm512_maskz_slli_epi32(
        0xffff,
        _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(kJumps.factor + j * 16)),
                         _mm512_load_si512(kJumps.increment + j * 16)),
        1);
}

// The 16-bit form of a constant.
inline __m512i words(uint32_t value) { return _mm512_set1_epi16(static_cast<short>(value)); }

// The indices that pick the high halves of two vectors' lanes in turn, the first vector's first.
inline __m512i highHalfPicks() {
  alignas(64) uint16_t pick[32];
  for (uint16_t i = 0; i < 16; ++i) {
    pick[i] = static_cast<uint16_t>(2 * i + 1);            // the high half of the first's lane i
    pick[16 + i] = static_cast<uint16_t>(32 + 2 * i + 1);  // and of the second's
  }
  return _mm512_load_si512(pick);
}

// The draws of half `h` of the block in `lanes` (startLanes), 16 bits each in their order: a draw
// is bits 1 to 15 of its lane's high half, and the high halves of two vectors' lanes in turn are
// the half's draws. `picks` is highHalfPicks().
[[gnu::always_inline]] inline __m512i orderedDraws(const __m512i (&lanes)[4], int h, __m512i picks) {
  return _mm512_srli_epi16(_mm512_permutex2var_epi16(lanes[2 * h], picks, lanes[2 * h + 1]), 1);
}

// At threshold 1 a spin wins when its draw is a multiple of the denominator d. For an odd d, a
// multiple k * d of 16 bits times d's inverse mod 2^16 is k, and no other 16-bit value gives a
// product that small. The spins' multiples have k below drawLimit / d, so a draw is a winning
// spin exactly when its product is below that. The base pass thus takes the draws two to a
// 32-bit lane, 32 a vector, which halves the work. An even d = o * 2^s takes o's inverse and
// rotates the product right by s: a draw with any of its low s bits set then has one of the key's
// top s bits set, above every k, and a multiple of 2^s keys as its quotient by 2^s keys at o.
struct Multiples {
  __m512i inverse, bound, drawLimit;  // 16-bit lanes; bound is the largest k of a spin
  __m128i right, left;                // the rotation's shift counts: s, and 16 - s
  bool rotated;                       // d is even
};

// The constants for denominator d and its drawLimit, once a quiet play.
inline Multiples multiplesOf(uint32_t d, uint32_t drawLimit) {
  int twos = __builtin_ctz(d);
  Multiples m;
  m.inverse = words(inverseOf(d >> twos));
  m.bound = words(drawLimit / d - 1);
  m.drawLimit = words(drawLimit);
  m.right = _mm_cvtsi32_si128(twos);
  m.left = _mm_cvtsi32_si128(16 - twos);
  m.rotated = twos != 0;
  return m;
}

// The key of each 16-bit draw: below m.bound + 1 exactly for the winning spins.
template <bool kRotated>
[[gnu::always_inline]] inline __m512i keysOf(__m512i draws, const Multiples& m) {
  __m512i product = _mm512_mullo_epi16(draws, m.inverse);
  if constexpr (!kRotated) return product;
  return _mm512_or_si512(_mm512_srl_epi16(product, m.right), _mm512_sll_epi16(product, m.left));
}

// The sums of each 16-bit lane and those before it, lane 0 first; none may pass 65535.
[[gnu::always_inline]] inline __m512i prefixSums16(__m512i v) {
  // Within each 128-bit lane by shifts, then each lane's total carried to the lanes after it. The
  // zero-masking forms: g++ 12 warns about the undefined sources of the plain ones.
  v = _mm512_add_epi16(v, _mm512_bslli_epi128(v, 2));
  v = _mm512_add_epi16(v, _mm512_bslli_epi128(v, 4));
  v = _mm512_add_epi16(v, _mm512_bslli_epi128(v, 8));
  const __m512i totals = _mm512_shuffle_epi8(v, _mm512_set1_epi16(0x0f0e));  // each lane's last word
  const __m512i zero = _mm512_setzero_si512();
  __m512i carried = _mm512_maskz_alignr_epi64(0xff, totals, zero, 6);  // a 128-bit lane up
  carried = _mm512_add_epi16(carried, _mm512_maskz_alignr_epi64(0xff, carried, zero, 6));
  carried = _mm512_add_epi16(carried, _mm512_maskz_alignr_epi64(0xff, carried, zero, 4));  // two lanes up
  return _mm512_add_epi16(v, carried);
}

// The base mode's masks of a block in the order of its draws (orderedDraws): its winning spins,
// its spins, its lottery draws and those that make no variation.
struct BaseMasks {
  uint64_t wins, spins, normals;
  __mmask32 lottery[2];  // the halves, joined only where a pass stops (lotteries())
  [[gnu::always_inline]] uint64_t lotteries() const { return _cvtmask64_u64(_mm512_kunpackd(lottery[1], lottery[0])); }
};

// Whether the base pass scores a block with these masks itself: no two wins, and a win's next
// draw a normal lottery draw of the block. Else the pass stops there, for the walk.
[[gnu::always_inline]] inline bool passScores(const BaseMasks& masks) {
  return ((masks.wins & (masks.wins - 1)) | (masks.wins & ~(masks.normals >> 1))) == 0;
}

// The block's spins up to and with its one win; all of them where it has none.
[[gnu::always_inline]] inline uint64_t spinsThrough(const BaseMasks& masks) {
  return static_cast<uint64_t>(__builtin_popcountll(masks.spins & ((masks.wins << 1) - 1)));
}

// The block where the base pass stops, for the walk: its masks, and its raised wins classified
// apart.
[[gnu::always_inline]] inline DrawBlock walkedBlock(const BaseMasks& masks, uint64_t winRaised) {
  return DrawBlock{masks.spins, masks.wins, winRaised, masks.lotteries(), masks.lotteries() & ~masks.normals};
}

template <bool kRotated>
[[gnu::always_inline]] inline BaseMasks baseMasksOf(const __m512i (&lanes)[4], const Multiples& m, __m512i picks) {
  const __m512i lotteryLimit = words(kLotteryBound);
  const __m512i thirdInverse = words(kThirdFactor16);
  const __m512i thirdBound = words(kThirdBound16);
  __mmask32 win[2], spin[2], lottery[2], normal[2];
  for (int h = 0; h < 2; ++h) {
    __m512i draws = orderedDraws(lanes, h, picks);
    win[h] = _mm512_cmple_epu16_mask(keysOf<kRotated>(draws, m), m.bound);
    spin[h] = _mm512_cmplt_epu16_mask(draws, m.drawLimit);
    lottery[h] = _mm512_cmplt_epu16_mask(draws, lotteryLimit);
    normal[h] = _mm512_mask_cmpgt_epu16_mask(lottery[h], _mm512_mullo_epi16(draws, thirdInverse), thirdBound);
  }
  auto bits = [](const __mmask32 (&masks)[2]) { return _cvtmask64_u64(_mm512_kunpackd(masks[1], masks[0])); };
  return BaseMasks{bits(win), bits(spin), bits(normal), {lottery[0], lottery[1]}};
}

// The classification of a block's draws in every role, 32 draws to a vector of 16-bit lanes
// (orderedDraws). Its 32 comparisons make one mask, so a role costs two, and the remainders come
// from the 16-bit quotient (DrawOdds). The window play fills its blocks one ahead, where the
// fewer instructions count and the longer wait does not.
class BlockClassifier {
 public:
  BlockClassifier(const DrawOdds& base, const DrawOdds& raised)
      : drawLimit_(words(base.drawLimit)),
        quotientFactor_(words(base.quotientFactor)),
        quotientShift_(words(base.quotientShift)),
        denominator_(words(base.denominator)),
        baseBound_(words(base.remainderBound)),
        raisedBound_(words(raised.remainderBound)),
        highHalves_(highHalfPicks()) {}

  [[gnu::always_inline]] DrawBlock operator()(const __m512i (&lanes)[4]) const {
    const __m512i lotteryLimit = words(kLotteryBound);
    const __m512i thirdInverse = words(kThirdFactor16);
    const __m512i thirdBound = words(kThirdBound16);
    __mmask32 spin[2], winBase[2], winRaised[2], lottery[2], variation[2];
    for (int h = 0; h < 2; ++h) {
      __m512i v = orderedDraws(lanes, h, highHalves_);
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
  __m512i drawLimit_, quotientFactor_, quotientShift_, denominator_, baseBound_, raisedBound_;
  __m512i highHalves_;  // highHalfPicks()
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

}  // namespace
