// The draw scan with eight 32-bit lanes per vector and eight vectors a block: the lanes hold 64
// consecutive states of the one sequence, and every block advances each of them 64 steps.
#include <immintrin.h>

#include "engine/draw_scan.h"

namespace {

constexpr int kLanes = 8;
constexpr int kVectors = 8;
constexpr int kBlock = kLanes * kVectors;

__m256i load(const uint32_t* from) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(from)); }

}  // namespace

ScanResult scanDrawsAvx2(const DrawOdds& odds, uint32_t& state, uint64_t maxSpins) {
  ScanResult result;
  if (maxSpins >= kBlock && !odds.everyWin) {
    // AVX2 compares only signed words: the draws and their limit are below 2^15, and the remainder
    // words are compared with their top bit flipped.
    const __m256i low15 = _mm256_set1_epi32(32767);
    const __m256i topBit = _mm256_set1_epi32(INT32_MIN);
    const __m256i drawLimit = _mm256_set1_epi32(static_cast<int>(odds.drawLimit));
    const __m256i modFactor = _mm256_set1_epi32(static_cast<int>(odds.modFactor));
    const __m256i winBound = _mm256_set1_epi32(static_cast<int>(odds.winBound ^ 0x80000000u));
    const __m256i blockFactor = _mm256_set1_epi32(static_cast<int>(kJumps.factor[kBlock]));
    const __m256i blockIncrement = _mm256_set1_epi32(static_cast<int>(kJumps.increment[kBlock]));
    const __m256i start = _mm256_set1_epi32(static_cast<int>(state * kStepFactor + kStepIncrement));
    __m256i s[kVectors];
    for (int j = 0; j < kVectors; ++j)
      s[j] = _mm256_add_epi32(_mm256_mullo_epi32(start, load(kJumps.factor + j * kLanes)),
                              load(kJumps.increment + j * kLanes));
    // s[] holds the states after draws 1 to 64 of the block; a block makes at most 64 spins.
    for (;;) {
      uint64_t accepted = 0, won = 0;
      for (int j = 0; j < kVectors; ++j) {
        __m256i v = _mm256_and_si256(_mm256_srli_epi32(s[j], 16), low15);
        __m256i spin = _mm256_cmpgt_epi32(drawLimit, v);
        __m256i remainder = _mm256_xor_si256(_mm256_mullo_epi32(v, modFactor), topBit);
        __m256i win = _mm256_and_si256(spin, _mm256_cmpgt_epi32(winBound, remainder));
        accepted |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(spin))))
                    << (j * kLanes);
        won |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(win))))
               << (j * kLanes);
      }
      if (won != 0) {
        int first = __builtin_ctzll(won);
        uint64_t upToFirst = first == 63 ? ~uint64_t{0} : (uint64_t{2} << first) - 1;
        result.spins += static_cast<uint64_t>(__builtin_popcountll(accepted & upToFirst));
        result.won = true;
        alignas(32) uint32_t states[kBlock];
        for (int j = 0; j < kVectors; ++j) _mm256_store_si256(reinterpret_cast<__m256i*>(states + j * kLanes), s[j]);
        state = states[first];
        return result;
      }
      result.spins += static_cast<uint64_t>(__builtin_popcountll(accepted));
      if (maxSpins - result.spins < kBlock) {
        state = static_cast<uint32_t>(_mm256_extract_epi32(s[kVectors - 1], 7));
        break;
      }
      for (int j = 0; j < kVectors; ++j) s[j] = _mm256_add_epi32(_mm256_mullo_epi32(s[j], blockFactor), blockIncrement);
    }
  }
  if (result.spins == maxSpins) return result;
  ScanResult tail = scanDrawsPortable(odds, state, maxSpins - result.spins);
  tail.spins += result.spins;
  return tail;
}
