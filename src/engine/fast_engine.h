// The fast engine: plays exactly the spins of the reference loop, but finds each winning spin
// with a scan over many draws at once where the odds are long, and walks classified windows of
// draws where wins are frequent (window_play.h).
#pragma once

#include "engine/engine.h"

// The contract of playSpins with one of the fast engines (not Reference), which must be supported.
bool playSpinsFast(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
                   const RunReport& report);
