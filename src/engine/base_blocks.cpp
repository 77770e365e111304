/*
 * Allocates the shared cell table uninitialised, has the AVX-512 kernel fill it part by part, and
 * decides which plays read it.
 */
#include "engine/base_blocks.h"

#include "engine/fast_engine.h"
#include "engine/window_play.h"

BaseBlocks::BaseBlocks(int16_t denominator)
    : denominator_(denominator), cells_(std::make_unique_for_overwrite<uint16_t[]>(kBlocks)) {}

// With another engine, or without the x86 kernels, this leaves the part's cells uninitialised.
void BaseBlocks::fill(SpinEngine engine, uint32_t part) {
  (void)engine;
#if DRAVO_X86_KERNELS
  if (usedBy(engine)) {
    RunSettings settings;
    settings.denominator = denominator_;
    settings.drawLimit = drawLimitOf(denominator_);
    // Parts write disjoint ranges, so threads need no lock: part 3 covers cells 196608 to 262143.
    fillBaseBlocksAvx512(settings, part * kPartBlocks, kPartBlocks, cells_.get() + part * kPartBlocks);
  }
#endif
}

bool BaseBlocks::pay(SpinEngine engine, const RunSettings& settings) {
  static_assert(kPaysFrom > kFrequentOdds, "the cells are read only where the base mode is scanned");
  return usedBy(engine) && settings.denominator >= kPaysFrom;
}
