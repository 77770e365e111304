// The running log of jackpots on the log stream, in the list, table or brief layout, and the
// progress line on the message stream while the log goes to a file.
#pragma once

#include "engine/engine.h"
#include "report/streams.h"
#include "report/line_format.h"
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

// An entry's figures with the texts between them joined, and the entry's colour in them where it
// comes, so that each text is one store: head, figure 0, texts[0], figure 1, texts[1], ...
struct ShortLine {
  static constexpr int kMaxFigures = 4;
  ShortText head;
  ShortText texts[kMaxFigures];
  uint8_t widths[kMaxFigures] = {};  // the field width of each figure
};

// The log's formats joined that way for this run's colours, a line for each JackpotKind where the
// colour comes in: made at the first entry, from the formats and the colours as they are then.
// Not usable when a format does not have the shape its writer expects or a joined text is too
// long; entries then go through the LineFormats.
struct ShortLog {
  bool made = false;
  bool usable = false;
  ShortLine list[4][3];    // count?, dry spell, (spins, average)?; by showCount + 2 * showRunning
  ShortLine tableCell[3];  // dry spell
  ShortLine tableRow;      // jackpots, spins, average
  ShortLine briefLine;     // jackpots, spins, average
};

// How entries are written: with the ShortLog where it is usable, else with the LineFormats; or,
// as the reference for tests, with the general formatter, print().
enum class LogWriter : uint8_t { Short, Formats, General };

struct JackpotLog {
  Streams* streams = nullptr;
  LogWriter writer = LogWriter::Short;
  int16_t tableColumn = 10;  // cells still free in the current table row
  JackpotLogFormats formats;
  ShortLog shortLog;
};

// The table heading, in the table layout only.
void beginLog(JackpotLog& log, const RunSettings& settings);
// One entry in the run's layout; false once the log stream has failed.
bool logJackpot(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry);
// The progress line every 1000 jackpots while the log goes to a file; false once the log stream
// has failed.
bool logProgress(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry);
// Closes a partly filled table row with the final counts.
void endLog(JackpotLog& log, const RunSettings& settings, const RunCounters& counters);

// The log's schedule (RunReport::nextWanted): the first jackpot count after `jackpotCount`, in
// the counter's wrapping order, whose entry the log writes or whose progress line it shows. The
// brief layout wants only every 1000th jackpot; the others want them all.
uint32_t nextLogged(const RunSettings& settings, uint32_t jackpotCount);

// The colour of an entry of this kind.
std::string_view kindColour(const ColourTable& colours, JackpotKind kind);

// Spins per jackpot so far, as the log prints it.
inline double averageDrySpell(int32_t spinCount, int32_t jackpotCount) {
  return static_cast<double>(spinCount) / static_cast<double>(jackpotCount);
}
