// The counting of a piece's inside with vector instructions, where the processor has them: the
// same counts as the portable loop in jackpot_count.cpp, bit for bit.
#pragma once

#include <cstdint>

#include "study/play/jackpot_count.h"

namespace study {

// The most jackpots counted in one pass.
inline constexpr uint32_t kCountPass = 256;

#if defined(__x86_64__)
// Counts `count` (1 to kCountPass) jackpots of a run whose piece is open and holds no chain
// carried from before its stretch, as countJackpots does, and returns true; or returns false,
// having changed nothing, where the piece ends among them. Only where AVX-512 (F, BW, VL, DQ) is.
bool countInsideAvx512(RunState& run, const JackpotEntry* entries, uint32_t count);
#endif

}  // namespace study
