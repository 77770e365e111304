#include "run/run_spins.h"

#include "report/format.h"
#include "report/output_stream.h"
#include "texts.h"

namespace {

// Hands over what the stream holds; false when it has failed.
bool delivered(OutputStream* stream) { return stream == nullptr || stream->flush(); }

}  // namespace

bool runSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
              const RunReport& report, Streams& streams) {
  if (report.beginLog != nullptr) report.beginLog(report.context, settings);
  if (!playSpins(engine, settings, random, counters, report)) return false;
  if (report.endLog != nullptr) report.endLog(report.context, settings, counters);
  if (settings.summary && report.writeSummary != nullptr) report.writeSummary(report.context, settings, counters);
  // "Finished" is said only once the results have been handed over; a failure that shows at this
  // last flush cuts the run short like one during the spins.
  if (!delivered(streams.log) || !delivered(streams.info)) return false;
  print(*streams.message, texts::closingMessage, {streams.colours.cyan, streams.colours.reset});
  return true;
}
