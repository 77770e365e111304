// The fast spin engine: plays exactly the spins of the plain loop, but finds each winning spin
// with a scan over many draws at once (vector kernels where the odds are long) or a branch-light
// step (where wins are frequent). The instruction set is chosen at run time.
#pragma once

#include <cstdint>

#include "dravo.h"
#include "random_source.h"

// The ways to play spins: the plain loop, and the fast engine with each of its scan kernels.
enum class SpinEngine : uint8_t { Plain, Portable, Avx2, Avx512 };

// Whether this build and this processor can run the engine.
bool spinEngineSupported(SpinEngine engine);
// The fastest engine that this build and this processor can run.
SpinEngine bestSpinEngine();

// The contract of playSpinsPlain, played with the given engine, which must be supported.
bool playSpinsWith(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
                   const RunReport& report);

// The contract of playSpinsPlain, played with the engine in use: bestSpinEngine() unless a test
// chose another with useSpinEngine.
bool playSpinsFast(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                   const RunReport& report);

// For tests: makes playSpinsFast, and so every run of this process, use `engine`.
void useSpinEngine(SpinEngine engine);
