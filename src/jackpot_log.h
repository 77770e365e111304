// The running log of jackpots on the log stream, in the list, table or brief layout, and the
// progress line on the message stream while the log goes to a file.
#pragma once

#include "dravo.h"
#include "line_format.h"
#include "texts.h"

// The log's formats, split once for writing many lines.
struct JackpotLogFormats {
  LineFormat tableCell{texts::tableCell};
  LineFormat tableRowEnd{texts::tableRowEnd};
  LineFormat briefLine{texts::briefLine};
  LineFormat listCount{texts::listCount};
  LineFormat listCell{texts::listCell};
  LineFormat listRunning{texts::listRunning};
  LineFormat listEnd{texts::listEnd};
};

struct JackpotLog {
  Streams* streams = nullptr;
  int16_t tableColumn = 10;  // cells still free in the current table row
  JackpotLogFormats formats;
};

// The table heading, in the table layout only.
void beginLog(JackpotLog& log, const RunSettings& settings);
// One entry in the run's layout; false once the log stream has failed.
bool logJackpot(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry);
// The progress line every 1000 jackpots; false once the log stream has failed.
bool logProgress(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry);
// Closes a partly filled table row with the final counts.
void endLog(JackpotLog& log, const RunSettings& settings, const RunCounters& counters);

// For tests: writes every entry with the general formatter, print(), as the reference that the
// log's own line writing is compared with.
void useGeneralFormatterForLog(bool on);

// The colour of an entry of this kind.
std::string_view kindColour(const ColourTable& colours, JackpotKind kind);

// Spins per jackpot so far, as the log prints it.
inline double averageDrySpell(int32_t spinCount, int32_t jackpotCount) {
  return static_cast<double>(spinCount) / static_cast<double>(jackpotCount);
}
