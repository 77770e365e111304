// The play on classified windows with AVX2: the block fill with eight 32-bit lanes per vector
// and eight vectors a block. AVX2 compares only signed lanes: draws and their limits are below
// 2^15, and the products are compared with their top bits flipped.
#include <immintrin.h>

#include "engine/draw_window.h"
#include "engine/window_walk.h"

namespace {

// One bit a lane of a comparison's result.
inline uint64_t bitsOf(__m256i compared) { return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(compared))); }

// a < b for unsigned lanes, as a signed compare with the top bits flipped.
inline __m256i lessUnsigned(__m256i a, __m256i flippedB, __m256i top) {
  return _mm256_cmpgt_epi32(flippedB, _mm256_xor_si256(a, top));
}

inline __m256i flipped(uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value ^ 0x80000000u)); }

inline DrawBlock fillBlock(const DrawOdds& base, const DrawOdds& raised, uint32_t state) {
  const __m256i low15 = _mm256_set1_epi32(32767);
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  const __m256i drawLimit = _mm256_set1_epi32(static_cast<int>(base.drawLimit));
  const __m256i modFactor = _mm256_set1_epi32(static_cast<int>(base.modFactor));
  const __m256i baseBound = flipped(base.winBound);
  const __m256i raisedBound = flipped(raised.winBound);
  const __m256i lotteryLimit = _mm256_set1_epi32(kLotteryBound);
  const __m256i thirdFactor = _mm256_set1_epi32(static_cast<int>(kThirdFactor));
  const __m256i thirdBound = flipped(kThirdBound);
  const __m256i start = _mm256_set1_epi32(static_cast<int>(state * kStepFactor + kStepIncrement));
  DrawBlock block{};
  for (int j = 0; j < 8; ++j) {
    __m256i s = _mm256_add_epi32(
        _mm256_mullo_epi32(start, _mm256_load_si256(reinterpret_cast<const __m256i*>(kJumps.factor + j * 8))),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kJumps.increment + j * 8)));
    __m256i v = _mm256_and_si256(_mm256_srli_epi32(s, 16), low15);
    __m256i spin = _mm256_cmpgt_epi32(drawLimit, v);
    __m256i remainder = _mm256_mullo_epi32(v, modFactor);
    __m256i winBase = base.everyWin ? spin : _mm256_and_si256(spin, lessUnsigned(remainder, baseBound, top));
    __m256i winRaised = raised.everyWin ? spin : _mm256_and_si256(spin, lessUnsigned(remainder, raisedBound, top));
    __m256i lottery = _mm256_cmpgt_epi32(lotteryLimit, v);
    __m256i variation =
        _mm256_and_si256(lottery, lessUnsigned(_mm256_mullo_epi32(v, thirdFactor), thirdBound, top));
    int shift = 8 * j;
    block.spin |= bitsOf(spin) << shift;
    block.winBase |= bitsOf(winBase) << shift;
    block.winRaised |= bitsOf(winRaised) << shift;
    block.lottery |= bitsOf(lottery) << shift;
    block.variation |= bitsOf(variation) << shift;
  }
  return block;
}

// The window play's filler (draw_window.h).
struct BlockFiller {
  BlockFiller(const DrawOdds& baseOdds, const DrawOdds& raisedOdds) : base(baseOdds), raised(raisedOdds) {}
  DrawBlock operator()(uint32_t state) const { return fillBlock(base, raised, state); }
  DrawOdds base, raised;
};

}  // namespace

WindowOutcome playWindowAvx2(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                             const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  return playWindowFor<BlockFiller>(settings, random, counters, report, base, raised);
}
