/*
 * Plays one spin per pass: both counts go up before the draw, and a win is scored and reported
 * before either limit is tested.
 */
#include "engine/reference_loop.h"

#include "engine/machine.h"

bool playSpinsReference(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                        const RunReport& report) {
  for (;;) {
    counters.dryCount = wrapIncrement(counters.dryCount);
    counters.spinCount = wrapIncrement(counters.spinCount);
    int draw = random.drawBelow(settings.drawLimit) % settings.denominator;
    if (draw < counters.threshold) {
      JackpotEntry entry = scoreJackpot(settings, random, counters);
      if (!reportJackpot(settings, counters, report, entry)) return false;
    }
    if (counters.spinCount == settings.spinLimit) return true;
    // Tested on losing spins too, so a limit equal to the starting count ends the play after one.
    if (counters.jackpotCount == settings.jackpotLimit) return true;
  }
}
