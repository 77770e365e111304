// The reference loop on the ideal source's draws (engine.h), in a file of its own: only a program
// that plays it links it.
#include "engine/ideal_source.h"
#include "engine/reference_play.h"

bool playSpins(const RunSettings& settings, IdealSource& random, RunCounters& counters, const RunReport& report) {
  return playSpinsWith(settings, random, counters, report, scoreJackpotWith<IdealSource>);
}
