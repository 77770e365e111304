// The machine's rules, shared by the reference loop and the fast engine: the bookkeeping of a
// jackpot (the raised-odds states and the chain counters), and how a jackpot reaches the report.
#pragma once

#include <cstdint>

#include "engine/chain_rules.h"
#include "engine/engine.h"

// The counters wrap at their width, as on the 16-bit machine the program models.
// `add` is taken modulo 2^32: a negative one as its two's complement, a count of spins above 2^31
// as it comes.
inline int32_t wrapAdd(int32_t value, int64_t add) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(add));
}
inline int32_t wrapIncrement(int32_t value) { return wrapAdd(value, 1); }
inline int16_t wrapIncrement(int16_t value) { return static_cast<int16_t>(value + 1); }

// Takes finishChain(counters, length) (chain_rules.h) back, `before` being the counters as they
// stood before it.
inline void unfinishChain(RunCounters& counters, int16_t length, const CounterScalars& before) {
  int16_t& cell = counters.chainHistogram[histogramIndex(length)];
  cell = static_cast<int16_t>(cell - 1);
  counters.chainTotal = before.chainTotal;
  counters.maxChain = before.maxChain;
}

// The jackpot bookkeeping of one winning spin, after the spin and dry counts have been bumped;
// draws the variation lottery from `random` and returns the entry to report.
JackpotEntry scoreJackpot(const RunSettings& settings, RandomSource& random, RunCounters& counters);

// Hands one jackpot to the report: logJackpot, then logProgress, or to its batch. False when the
// report's output failed.
bool reportEntry(const RunSettings& settings, const RunReport& report, const JackpotEntry& entry);

// Hands the report its full batch (RunReport::takeBatch) and empties it. False when the report
// failed.
bool takeFullBatch(const RunSettings& settings, const RunReport& report);

namespace {

// reportEntry for a report with a batch, inline where the plays call it for every jackpot.
// Internal linkage, as in chain_rules.h: an instruction set's file has its own copy.
inline bool batchEntry(const RunSettings& settings, const RunReport& report, const JackpotEntry& entry) {
  JackpotBatch& batch = *report.batch;
  batch.entries[batch.count++] = entry;
  return batch.count < batch.capacity || takeFullBatch(settings, report);
}

}  // namespace

// reportEntry when the report wants this jackpot, and the dry spell starts again.
bool reportJackpot(const RunSettings& settings, RunCounters& counters, const RunReport& report,
                   const JackpotEntry& entry);

// The jackpot count after `count` that the report wants to see (RunReport::nextWanted). Not
// inline: the instruction sets' files call it, and an inline copy built for one of them could
// stand in for everyone's.
uint32_t nextReported(const RunSettings& settings, const RunReport& report, uint32_t count);
