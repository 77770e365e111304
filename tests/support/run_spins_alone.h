// A whole run (run/run_spins.h) on this thread alone, with a report the test makes itself rather
// than the program's.
#pragma once

#include "engine/engine.h"
#include "report/streams.h"

// As the program's runSpins, never shared among threads, with `report` writing to `streams`.
bool runSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
              const RunReport& report, Streams& streams);
