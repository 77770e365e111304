// The end-of-run summary and the chart of chain lengths, on the info stream.
#pragma once

#include "engine/engine.h"
#include "report/streams.h"

void writeSummary(Streams& streams, const RunSettings& settings, const RunCounters& counters);
