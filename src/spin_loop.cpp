/*
 * Plays a run spin by spin and keeps its books in the counters that every function here shares.
 * The plain loop bumps the dry and spin counts, draws once, and on a win lets scoreJackpot draw
 * again and update the odds and chain figures before the entry goes to the report callbacks. A
 * callback's false travels back up as the return value and ends the run. The order of draws and
 * counter updates matters, since a faster path has to reproduce it exactly.
 */
#include "spin_loop.h"

#include "fast_spins.h"
#include "format.h"
#include "output_stream.h"
#include "texts.h"

namespace {

// The counters wrap at their width, as on the 16-bit machine the program models.
int32_t wrapIncrement(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u); }
// The detour through unsigned keeps overflow defined: 2147483647 plus 1 gives -2147483648.
int32_t wrapAdd(int32_t value, int32_t add) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(add));
}
int16_t wrapIncrement(int16_t value) { return static_cast<int16_t>(value + 1); }

// Hands over what the stream holds; false when it has failed.
bool delivered(OutputStream* stream) { return stream == nullptr || stream->flush(); }

}  // namespace

// A missing callback counts as success, and progress is not reported once the jackpot's own log
// has failed.
bool reportEntry(const RunSettings& settings, const RunReport& report, const JackpotEntry& entry) {
  bool ok = report.logJackpot == nullptr || report.logJackpot(report.context, settings, entry);
  if (ok && settings.logToFile && entry.jackpotCount % 1000 == 0 && report.logProgress != nullptr)
    ok = report.logProgress(report.context, settings, entry);
  return ok;
}

bool reportJackpot(const RunSettings& settings, RunCounters& counters, const RunReport& report,
                   const JackpotEntry& entry) {
  bool ok = reportEntry(settings, report, entry);
  // The dry count is cleared only after the report has run, and also when it failed.
  counters.dryCount = 0;
  return ok;
}

uint32_t nextThousand(uint32_t count) {
  for (;;) {
    // Worked in 64 bits so that stepping past INT32_MAX can be seen. 1234 has rest 234 and gives
    // 2000; -1500 has rest -500 and gives -1000; 2000 itself moves on to 3000.
    int64_t value = static_cast<int32_t>(count);
    int64_t rest = value % 1000;  // with the sign of value, as the log's test takes it
    int64_t next = value + (rest > 0 ? 1000 - rest : rest < 0 ? -rest : 1000);
    if (next <= INT32_MAX) return static_cast<uint32_t>(static_cast<int32_t>(next));
    count = 0x80000000u;  // past the wrap: INT32_MIN is no multiple, so the next one is above it
  }
}

uint32_t nextReported(const RunReport& report, uint32_t count) {
  return report.onlyThousands ? nextThousand(count) : count + 1;
}

JackpotEntry scoreJackpot(const RunSettings& settings, RandomSource& random, RunCounters& counters) {
  counters.jackpotCount = wrapIncrement(counters.jackpotCount);
  JackpotKind kind;
  // This second draw is made for every jackpot, in either mode, so the generator advances the same
  // way whatever the outcome.
  if (random.drawBelow(30000) % 3 == 0) {
    counters.variationCount = wrapIncrement(counters.variationCount);
    // Must be tested before raisedLeft is set below: a variation during raised odds prolongs the
    // running series instead of starting one.
    if (counters.raisedLeft == 0) counters.seriesCount = wrapIncrement(counters.seriesCount);
    counters.raisedLeft = 2;
    counters.threshold = settings.multiplier;
    counters.chainLength = wrapIncrement(counters.chainLength);
    kind = JackpotKind::Variation;
  } else if (counters.raisedLeft > 0) {
    --counters.raisedLeft;
    counters.chainLength = wrapIncrement(counters.chainLength);
    kind = JackpotKind::NormalInVariation;
    // A variation followed by two normal jackpots takes raisedLeft through 2, 1, 0 and closes a
    // chain of length 3. A second variation on the way sets it back to 2.
    if (counters.raisedLeft == 0) {  // the chain is finished
      counters.threshold = 1;
      counters.chainTotal = wrapAdd(counters.chainTotal, counters.chainLength);
      int16_t& cell = counters.chainHistogram[histogramIndex(counters.chainLength)];
      cell = wrapIncrement(cell);
      if (counters.chainLength > counters.maxChain) counters.maxChain = counters.chainLength;
      counters.chainLength = 0;
    }
  } else {
    counters.threshold = 1;
    kind = JackpotKind::Normal;
  }
  return JackpotEntry{kind, counters.dryCount, counters.jackpotCount, counters.spinCount};
}

bool playSpinsPlain(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                    const RunReport& report) {
  for (;;) {
    counters.dryCount = wrapIncrement(counters.dryCount);
    counters.spinCount = wrapIncrement(counters.spinCount);
    // With threshold 1 only remainder 0 wins; raised odds let the remainders below the multiplier
    // win.
    int draw = random.drawBelow(settings.drawLimit) % settings.denominator;
    if (draw < counters.threshold) {
      JackpotEntry entry = scoreJackpot(settings, random, counters);
      if (!reportJackpot(settings, counters, report, entry)) return false;
    }
    // Limits are compared for equality after the spin, so at least one spin is played, and a limit
    // already passed is met only after the counter wraps.
    if (counters.spinCount == settings.spinLimit) return true;
    if (counters.jackpotCount == settings.jackpotLimit) return true;
  }
}

bool runSpins(const RunSettings& settings, RandomSource& random, RunCounters& counters,
              const RunReport& report, Streams& streams) {
  if (report.beginLog != nullptr) report.beginLog(report.context, settings);
  if (!playSpinsFast(settings, random, counters, report)) return false;
  if (report.endLog != nullptr) report.endLog(report.context, settings, counters);
  if (settings.summary && report.writeSummary != nullptr) report.writeSummary(report.context, settings, counters);
  // "Finished" is said only once the results have been handed over; a failure that shows at this
  // last flush cuts the run short like one during the spins.
  if (!delivered(streams.log) || !delivered(streams.info)) return false;
  // The message stream must exist, whereas the log and info streams may be null.
  print(*streams.message, texts::closingMessage, {streams.colours.cyan, streams.colours.reset});
  return true;
}
