// The counts of a run cut at waypoints, carried from stretch to stretch: where each stretch
// stands in the run, whether the run stops in it, where a play inside it resumes, and the totals
// the stretches add up to. A stretch's own counts (Stretch) start from nothing; these put them
// in the run.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/waypoints.h"

// The run's counts as it reaches a stretch: all that the stretch's own counts are relative to.
struct StretchCounts {
  int32_t spinCount = 0;
  int32_t jackpotCount = 0;
  int16_t chainLength = 0;
};

// The chain's length at a point of a stretch, `inStretch` jackpots into it: the run's chain goes
// on from the `before` jackpots it had at the stretch's start while the stretch carries it, and
// a chain begun in the stretch counts from nothing. The one rule for joining a chain across a
// stretch's start, in the engine's 16-bit counters and the study's 64-bit counts.
template <typename Count>
Count chainAcross(bool carried, Count before, Count inStretch) {
  return static_cast<Count>((carried ? before : 0) + inStretch);
}

// The run's counts after `stretch`, reached with `counts`.
StretchCounts countsAfter(const StretchCounts& counts, const Stretch& stretch);

// Whether the stop test is met within `stretch`, reached with `counts`: a limit reached by one of
// its spins or jackpots, in the counters' wrapping order.
bool stopsWithin(const RunSettings& settings, const StretchCounts& counts, const Stretch& stretch);

// Adds what `stretch`, reached with `counts`, adds to a run's totals (variations, chains begun,
// the chain total, the longest chain and the histogram) to those of `totals`, the chain that ran
// into it included once it finishes there. The other counters are left alone.
void addStretch(RunCounters& totals, const StretchCounts& counts, const Stretch& stretch);

// Adds the totals of `earlier`, the stretches before the last, to `end`, the run's end as its
// last stretch left it with its totals counted from nothing.
void addTotals(RunCounters& end, const RunCounters& earlier);

// The start of the stretch that begins at `from`, as a place to play it again from.
Checkpoint stretchStart(const Waypoint& from);

// The place to play a stretch again from to reach its jackpot `jackpot` (from 1): the last of
// its `start` and its checkpoints (one after every `every` jackpots) before that jackpot.
const Checkpoint& checkpointBefore(const Checkpoint& start, const std::vector<Checkpoint>& checkpoints,
                                   uint32_t every, uint32_t jackpot);

// The counters of a play that resumes at `at` in a stretch reached with `counts`: the run's
// spins, jackpots and chain there, its raised odds, the dry spell from its start, and the totals
// from nothing.
CounterScalars scalarsWithin(const RunSettings& settings, const StretchCounts& counts, const Checkpoint& at);
