// Counting a run in draws of the generator. The draws depend only on the low 31 bits of the
// state, so the output repeats every 2^31 draws, and runs from different seeds play stretches of
// one and the same cycle: a run's draws can be told apart from another's only by where they lie
// on it.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/waypoints.h"

// The output's period in draws: states x and x + 2^31 give the same draws for ever.
inline constexpr uint64_t kOutputPeriod = uint64_t{1} << 31;

// Where `state` stands on the output cycle: the draws from state 0 to it, modulo the period.
inline uint32_t cyclePosition(uint32_t state) {
  return stepsBetween(0, state) & static_cast<uint32_t>(kOutputPeriod - 1);
}

// The draws a run made from state `from` to state `to`, having made `spins` spins with
// `jackpots` jackpots. The states give the count modulo 2^32; the spins and jackpots tell which
// of those counts it is, since the redraws they took are far fewer than 2^31.
uint64_t drawsBetween(const RunSettings& settings, uint32_t from, uint32_t to, uint64_t spins, uint64_t jackpots);

// The spins of a run that start within its first `draws` draws: the last may take a draw or more
// past them. Whether a spin is in depends on where it starts alone, never on its outcome, so a
// test on the spins sees no bias from the cut.
struct DrawPrefix {
  uint64_t spins = 0;   // spins within the bound
  uint64_t draws = 0;   // the draws they took
  bool ended = false;   // the run met its own stop within the bound (the prefix is the whole run)
};

// The spins of a stretch that the spins' own variation almost never carries past `leftDraws`
// draws: six standard deviations short of them, at the most draws a spin takes on average. At
// least 1.
uint64_t safeStretch(const RunSettings& settings, uint64_t leftDraws);

// Plays the run from `from` (its start, or a waypoint, whose counts it then counts from 0) with
// `engine`, reporting nothing, until its stop or the bound. `scratch` holds the counters on the
// way: its histogram must be all zero, and is left so.
DrawPrefix spinsWithinDraws(SpinEngine engine, const RunSettings& settings, const Waypoint& from, uint64_t draws,
                            RunCounters& scratch);
