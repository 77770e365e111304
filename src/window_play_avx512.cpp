// The play on classified windows with AVX-512: the block fill with sixteen 32-bit lanes per vector and four vectors a block: every lane's
// state is reached from the block's start by its own jump ahead.
#define DRAVO_WINDOW_NAMESPACE window_avx512

#include <immintrin.h>

#include "draw_window.h"

namespace window_avx512 {

struct LaneJumps {
  uint32_t multiplier[64];
  uint32_t increment[64];
};
constexpr LaneJumps makeLaneJumps() {
  LaneJumps jumps{};
  for (int i = 0; i < 64; ++i) {
    Jump jump = jumpOf(static_cast<uint32_t>(i + 1));
    jumps.multiplier[i] = jump.multiplier;
    jumps.increment[i] = jump.increment;
  }
  return jumps;
}
alignas(64) constexpr LaneJumps kLaneJumps = makeLaneJumps();
constexpr Jump kBlockJump = jumpOf(64);

__mmask16 winMask(const DrawOdds& odds, __mmask16 spin, __m512i remainder, __m512i bound) {
  return odds.everyWin ? spin : _mm512_mask_cmplt_epu32_mask(spin, remainder, bound);
}

void fillBlocks(const DrawOdds& base, const DrawOdds& raised, uint32_t state, DrawBlock* blocks, int count) {
  const __m512i low15 = _mm512_set1_epi32(32767);
  const __m512i drawLimit = _mm512_set1_epi32(static_cast<int>(base.drawLimit));
  const __m512i modFactor = _mm512_set1_epi32(static_cast<int>(base.modFactor));
  const __m512i baseBound = _mm512_set1_epi32(static_cast<int>(base.winBound));
  const __m512i raisedBound = _mm512_set1_epi32(static_cast<int>(raised.winBound));
  const __m512i lotteryLimit = _mm512_set1_epi32(30000);
  const __m512i thirdFactor = _mm512_set1_epi32(static_cast<int>(kThirdFactor));
  const __m512i thirdBound = _mm512_set1_epi32(static_cast<int>(kThirdBound));
  for (int b = 0; b < count; ++b) {
    const __m512i start = _mm512_set1_epi32(static_cast<int>(state));
    DrawBlock block{};
    for (int j = 0; j < 4; ++j) {
      __m512i s = _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(kLaneJumps.multiplier + j * 16)),
                                   _mm512_load_si512(kLaneJumps.increment + j * 16));
      // The zero-masking shift: g++ 12 warns about the undefined source of the plain one.
      __m512i v = _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, s, 16), low15);
      __mmask16 spin = _mm512_cmplt_epu32_mask(v, drawLimit);
      __m512i remainder = _mm512_mullo_epi32(v, modFactor);
      __mmask16 lottery = _mm512_cmplt_epu32_mask(v, lotteryLimit);
      __mmask16 variation = _mm512_mask_cmplt_epu32_mask(lottery, _mm512_mullo_epi32(v, thirdFactor), thirdBound);
      int shift = 16 * j;
      block.spin |= static_cast<uint64_t>(spin) << shift;
      block.winBase |= static_cast<uint64_t>(winMask(base, spin, remainder, baseBound)) << shift;
      block.winRaised |= static_cast<uint64_t>(winMask(raised, spin, remainder, raisedBound)) << shift;
      block.lottery |= static_cast<uint64_t>(lottery) << shift;
      block.variation |= static_cast<uint64_t>(variation) << shift;
    }
    blocks[b] = block;
    state = state * kBlockJump.multiplier + kBlockJump.increment;
  }
}

}  // namespace window_avx512

#include "window_play_impl.h"

WindowOutcome playWindowAvx512(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                   const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  return window_avx512::playWindowWith<window_avx512::fillBlocks>(settings, random, counters, report, base, raised);
}
