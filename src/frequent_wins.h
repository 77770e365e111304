// Play where wins are frequent (a jackpot every few spins): jackpot after jackpot, the counters
// kept in registers and the bookkeeping of a jackpot done without branches, since the plain
// loop's branches on the variation lottery and the raised mode are mispredicted there often.
#pragma once

#include <cstdint>

#include "draw_scan.h"
#include "dravo.h"
#include "random_source.h"

// The classification of the draws for one threshold, and whether it is played here.
struct ModeOdds {
  int16_t threshold = 0;
  bool frequent = false;  // wins are frequent enough to be played here
  DrawOdds odds;
};

enum class FrequentOutcome {
  Stopped,       // a limit was met
  ReportFailed,  // a report's output failed
  ModeChanged,   // the threshold in force is neither of the two given, or not frequent
};

// Plays from `counters` while the threshold in force is that of `base` or `raised` and frequent.
// Every jackpot is reported as reportJackpot does.
FrequentOutcome playFrequentWins(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                                 const RunReport& report, const ModeOdds& base, const ModeOdds& raised);
