/*
 * Plays the reference loop on the machine's generator, scoring each jackpot with scoreJackpot.
 */
#include "engine/reference_loop.h"

#include "engine/reference_play.h"

bool playSpinsReference(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                        const RunReport& report) {
  return playSpinsWith(settings, random, counters, report, scoreJackpot);
}
