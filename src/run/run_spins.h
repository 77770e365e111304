// One whole run around the engine: the log's beginning, the spins, the log's end, the summary
// and the closing message.
#pragma once

#include "engine/engine.h"
#include "report/run_report.h"
#include "report/streams.h"
#include "run/shared_run.h"

// beginLog, the spins played with `engine`, endLog, writeSummary when the summary is on, and the
// closing message on the message stream, reporting.streams'. Returns false when a report's output
// failed and the run was cut short; endLog, the summary and the closing message are then left out.
// The log stream is flushed after endLog, before the summary, and the info stream before the
// closing message; a failure at either flush also returns false, and nothing after it is written.
// The spins are shared among threads by `plan` where the run is worth it; `report` is made by
// makeRunReport from `reporting`.
bool runSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
              const RunReport& report, RunReporting& reporting, const SharingPlan& plan);
