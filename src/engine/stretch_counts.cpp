/*
 * Places stretches, whose own counts start from nothing, in the run they were cut from.
 * stopsWithin, addStretch and countsAfter all work from the counts a stretch was reached with, so
 * those must not be moved on before its totals are added. checkpointBefore and scalarsWithin set
 * up a replay inside a stretch, and addTotals joins the earlier totals to its end.
 */
#include "engine/stretch_counts.h"

#include "engine/machine.h"

StretchCounts countsAfter(const StretchCounts& counts, const Stretch& stretch) {
  return StretchCounts{wrapAdd(counts.spinCount, stretch.spins), wrapAdd(counts.jackpotCount, stretch.jackpots),
                       chainAcross(stretch.carried, counts.chainLength, stretch.chain)};
}

bool stopsWithin(const RunSettings& settings, const StretchCounts& counts, const Stretch& stretch) {
  // The distance to the limit modulo 2^32: from 2147483647 spins to a limit of -2147483648 it is
  // 1. A distance of 0 is a whole cycle away, since the stop test comes after a spin.
  uint32_t spins = static_cast<uint32_t>(settings.spinLimit) - static_cast<uint32_t>(counts.spinCount);
  uint32_t jackpots = static_cast<uint32_t>(settings.jackpotLimit) - static_cast<uint32_t>(counts.jackpotCount);
  return (spins >= 1 && spins <= stretch.spins) || (jackpots >= 1 && jackpots <= stretch.jackpots);
}

void addStretch(RunCounters& totals, const StretchCounts& counts, const Stretch& stretch) {
  totals.variationCount = wrapAdd(totals.variationCount, stretch.variations);
  totals.seriesCount = wrapAdd(totals.seriesCount, stretch.chainsBegun);
  totals.chainTotal = wrapAdd(totals.chainTotal, stretch.chainTotal);
  if (stretch.maxChain > totals.maxChain) totals.maxChain = stretch.maxChain;
  for (const auto& [cell, count] : stretch.histogram)
    totals.chainHistogram[cell] = static_cast<int16_t>(totals.chainHistogram[cell] + count);
  // The chain that ran into the stretch, now that the length it came with is known.
  if (stretch.carriedFinished) finishChain(totals, chainAcross(true, counts.chainLength, stretch.carriedLength));
}

void addTotals(RunCounters& end, const RunCounters& earlier) {
  end.variationCount = wrapAdd(end.variationCount, earlier.variationCount);
  end.seriesCount = wrapAdd(end.seriesCount, earlier.seriesCount);
  end.chainTotal = wrapAdd(end.chainTotal, earlier.chainTotal);
  if (earlier.maxChain > end.maxChain) end.maxChain = earlier.maxChain;
  for (size_t cell = 0; cell < kHistogramCells; ++cell)
    end.chainHistogram[cell] = static_cast<int16_t>(end.chainHistogram[cell] + earlier.chainHistogram[cell]);
}

Checkpoint stretchStart(const Waypoint& from) {
  // Carried even with no raised odds left: a finished chain leaves length 0, which adds nothing.
  return Checkpoint{0, 0, from.state, 0, static_cast<int8_t>(from.raisedLeft), true};
}

const Checkpoint& checkpointBefore(const Checkpoint& start, const std::vector<Checkpoint>& checkpoints,
                                   uint32_t every, uint32_t jackpot) {
  // With `every` 100, jackpot 100 gives 0 and replays from the start; jackpot 101 gives 1, the
  // first checkpoint. Jackpot 0 would wrap.
  size_t passed = (jackpot - 1) / every;  // the checkpoints before the jackpot
  return passed == 0 ? start : checkpoints[passed - 1];
}

CounterScalars scalarsWithin(const RunSettings& settings, const StretchCounts& counts, const Checkpoint& at) {
  CounterScalars scalars;
  scalars.spinCount = wrapAdd(counts.spinCount, at.spins);
  scalars.jackpotCount = wrapAdd(counts.jackpotCount, at.jackpots);
  scalars.chainLength = chainAcross(at.carried, counts.chainLength, at.chain);
  scalars.raisedLeft = at.raisedLeft;
  scalars.threshold = thresholdOf(at.raisedLeft, settings.multiplier);
  return scalars;
}
