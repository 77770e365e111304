// The draw scan with sixteen 32-bit lanes per vector and four vectors a block: the lanes hold 64
// consecutive states of the one sequence, and every block advances each of them 64 steps.
#include <immintrin.h>

#include "draw_scan.h"

namespace {

constexpr int kLanes = 16;
constexpr int kVectors = 4;
constexpr int kBlock = kLanes * kVectors;

struct LaneJumps {
  uint32_t multiplier[kBlock];
  uint32_t increment[kBlock];
};
constexpr LaneJumps makeLaneJumps() {
  LaneJumps jumps{};
  for (int i = 0; i < kBlock; ++i) {
    // Lane i jumps i + 1 steps, so lane 0 holds the state after the block's first draw, not the
    // state passed in.
    Jump jump = jumpOf(static_cast<uint32_t>(i + 1));
    jumps.multiplier[i] = jump.multiplier;
    jumps.increment[i] = jump.increment;
  }
  return jumps;
}
// The aligned loads below need 64-byte addresses; multiplier fills 256 bytes, so increment is
// aligned as well.
alignas(64) constexpr LaneJumps kLaneJumps = makeLaneJumps();
constexpr Jump kBlockJump = jumpOf(kBlock);

}  // namespace

// On return, state is the one after the last draw used, so a later scan continues the same
// sequence.
ScanResult scanDrawsAvx512(const DrawOdds& odds, uint32_t& state, uint64_t maxSpins) {
  ScanResult result;
  // A block can make 64 spins, so it runs only while at least that many are still allowed.
  if (maxSpins >= kBlock && !odds.everyWin) {
    const __m512i low15 = _mm512_set1_epi32(32767);
    const __m512i drawLimit = _mm512_set1_epi32(static_cast<int>(odds.drawLimit));
    const __m512i modFactor = _mm512_set1_epi32(static_cast<int>(odds.modFactor));
    const __m512i winBound = _mm512_set1_epi32(static_cast<int>(odds.winBound));
    const __m512i blockMultiplier = _mm512_set1_epi32(static_cast<int>(kBlockJump.multiplier));
    const __m512i blockIncrement = _mm512_set1_epi32(static_cast<int>(kBlockJump.increment));
    const __m512i start = _mm512_set1_epi32(static_cast<int>(state));
    __m512i s[kVectors];
    for (int j = 0; j < kVectors; ++j)
      s[j] = _mm512_add_epi32(
          _mm512_mullo_epi32(start, _mm512_load_si512(kLaneJumps.multiplier + j * kLanes)),
          _mm512_load_si512(kLaneJumps.increment + j * kLanes));
    // s[] holds the states after draws 1 to 64 of the block; a block makes at most 64 spins.
    for (;;) {
      uint64_t accepted = 0, won = 0;
      for (int j = 0; j < kVectors; ++j) {
        // The zero-masking forms: g++ 12 warns about the undefined source of the plain ones.
        __m512i v = _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, s[j], 16), low15);
        __mmask16 spin = _mm512_cmplt_epu32_mask(v, drawLimit);
        // The compare is masked by spin, so a rejected draw can never count as a win.
        __mmask16 win = _mm512_mask_cmplt_epu32_mask(spin, _mm512_mullo_epi32(v, modFactor), winBound);
        // Bit order is draw order: lane 5 of vector 2 becomes bit 37.
        accepted |= static_cast<uint64_t>(spin) << (j * kLanes);
        won |= static_cast<uint64_t>(win) << (j * kLanes);
      }
      if (won != 0) {
        int first = __builtin_ctzll(won);
        // Keeps the bits up to and including the win: first = 3 gives 16 - 1 = 15, bits 0 to 3.
        uint64_t upToFirst = first == 63 ? ~uint64_t{0} : (uint64_t{2} << first) - 1;
        result.spins += static_cast<uint64_t>(__builtin_popcountll(accepted & upToFirst));
        result.won = true;
        alignas(64) uint32_t states[kBlock];
        for (int j = 0; j < kVectors; ++j) _mm512_store_si512(states + j * kLanes, s[j]);
        // Draws after the win are discarded here and made again by the next scan.
        state = states[first];
        return result;
      }
      result.spins += static_cast<uint64_t>(__builtin_popcountll(accepted));
      // With maxSpins 100, a block of 60 spins leaves 40, too few for another block, so the
      // portable scan finishes.
      if (maxSpins - result.spins < kBlock) {
        alignas(64) uint32_t last[kLanes];
        _mm512_store_si512(last, s[kVectors - 1]);
        state = last[kLanes - 1];
        break;
      }
      for (int j = 0; j < kVectors; ++j) s[j] = _mm512_add_epi32(_mm512_mullo_epi32(s[j], blockMultiplier), blockIncrement);
    }
  }
  // Equality after a block means all 64 draws were spins, so none was consumed beyond the limit.
  if (result.spins == maxSpins) return result;
  ScanResult tail = scanDrawsPortable(odds, state, maxSpins - result.spins);
  tail.spins += result.spins;
  return tail;
}
