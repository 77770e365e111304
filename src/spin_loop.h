// The machine model: plays spins until a limit is met, keeps the raised-odds mode and the chain
// statistics, and reports every jackpot.
#pragma once

#include "dravo.h"
#include "random_source.h"

// One whole run: beginLog, the spins, endLog, writeSummary when the summary is on, and the
// closing message on the message stream. Returns false when a report's output failed and the
// run was cut short; endLog, the summary and the closing message are then left out. The log and
// info streams are flushed before the closing message, and a failure there also returns false,
// without the closing message.
bool runSpins(const RunSettings& settings, RandomSource& random, RunCounters& counters,
              const RunReport& report, Streams& streams);

// The plain loop, spin by spin: the reference that every faster path must match. Plays from the
// given counters until a limit is met or a report fails; returns false on a report failure.
bool playSpinsPlain(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                    const RunReport& report);

// The jackpot bookkeeping of one winning spin, after the spin and dry counts have been bumped;
// draws the variation lottery from `random` and returns the entry to report.
JackpotEntry scoreJackpot(const RunSettings& settings, RandomSource& random, RunCounters& counters);

// Hands one jackpot to the report: logJackpot, then logProgress every 1000 jackpots while the
// log goes to a file. False when the report's output failed.
bool reportEntry(const RunSettings& settings, const RunReport& report, const JackpotEntry& entry);

// reportEntry, and the dry spell starts again.
bool reportJackpot(const RunSettings& settings, RunCounters& counters, const RunReport& report,
                   const JackpotEntry& entry);

// The jackpot count after `count`, in the counter's wrapping order, whose signed value is a
// multiple of 1000: the next one that a report of the thousands wants to see.
uint32_t nextThousand(uint32_t count);

// The jackpot count after `count` that the report wants to see: the next one, or the next
// thousand when it wants only those.
uint32_t nextReported(const RunReport& report, uint32_t count);
