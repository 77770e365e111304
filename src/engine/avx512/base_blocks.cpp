// The cells of BaseBlocks with AVX-512 (base_blocks.h): each block of the cycle drawn once and
// judged as the quiet play's base pass judges it.
#include "engine/avx512/blocks.h"
#include "engine/base_blocks.h"
#include "engine/window_play.h"
#include "engine/window_walk.h"

namespace {

// A block's cell: whether the base pass stops at it, else its one win, if any, and the spins up
// to it; and its spins, the lottery draw of that win among them.
uint16_t cellOf(const BaseMasks& masks) {
  const uint32_t spins = static_cast<uint32_t>(__builtin_popcountll(masks.spins));
  const uint32_t through = static_cast<uint32_t>(spinsThrough(masks));
  return static_cast<uint16_t>(spins | through << BaseBlocks::kThroughShift |
                               static_cast<uint32_t>(masks.wins != 0) << BaseBlocks::kWonShift |
                               static_cast<uint32_t>(!passScores(masks)) << BaseBlocks::kStopShift);
}

template <bool kRotated>
void fillCells(const Multiples& m, uint32_t first, uint32_t count, uint16_t* cells) {
  const __m512i picks = highHalfPicks();
  const __m512i blockFactor = _mm512_set1_epi32(static_cast<int>(kJumps.factor[64]));
  const __m512i blockIncrement = _mm512_set1_epi32(static_cast<int>(2 * kJumps.increment[64]));
  __m512i lanes[4];
  startLanes(lanes, jumpBlocks(0, first));  // position 0 follows state 0
  for (uint32_t i = 0; i < count; ++i) {
    cells[i] = cellOf(baseMasksOf<kRotated>(lanes, m, picks));
    for (int j = 0; j < 4; ++j) lanes[j] = _mm512_add_epi32(_mm512_mullo_epi32(lanes[j], blockFactor), blockIncrement);
  }
}

}  // namespace

void fillBaseBlocksAvx512(const RunSettings& settings, uint32_t first, uint32_t count, uint16_t* cells) {
  const Multiples m = multiplesOf(static_cast<uint32_t>(settings.denominator), static_cast<uint32_t>(settings.drawLimit));
  if (m.rotated) fillCells<true>(m, first, count, cells);
  else fillCells<false>(m, first, count, cells);
}
