// The rules of the raised mode and its chains, written once for every file of the engine, the
// instruction sets' plays among them: the winning bound in force, and how a finished chain is
// counted, whatever width the counters are kept in. Internal linkage only, as in draw_rules.h: a
// kernel file's copy is compiled with its own instruction set flags.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace {

// The winning bound (threshold) with `raisedLeft` jackpots left of the raised mode: the
// multiplier while it is in force, 1 in the base state.
inline int16_t thresholdOf(int16_t raisedLeft, int16_t multiplier) {
  return raisedLeft > 0 ? multiplier : int16_t{1};
}

// A chain of `length` jackpots has finished: it counts in the chains' total (32 bits, signed or
// not, wrapping), in its histogram cell (wrapping at 16 bits) and for the longest chain.
template <typename Total>
inline void countFinishedChain(Total& chainTotal, int16_t& maxChain, int16_t* histogram, int16_t length) {
  static_assert(sizeof(Total) == 4, "the chains' total is a 32-bit counter");
  chainTotal = static_cast<Total>(static_cast<uint32_t>(chainTotal) + static_cast<uint32_t>(int32_t{length}));
  int16_t& cell = histogram[static_cast<uint16_t>(length)];
  cell = static_cast<int16_t>(cell + 1);
  if (length > maxChain) maxChain = length;
}

// The same for a run's counters.
inline void finishChain(RunCounters& counters, int16_t length) {
  countFinishedChain(counters.chainTotal, counters.maxChain, counters.chainHistogram.data(), length);
}

}  // namespace
