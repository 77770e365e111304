#include "run/run_spins.h"

#include "report/format.h"
#include "report/output_stream.h"
#include "texts.h"

namespace {

// Hands over what the stream holds; false when it has failed.
bool delivered(OutputStream* stream) { return stream == nullptr || stream->flush(); }

}  // namespace

bool runSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
              const RunReport& report, RunReporting& reporting, const SharingPlan& plan) {
  Streams& streams = *reporting.streams;
  if (report.beginLog != nullptr) report.beginLog(report.context, settings);
  bool played = worthSharing(settings, plan)
                    ? playSpinsShared(engine, settings, random, counters, report, reporting, plan)
                    : playSpins(engine, settings, random, counters, report);
  if (!played) return false;
  if (report.endLog != nullptr) report.endLog(report.context, settings, counters);
  // The log is handed over whole before the summary is written, and "finished" is said only once
  // the summary has been handed over too: a failure that shows at either flush cuts the run short
  // like one during the spins, and nothing after it is written.
  if (!delivered(streams.log)) return false;
  if (settings.summary && report.writeSummary != nullptr) report.writeSummary(report.context, settings, counters);
  if (!delivered(streams.info)) return false;
  print(*streams.message, texts::closingMessage, {streams.colours.cyan, streams.colours.reset});
  return true;
}
