/*
 * Binds the jackpot log and the summary to the callbacks the engine calls. The lambdas capture
 * nothing; those that need state cast it back from the context pointer.
 */
#include "report/run_report.h"

#include "report/summary.h"

namespace {

// Valid only because makeRunReport stores a RunReporting pointer as the context.
JackpotLog& logOf(void* context) { return static_cast<RunReporting*>(context)->log; }

}  // namespace

RunReport makeRunReport(RunReporting& reporting, const RunSettings& settings) {
  // The log gets its own copy of the pointer, so reporting.streams must be set before this call; a
  // later change would reach the summary but not the log.
  reporting.log.streams = reporting.streams;
  RunReport report;
  report.context = &reporting;
  report.beginLog = [](void* context, const RunSettings& settings) { beginLog(logOf(context), settings); };
  report.logJackpot = [](void* context, const RunSettings& settings, const JackpotEntry& entry) {
    return writeEntry(logOf(context), settings, entry);
  };
  // Decided once here, so logToFile must already be final.
  if (settings.logToFile)
    report.logProgress = [](void* context, const RunSettings& settings, const JackpotEntry& entry) {
      return logProgress(logOf(context), settings, entry);
    };
  report.endLog = [](void* context, const RunSettings& settings, const RunCounters& counters) {
    endLog(logOf(context), settings, counters);
  };
  report.writeSummary = [](void* context, const RunSettings& settings, const RunCounters& counters) {
    writeSummary(*static_cast<RunReporting*>(context)->streams, settings, counters);
  };
  // Only a schedule that leaves jackpots out is worth a call at every reported one.
  if (nextLogged(settings, 0) != 1)
    report.nextWanted = [](void*, const RunSettings& settings, uint32_t jackpotCount) {
      return nextLogged(settings, jackpotCount);
    };
  return report;
}
