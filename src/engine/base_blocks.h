// The base mode's blocks over the whole output cycle at one denominator, made once for plays that
// share them (the whole periods of many factors at one odds): the fast engine's base pass then
// reads a block's cell instead of drawing it. Block k holds the draws at cycle positions 64k to
// 64k + 63 (draw_count.h: position 0 follows state 0); its cell holds what the pass needs of it:
// its spins, and whether it has no win, one win that the pass scores itself (its lottery the next
// draw, in the block, and no variation, so the base mode stays in force), or another win, where
// the pass stops and the block is drawn and walked.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/engine.h"

class BaseBlocks {
 public:
  static constexpr uint32_t kBlocks = uint32_t{1} << 25;  // the cycle's 2^31 draws
  static constexpr uint32_t kPartBlocks = uint32_t{1} << 16;
  static constexpr uint32_t kParts = kBlocks / kPartBlocks;

  // A cell: bits 0-6 the block's spins (0 to 64), 7-13 its spins up to and with its one win, bit
  // 14 that win, bit 15 a stop (any other win).
  static constexpr int kThroughShift = 7, kWonShift = 14, kStopShift = 15;

  // Cells for `denominator` (4 or more, its drawLimit drawLimitOf's), not yet filled.
  explicit BaseBlocks(int16_t denominator);
  int16_t denominator() const { return denominator_; }
  // Fills part `part` (below kParts) with `engine`'s classification. Parts may be filled at once
  // from several threads; the cells are for plays only once all are filled.
  void fill(SpinEngine engine, uint32_t part);
  const uint16_t* cells() const { return cells_.get(); }

  // Whether `engine` plays with the cells: the AVX-512 engine, which makes them too.
  static bool usedBy(SpinEngine engine) { return engine == SpinEngine::Avx512; }
  // Whether a play of `settings` with `engine` gains by them: where its base mode is scanned, and
  // at odds of 1/160 or longer. At shorter odds the blocks where the base pass stops, drawn
  // again there, cost as much as the draws the cells spare.
  static constexpr int16_t kPaysFrom = 160;
  static bool pay(SpinEngine engine, const RunSettings& settings);

 private:
  int16_t denominator_;
  std::unique_ptr<uint16_t[]> cells_;
};
