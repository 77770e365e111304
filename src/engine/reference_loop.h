// The reference loop: the machine played spin by spin, one draw at a time, as simply as it can
// be written. Every fast path must match it, and the tests hold them to it.
#pragma once

#include "engine/engine.h"

// The contract of playSpins (engine.h).
bool playSpinsReference(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                        const RunReport& report);
