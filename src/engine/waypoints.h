// One run cut into stretches that can be played at the same time. A waypoint is a jackpot that
// the run passes whatever happened before a given draw: from that draw on, the plays from every
// state the machine can be in (waiting for a spin's draw or for a lottery's, with 0, 1 or 2
// jackpots of raised odds left) meet within a few jackpots, and the jackpot after they have met
// is one of the run's own. Between two waypoints the play is fixed, except for the counts it
// starts from, so it can be played before those are known.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/chain_rules.h"
#include "engine/engine.h"

// The run right after a jackpot (or at its start): where the generator stands, counted in draws
// from the run's start, and the raised odds in force. The dry count is 0 there.
struct Waypoint {
  uint64_t position = 0;   // draws made since the run's start; the cycle of 2^32 draws is unrolled
  uint32_t state = 0;      // the generator's state there
  int16_t raisedLeft = 0;  // 0, 1 or 2
};

// The run's start from a seeded generator.
inline Waypoint startOf(const RandomSource& random) { return Waypoint{0, random.state, 0}; }

// The counters a play from `at` starts with: its raised odds, every count from 0.
inline CounterScalars scalarsAt(const RunSettings& settings, const Waypoint& at) {
  return CounterScalars{0, 0, 0, 0, 0, 0, 0, 0, at.raisedLeft, thresholdOf(at.raisedLeft, settings.multiplier)};
}

// The first waypoint after draw position `anchor` of the run that starts at `start`, if the
// plays meet and reach it before `anchor + maxDraws`. The raised odds must be winnable
// (multiplier 1 or more), or the plays from the raised states never meet the others.
std::optional<Waypoint> findWaypoint(const RunSettings& settings, const Waypoint& start, uint64_t anchor,
                                     uint64_t maxDraws);

// What the run does from one waypoint to the next, whatever counts it starts from.
struct Stretch {
  uint32_t spins = 0;     // spins made, the last jackpot's included
  uint32_t jackpots = 0;  // jackpots won, the last one included
  // The chain length at the end: the one at the start plus `chain` while the chain running at the
  // start has not finished (carried), else `chain` alone.
  bool carried = false;
  int16_t chain = 0;
  // What it adds to the run's totals. The chains begun in it and finished in it are counted
  // here; the chain running at the start, when it finishes in it, ends `carriedLength` jackpots
  // after the start.
  int32_t variations = 0;
  int32_t chainsBegun = 0;
  int32_t chainTotal = 0;
  int16_t maxChain = 0;
  bool carriedFinished = false;
  int16_t carriedLength = 0;
  std::vector<std::pair<uint16_t, int16_t>> histogram;  // cell and count, the cells in use only
};

// A place to play a stretch again from: right after one of its jackpots, whose count in the
// stretch is a multiple of the interval asked for.
struct Checkpoint {
  uint32_t jackpots = 0;  // jackpots won in the stretch
  uint32_t spins = 0;     // spins made in the stretch
  uint32_t state = 0;
  int16_t chain = 0;      // the chain length as in Stretch
  int8_t raisedLeft = 0;  // 0, 1 or 2
  bool carried = false;
};

// Plays the run from waypoint `from` to the later waypoint `to` with `engine`, reporting nothing.
// With `every` above 0, `checkpoints` gets one after every `every` jackpots (the first after
// jackpot `every`). `scratch` holds the counters on the way; its histogram must be all zero, and
// is left so.
Stretch playStretch(SpinEngine engine, const RunSettings& settings, const Waypoint& from, const Waypoint& to,
                    RunCounters& scratch, uint32_t every = 0, std::vector<Checkpoint>* checkpoints = nullptr);

// The shares of the dry spells played in each mode as the run goes on, from the chain law: 4 of
// every 9 jackpots end a dry spell of the base mode, 5 one of the raised mode.
inline constexpr double kBaseDryShare = 4.0 / 9.0;
inline constexpr double kRaisedDryShare = 5.0 / 9.0;

// Spins per jackpot as the run goes on: denominator * (kBaseDryShare + kRaisedDryShare /
// min(multiplier, denominator)), the mean dry spell of each mode weighted by its share. Infinite
// when the raised odds never win (multiplier 0 or below).
double spinsPerJackpot(int denominator, int multiplier);

// About how many spins and draws a jackpot takes with these settings as the run goes on: the
// raised odds are in force for 5 of every 9 jackpots. Infinite when the raised odds never win.
struct RunRates {
  double spinsPerJackpot = 0;
  double drawsPerJackpot = 0;
};
RunRates ratesOf(const RunSettings& settings);
