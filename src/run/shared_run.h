// One run played on many threads with exactly the bytes of one thread. The run is cut at
// waypoints (engine/waypoints.h); the stretches between them are first played on every thread
// for their counts alone, which tells where each one starts; then each is played again from its
// true counts, its log written into memory, and the main thread hands the chunks over in order.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "platform/processors.h"
#include "report/run_report.h"

// How a run is shared.
struct SharingPlan {
  // Processors to use: that many threads play, one fewer where every jackpot has its line and the
  // main thread is busy writing; 1: the run stays on this thread.
  unsigned threads = 1;
  uint64_t minimumDraws = uint64_t{1} << 25;  // runs expected to be shorter stay on one thread
  uint64_t stretchDraws = 0;  // draws between waypoint searches; 0: chosen by the run's length
  // The shortages a shared run meets before its threads start, made up for tests: the memory it
  // reserves cannot be had, or the thread of this number (from 0; -1: none) cannot start. The
  // run then plays on this thread alone, as it does when the system is short.
  bool reservationFails = false;
  int threadThatFails = -1;
};

// A run is shared by at most this many threads: each holds about 0.65 MiB with the records of
// its share of the stretches in flight, so that more could bring the memory past 16 MiB.
inline constexpr unsigned kMostThreads = 16;

// Whether the run is played shared: the plan has threads, the raised odds can win (else the
// plays never meet), the jackpot limit is not 0, and the run is expected to be long enough.
bool worthSharing(const RunSettings& settings, const SharingPlan& plan);

// playSpins from a run's start with `report`, made by makeRunReport from `reporting`, shared by
// plan.threads threads: the same bytes on the log and message streams, the same counters and
// generator at the end, and false after the same line when the log's output fails. Afterwards
// the log stands as the one thread's would, for endLog. The threads' buffers are reserved
// before any thread starts; when they cannot be had, or a thread cannot start, the run is
// played on this thread alone, with the same bytes.
bool playSpinsShared(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
                     const RunReport& report, RunReporting& reporting, const SharingPlan& plan);
