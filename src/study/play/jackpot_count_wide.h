// What the portable count of a piece's inside (jackpot_count.cpp) and its copy with vector
// instructions share, where the processor has them: the same counts from both, bit for bit.
#pragma once

#include <cstdint>

#include "study/play/jackpot_count.h"

namespace study {

// The most jackpots counted in one pass.
inline constexpr uint32_t kCountPass = 256;

// The raised mode in force as a count reads it: the kinds of the last two jackpots (Normal 0,
// Variation 1, NormalInVariation 2), which leave raisedLeft 2 after a variation jackpot, 1 after a
// normal one that follows one, else 0.
struct LastKinds {
  uint32_t last, beforeLast;
};
inline LastKinds lastKindsOf(int raisedLeft) {
  return raisedLeft == 1 ? LastKinds{2, 1} : raisedLeft == 2 ? LastKinds{1, 0} : LastKinds{0, 0};
}
inline int raisedLeftAfter(LastKinds kinds) {
  return kinds.last == 1 ? 2 : kinds.last == 2 && kinds.beforeLast == 1 ? 1 : 0;
}

#if defined(__x86_64__)
// Counts `count` (1 to kCountPass) jackpots of a run whose piece is open and holds no chain
// carried from before its stretch, as countJackpots does, and returns true; or returns false,
// having changed nothing, where the piece ends among them. Only where AVX-512 F and POPCNT are.
bool countInsideAvx512(RunState& run, const JackpotEntry* entries, uint32_t count);
#endif

}  // namespace study
