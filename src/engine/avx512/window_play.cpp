// The window play with AVX-512 (window_play.h): the walk of window_walk.h with the 16-bit
// classification of blocks.
#include "engine/avx512/blocks.h"
#include "engine/window_walk.h"

WindowOutcome playWindowAvx512(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                               const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  return playWindowFor<BlockFiller>(settings, random, counters, report, base, raised);
}
