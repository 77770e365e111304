// The fast engines played against the reference loop on the same settings: every reported
// jackpot, the final counters (histogram included), the generator's state and the result are
// compared, for every instruction set this machine has.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "test_support.h"

// The fast engines that this build and this processor can run.
std::vector<SpinEngine> fastEngines();

// How a comparison plays its run.
struct Comparison {
  const RunCounters* start = nullptr;  // the counters the run starts from; null: a fresh run
  bool keepEntries = true;             // false: the entries are only checksummed (long runs)
  int64_t failAfter = -1;              // logJackpot fails on this call, counted from 1
  bool thousands = false;              // the report wants only multiples of 1000, as the brief log
  uint32_t batch = 0;                  // above 0: the jackpots come in batches of this many, and
                                       // failAfter counts the batches
  const BaseBlocks* blocks = nullptr;  // the base mode's blocks for the fast engines to read
};

// Plays the settings from generator state `state` with the reference loop and every fast engine,
// and expects the same of each.
void expectSameAsReference(const RunSettings& settings, uint32_t state, const Comparison& comparison = {});

// The entries that the reference loop reports from generator state `state`, one call each, or
// in batches of `comparison.batch`.
std::vector<JackpotEntry> referenceEntries(const RunSettings& settings, uint32_t state, const Comparison& comparison);
bool sameEntry(const JackpotEntry& a, const JackpotEntry& b);
