#include "run_spins_alone.h"

#include <memory>

#include "report/run_report.h"
#include "run/run_spins.h"

bool runSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
              const RunReport& report, Streams& streams) {
  // Only its streams are used: the jackpots go to `report`, and a plan of one thread shares nothing.
  auto reporting = std::make_unique<RunReporting>();
  reporting->streams = &streams;
  return runSpins(engine, settings, random, counters, report, *reporting, SharingPlan{});
}
