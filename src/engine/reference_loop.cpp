#include "engine/reference_loop.h"

#include "engine/ideal_source.h"
#include "engine/machine.h"

namespace {

// The loop, written once for either source of draws. A source that can run out of draws
// (IdealSource) ends the play before a spin once it has.
template <typename Source>
bool playSpinsWith(const RunSettings& settings, Source& random, RunCounters& counters, const RunReport& report) {
  for (;;) {
    if constexpr (requires { random.spent(); }) {
      if (random.spent()) return true;
    }
    counters.dryCount = wrapIncrement(counters.dryCount);
    counters.spinCount = wrapIncrement(counters.spinCount);
    int draw = random.drawBelow(settings.drawLimit) % settings.denominator;
    if (draw < counters.threshold) {
      JackpotEntry entry = scoreJackpot(settings, random, counters);
      if (!reportJackpot(settings, counters, report, entry)) return false;
    }
    if (counters.spinCount == settings.spinLimit) return true;
    if (counters.jackpotCount == settings.jackpotLimit) return true;
  }
}

}  // namespace

bool playSpinsReference(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                        const RunReport& report) {
  return playSpinsWith(settings, random, counters, report);
}

bool playSpinsReference(const RunSettings& settings, IdealSource& random, RunCounters& counters,
                        const RunReport& report) {
  return playSpinsWith(settings, random, counters, report);
}
