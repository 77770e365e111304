// The report operations of a run, as the engine calls them: the jackpot log's four and its
// schedule, and the summary.
#pragma once

#include "engine/engine.h"
#include "report/jackpot_log.h"
#include "report/streams.h"

// What the operations act on; it must outlive the run.
struct RunReporting {
  Streams* streams = nullptr;
  JackpotLog log;
};

// The operations on `reporting`, for a run with these settings (progress lines only while the
// log goes to a file).
RunReport makeRunReport(RunReporting& reporting, const RunSettings& settings);
