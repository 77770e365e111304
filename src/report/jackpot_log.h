// The running log of jackpots on the log stream, in the list, table or brief layout, and the
// progress line on the message stream while the log goes to a file.
#pragma once

#include "engine/engine.h"
#include "report/streams.h"
#include "report/log_line.h"
#include "texts.h"

// An entry's figures with the texts between them joined, and the entry's colour in them where it
// comes, so that each text is one store: head, figure 0, texts[0], figure 1, texts[1], ...
struct FastLine {
  static constexpr int kMaxFigures = 4;
  FastText head;
  FastText texts[kMaxFigures];
  uint8_t widths[kMaxFigures] = {};  // the field width of each figure
};

// The log's formats joined that way for this run's colours, a line for each JackpotKind where the
// colour comes in: made at the first entry, from the formats (split at compile time) and the
// colours as they are then. Not usable when a joined text is too long for a FastText; entries
// then go through the general formatter.
struct FastLog {
  bool made = false;
  bool usable = false;
  FastLine list[4][3];    // count?, dry spell, (spins, average)?; by showCount + 2 * showRunning
  FastLine tableCell[3];  // dry spell
  FastLine tableRow;      // jackpots, spins, average
  FastLine briefLine;     // jackpots, spins, average
};

// How entries are written: with the fast writer (FastLog) where it is usable; or, as the
// reference for tests, with the general formatter, print().
enum class LogWriter : uint8_t { Fast, General };

struct JackpotLog {
  Streams* streams = nullptr;
  LogWriter writer = LogWriter::Fast;
  int16_t tableColumn = 10;  // cells still free in the current table row
  FastLog fastLog;
};

// The brief layout: asked for, and not overridden by the table's.
inline bool briefLayout(const RunSettings& settings) { return settings.brief && !settings.table; }

// The table heading, in the table layout only.
void beginLog(JackpotLog& log, const RunSettings& settings);
// Writes one entry in the run's layout (the brief layout's lines at every 1000th jackpot alone);
// false once the log stream has failed.
bool writeEntry(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry);
// Makes the log go on as it stands after `jackpotCount` jackpots: the current table row has the
// cells of the jackpots since the last multiple of 10.
void resumeLogAt(JackpotLog& log, int32_t jackpotCount);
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
