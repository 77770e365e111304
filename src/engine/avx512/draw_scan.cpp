// The draw scan with sixteen 32-bit lanes per vector and four vectors a block: the lanes hold 64
// consecutive states of the one sequence, and every block advances each of them 64 steps.
#include <immintrin.h>

#include "engine/draw_scan.h"
#include "engine/avx512/blocks.h"

namespace {

constexpr int kLanes = 16;
constexpr int kVectors = 4;
constexpr int kBlock = kLanes * kVectors;

}  // namespace

ScanResult scanDrawsAvx512(const DrawOdds& odds, uint32_t& state, uint64_t maxSpins) {
  ScanResult result;
  if (maxSpins >= kBlock && !odds.everyWin) {
    const __m512i low15 = _mm512_set1_epi32(32767);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i drawLimit = _mm512_set1_epi32(static_cast<int>(odds.drawLimit));
    const __m512i modFactor = _mm512_set1_epi32(static_cast<int>(odds.modFactor));
    const __m512i winBound = _mm512_set1_epi32(static_cast<int>(odds.winBound));
    const __m512i blockFactor = _mm512_set1_epi32(static_cast<int>(kJumps.factor[kBlock]));
    const __m512i blockIncrement = _mm512_set1_epi32(static_cast<int>(kJumps.increment[kBlock]));
    const __m512i start = _mm512_set1_epi32(static_cast<int>(state * kStepFactor + kStepIncrement));
    __m512i s[kVectors];
    for (int j = 0; j < kVectors; ++j)
      s[j] = _mm512_add_epi32(
          _mm512_mullo_epi32(start, _mm512_load_si512(kJumps.factor + j * kLanes)),
          _mm512_load_si512(kJumps.increment + j * kLanes));
    // s[] holds the states after draws 1 to 64 of the block. A block makes at most 64 spins, so
    // rounds of (spins left) / 64 blocks cannot pass the limit; their spins are counted per lane
    // and summed after each round. A round is short enough for the lane counts to fit.
    while (maxSpins - result.spins >= kBlock) {
      uint64_t blocks = (maxSpins - result.spins) / kBlock;
      if (blocks > (1u << 24)) blocks = 1u << 24;
      __m512i counts = _mm512_setzero_si512();
      for (; blocks > 0; --blocks) {
        __mmask16 spin[kVectors], win[kVectors];
        for (int j = 0; j < kVectors; ++j) {
          // The zero-masking shift: g++ 12 warns about the undefined source of the plain one.
          __m512i v = _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, s[j], 16), low15);
          spin[j] = _mm512_cmplt_epu32_mask(v, drawLimit);
          win[j] = _mm512_mask_cmplt_epu32_mask(spin[j], _mm512_mullo_epi32(v, modFactor), winBound);
        }
        __mmask16 anyWin = _mm512_kor(_mm512_kor(win[0], win[1]), _mm512_kor(win[2], win[3]));
        if (!_mm512_kortestz(anyWin, anyWin)) {
          uint64_t accepted = 0, won = 0;
          for (int j = 0; j < kVectors; ++j) {
            accepted |= static_cast<uint64_t>(spin[j]) << (j * kLanes);
            won |= static_cast<uint64_t>(win[j]) << (j * kLanes);
          }
          int first = __builtin_ctzll(won);
          uint64_t upToFirst = first == 63 ? ~uint64_t{0} : (uint64_t{2} << first) - 1;
          result.spins += sumLanes(counts) + static_cast<uint64_t>(__builtin_popcountll(accepted & upToFirst));
          result.won = true;
          // The state after draw first + 1: `first` steps on from the state after draw 1.
          state = kJumps.factor[first] * firstLane(s[0]) + kJumps.increment[first];
          return result;
        }
        for (int j = 0; j < kVectors; ++j) {
          counts = _mm512_mask_add_epi32(counts, spin[j], counts, one);
          s[j] = _mm512_add_epi32(_mm512_mullo_epi32(s[j], blockFactor), blockIncrement);
        }
      }
      result.spins += sumLanes(counts);
    }
    // The state after the last draw of the last block: one step before the first lane's.
    state = stateBefore(firstLane(s[0]));
  }
  if (result.spins == maxSpins) return result;
  ScanResult tail = scanDrawsPortable(odds, state, maxSpins - result.spins);
  tail.spins += result.spins;
  return tail;
}

