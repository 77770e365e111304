/*
 * Scores jackpots on the machine's generator and carries their entries to the report, singly or
 * through its batch. reportJackpot applies the report's schedule and reportEntry delivers. A
 * report with a batch gets every jackpot, its schedule unasked.
 */
#include "engine/machine.h"

#include "engine/reference_play.h"

uint32_t nextReported(const RunSettings& settings, const RunReport& report, uint32_t count) {
  return report.nextWanted != nullptr && report.batch == nullptr ? report.nextWanted(report.context, settings, count)
                                                                 : count + 1;
}

bool takeFullBatch(const RunSettings& settings, const RunReport& report) {
  bool ok = report.takeBatch(report.context, settings, *report.batch);
  // Emptied even when the report failed, so the next entry goes to index 0.
  report.batch->count = 0;
  return ok;
}

bool reportEntry(const RunSettings& settings, const RunReport& report, const JackpotEntry& entry) {
  if (report.batch != nullptr) return batchEntry(settings, report, entry);
  bool ok = report.logJackpot == nullptr || report.logJackpot(report.context, settings, entry);
  if (ok && report.logProgress != nullptr) ok = report.logProgress(report.context, settings, entry);
  return ok;
}

bool reportJackpot(const RunSettings& settings, RunCounters& counters, const RunReport& report,
                   const JackpotEntry& entry) {
  bool ok = true;
  // The schedule's next count after the previous jackpot is this one exactly when it is wanted.
  uint32_t count = static_cast<uint32_t>(entry.jackpotCount);
  // At jackpot 50 the schedule is asked what follows 49: the answer 50 reports it, 100 passes it
  // over.
  if (report.nextWanted == nullptr || report.batch != nullptr || nextReported(settings, report, count - 1u) == count)
    ok = reportEntry(settings, report, entry);
  // Restarts for an unwanted jackpot too; the entry already holds the old dry count.
  counters.dryCount = 0;
  return ok;
}

JackpotEntry scoreJackpot(const RunSettings& settings, RandomSource& random, RunCounters& counters) {
  return scoreJackpotWith(settings, random, counters);
}
