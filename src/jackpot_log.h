// The running log of jackpots on the log stream, in the list, table or brief layout, and the
// progress line on the message stream while the log goes to a file.
#pragma once

#include "dravo.h"

struct JackpotLog {
  Streams* streams = nullptr;
  int16_t tableColumn = 10;  // cells still free in the current table row
};

// The table heading, in the table layout only.
void beginLog(JackpotLog& log, const RunSettings& settings);
// One entry in the run's layout; false once the log stream has failed.
bool logJackpot(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry);
// The progress line every 1000 jackpots; false once the log stream has failed.
bool logProgress(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry);
// Closes a partly filled table row with the final counts.
void endLog(JackpotLog& log, const RunSettings& settings, const RunCounters& counters);

// The colour of an entry of this kind.
std::string_view kindColour(const ColourTable& colours, JackpotKind kind);

// Spins per jackpot so far, as the log prints it.
inline double averageDrySpell(int32_t spinCount, int32_t jackpotCount) {
  return static_cast<double>(spinCount) / static_cast<double>(jackpotCount);
}
