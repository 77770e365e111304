#include "engine/machine.h"

#include "engine/ideal_source.h"

uint32_t nextReported(const RunSettings& settings, const RunReport& report, uint32_t count) {
  return report.nextWanted != nullptr ? report.nextWanted(report.context, settings, count) : count + 1;
}

bool reportEntry(const RunSettings& settings, const RunReport& report, const JackpotEntry& entry) {
  bool ok = report.logJackpot == nullptr || report.logJackpot(report.context, settings, entry);
  if (ok && report.logProgress != nullptr) ok = report.logProgress(report.context, settings, entry);
  return ok;
}

bool reportJackpot(const RunSettings& settings, RunCounters& counters, const RunReport& report,
                   const JackpotEntry& entry) {
  bool ok = true;
  // The schedule's next count after the previous jackpot is this one exactly when it is wanted.
  uint32_t count = static_cast<uint32_t>(entry.jackpotCount);
  if (report.nextWanted == nullptr || nextReported(settings, report, count - 1u) == count)
    ok = reportEntry(settings, report, entry);
  counters.dryCount = 0;
  return ok;
}

namespace {

// The rules are written once, for either source of draws.
template <typename Source>
JackpotEntry scoreWith(const RunSettings& settings, Source& random, RunCounters& counters) {
  counters.jackpotCount = wrapIncrement(counters.jackpotCount);
  JackpotKind kind;
  if (isVariation(random.drawBelow(kLotteryBound))) {
    counters.variationCount = wrapIncrement(counters.variationCount);
    if (counters.raisedLeft == 0) counters.seriesCount = wrapIncrement(counters.seriesCount);
    counters.raisedLeft = 2;
    counters.threshold = settings.multiplier;
    counters.chainLength = wrapIncrement(counters.chainLength);
    kind = JackpotKind::Variation;
  } else if (counters.raisedLeft > 0) {
    --counters.raisedLeft;
    counters.chainLength = wrapIncrement(counters.chainLength);
    kind = JackpotKind::NormalInVariation;
    if (counters.raisedLeft == 0) {  // the chain is finished
      counters.threshold = 1;
      finishChain(counters, counters.chainLength);
      counters.chainLength = 0;
    }
  } else {
    counters.threshold = 1;
    kind = JackpotKind::Normal;
  }
  return JackpotEntry{kind, counters.dryCount, counters.jackpotCount, counters.spinCount};
}

}  // namespace

JackpotEntry scoreJackpot(const RunSettings& settings, RandomSource& random, RunCounters& counters) {
  return scoreWith(settings, random, counters);
}

JackpotEntry scoreJackpot(const RunSettings& settings, IdealSource& random, RunCounters& counters) {
  return scoreWith(settings, random, counters);
}
