/*
 * Writes the jackpot log in a table, brief or list layout, each entry going through one of three
 * writers: print(), the pre-split LineFormats, or ShortForms put straight into space reserved in
 * the stream. beginLog comes before the entries and endLog after them. In the table layout they
 * share log.tableColumn, which the writers count down and endLog reads to fill up the last row.
 * The writer is chosen for the whole process, and the short one gives way to the LineFormats when
 * its forms cannot be made.
 */
#include "jackpot_log.h"

#include "format.h"
#include "output_stream.h"
#include "texts.h"

// A kind outside the three cases also leaves the switch and gets white, the colour of Normal.
std::string_view kindColour(const ColourTable& colours, JackpotKind kind) {
  switch (kind) {
    case JackpotKind::Variation: return colours.greenUnderline;
    case JackpotKind::NormalInVariation: return colours.yellowUnderline;
    case JackpotKind::Normal: break;
  }
  return colours.white;
}

void beginLog(JackpotLog& log, const RunSettings& settings) {
  if (!settings.table) return;
  OutputStream& out = *log.streams->log;
  for (int16_t column = 1; column <= 10; ++column) print(out, texts::tableHeadingNumber, {column});
  print(out, texts::tableHeadingLabels);
  for (int column = 1; column <= 10; ++column) print(out, texts::tableHeadingRule);
  print(out, texts::tableHeadingRuleEnd);
}

namespace {

// Short is a preference only: logJackpot still uses the LineFormats for a log whose short forms
// are not usable.
LogWriter logWriter = LogWriter::Short;

// The reference: every write through print().
bool logJackpotGeneral(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  OutputStream& out = *log.streams->log;
  const ColourTable& colours = log.streams->colours;
  if (settings.table) {
    print(out, texts::tableCell, {kindColour(colours, entry.kind), entry.dryCount, colours.reset});
    // The count goes from 10 to 0 over ten entries; the tenth closes the row with the totals and
    // sets 10 again, so 0 is never left standing between entries.
    if (--log.tableColumn == 0) {
      print(out, texts::tableRowEnd,
            {entry.jackpotCount, entry.spinCount, averageDrySpell(entry.spinCount, entry.jackpotCount)});
      log.tableColumn = 10;
    }
  } else if (settings.brief) {
    if (entry.jackpotCount % 1000 == 0)
      print(out, texts::briefLine,
            {entry.jackpotCount, entry.spinCount, averageDrySpell(entry.spinCount, entry.jackpotCount)});
  } else {
    if (settings.showCount) print(out, texts::listCount, {entry.jackpotCount});
    print(out, texts::listCell, {kindColour(colours, entry.kind), entry.dryCount, colours.reset});
    if (settings.showRunning)
      print(out, texts::listRunning, {entry.spinCount, averageDrySpell(entry.spinCount, entry.jackpotCount)});
    print(out, texts::listEnd);
  }
  return !out.failed();
}

// The log's formats through their LineFormats, a write for each.
bool logJackpotFormats(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  OutputStream& out = *log.streams->log;
  const ColourTable& colours = log.streams->colours;
  const JackpotLogFormats& f = log.formats;
  if (settings.table) {
    f.tableCell.write(out, {kindColour(colours, entry.kind), entry.dryCount, colours.reset});
    if (--log.tableColumn == 0) {
      // The two counts are passed instead of their quotient, spins first as in averageDrySpell.
      f.tableRowEnd.write(out, {entry.jackpotCount, entry.spinCount, LineArg::average(entry.spinCount, entry.jackpotCount)});
      log.tableColumn = 10;
    }
  } else if (settings.brief) {
    if (entry.jackpotCount % 1000 == 0)
      f.briefLine.write(out, {entry.jackpotCount, entry.spinCount, LineArg::average(entry.spinCount, entry.jackpotCount)});
  } else {
    if (settings.showCount) f.listCount.write(out, {entry.jackpotCount});
    f.listCell.write(out, {kindColour(colours, entry.kind), entry.dryCount, colours.reset});
    if (settings.showRunning)
      f.listRunning.write(out, {entry.spinCount, LineArg::average(entry.spinCount, entry.jackpotCount)});
    f.listEnd.write(out, {});
  }
  return !out.failed();
}

// Sets `made` even when the result is unusable, so the conversion is tried once per log and not at
// every entry.
void makeShortLog(ShortLog& s, const JackpotLogFormats& f, const ColourTable& colours) {
  s.made = true;
  // Each signature must match the put function that reads the form: "sls" is colour, count, reset
  // for putColoured, and "llf" is two counts and the average for putCountAndAverage. The chain
  // ends at the first form that fails, and the later ones are then not filled in, which is why
  // nothing may read them unless `usable` is true.
  s.usable = kShortLinesSupported && f.tableCell.toShortForm("sls", s.tableCell) &&
             f.tableRowEnd.toShortForm("llf", s.tableRowEnd) && f.briefLine.toShortForm("llf", s.briefLine) &&
             f.listCount.toShortForm("l", s.listCount) && f.listCell.toShortForm("sls", s.listCell) &&
             f.listRunning.toShortForm("lf", s.listRunning) && f.listEnd.toShortForm("", s.listEnd);
  const JackpotKind kinds[] = {JackpotKind::Normal, JackpotKind::Variation, JackpotKind::NormalInVariation};
  for (JackpotKind kind : kinds) {
    std::string_view colour = kindColour(colours, kind);
    // One text that does not fit rules out the short writer for the whole log, rather than being
    // cut.
    if (!ShortText::fits(colour)) s.usable = false;
    else s.kindColours[static_cast<size_t>(kind)].assign(colour);
  }
  if (!ShortText::fits(colours.reset)) s.usable = false;
  else s.reset.assign(colours.reset);
}

// The writers of the ShortForms, one for each signature: each piece is one store or a few.
char* putColoured(char* out, const ShortForm& f, const ShortText& colour, const ShortText& reset, int32_t value) {
  // Three arguments stand between four literals. Only widths[1] is read, since argument 1 is the
  // number and the other two are texts.
  out = putText(out, f.literals[0]);
  out = putText(out, colour);
  out = putText(out, f.literals[1]);
  out = putInteger(out, value, f.widths[1]);
  out = putText(out, f.literals[2]);
  out = putText(out, reset);
  return putText(out, f.literals[3]);
}

char* putCountAndAverage(char* out, const ShortForm& f, int32_t jackpotCount, int32_t spinCount) {
  out = putText(out, f.literals[0]);
  out = putInteger(out, jackpotCount, f.widths[0]);
  out = putText(out, f.literals[1]);
  out = putInteger(out, spinCount, f.widths[1]);
  out = putText(out, f.literals[2]);
  // Spins come first here, though this function takes jackpots first. Both are int32_t, so the
  // compiler accepts a swap: 500 spins and 4 jackpots must give 125, not 0.008.
  out = putAverage(out, spinCount, jackpotCount, f.widths[2]);
  return putText(out, f.literals[3]);
}

char* putCount(char* out, const ShortForm& f, int32_t count) {
  out = putText(out, f.literals[0]);
  out = putInteger(out, count, f.widths[0]);
  return putText(out, f.literals[1]);
}

char* putRunning(char* out, const ShortForm& f, int32_t spinCount, int32_t jackpotCount) {
  out = putText(out, f.literals[0]);
  out = putInteger(out, spinCount, f.widths[0]);
  out = putText(out, f.literals[1]);
  out = putAverage(out, spinCount, jackpotCount, f.widths[1]);
  return putText(out, f.literals[2]);
}

// Room for one entry: at most sixteen pieces, each advancing at most kShortSlack bytes, and the
// slack of the last.
constexpr size_t kEntryRoom = 17 * kShortSlack;

bool logJackpotShort(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  OutputStream& stream = *log.streams->log;
  const ShortLog& s = log.shortLog;
  // Leaves before beginWrite, so an entry that prints nothing does not touch the stream but still
  // reports an earlier failure.
  if (!settings.table && settings.brief && entry.jackpotCount % 1000 != 0) return !stream.failed();
  size_t kind = static_cast<size_t>(entry.kind);
  // The bound keeps an unexpected kind from indexing past the three colours.
  const ShortText& colour = s.kindColours[kind < 3 ? kind : 0];
  stream.beginWrite();
  // One reservation covers the whole entry. The longest is a list entry with all options: 3 pieces
  // for the count, 7 for the cell, 5 for the running figures and 1 for the end, 16 in all; a table
  // cell with its row end takes 14.
  char* out = stream.reserve(kEntryRoom);
  if (settings.table) {
    out = putColoured(out, s.tableCell, colour, s.reset, entry.dryCount);
    if (--log.tableColumn == 0) {
      out = putCountAndAverage(out, s.tableRowEnd, entry.jackpotCount, entry.spinCount);
      log.tableColumn = 10;
    }
  } else if (settings.brief) {
    out = putCountAndAverage(out, s.briefLine, entry.jackpotCount, entry.spinCount);
  } else {
    if (settings.showCount) out = putCount(out, s.listCount, entry.jackpotCount);
    out = putColoured(out, s.listCell, colour, s.reset, entry.dryCount);
    if (settings.showRunning) out = putRunning(out, s.listRunning, entry.spinCount, entry.jackpotCount);
    out = putText(out, s.listEnd.literals[0]);
  }
  // `out` marks the end of the text, so every put call must hand its result on to the next.
  stream.commit(out);
  stream.endWrite();
  return !stream.failed();
}

}  // namespace

void useLogWriter(LogWriter writer) { logWriter = writer; }
// Turning it off selects Short, not the writer that was in use before.
void useGeneralFormatterForLog(bool on) { useLogWriter(on ? LogWriter::General : LogWriter::Short); }

bool logJackpot(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  if (logWriter == LogWriter::General) return logJackpotGeneral(log, settings, entry);
  if (logWriter == LogWriter::Short) {
    if (!log.shortLog.made) makeShortLog(log.shortLog, log.formats, log.streams->colours);
    if (log.shortLog.usable) return logJackpotShort(log, settings, entry);
  }
  return logJackpotFormats(log, settings, entry);
}

// Prints at every call, so the caller picks the jackpots. The line goes to the message stream, but
// the result tells of the log stream.
bool logProgress(JackpotLog& log, const RunSettings&, const JackpotEntry& entry) {
  const ColourTable& colours = log.streams->colours;
  print(*log.streams->message, texts::progressLine,
        {colours.green, entry.jackpotCount, entry.spinCount, colours.reset});
  return !log.streams->log->failed();
}

void endLog(JackpotLog& log, const RunSettings& settings, const RunCounters& counters) {
  // A column of 10 means the last row is already closed or no entry was written, so no row end is
  // due.
  if (!settings.table || log.tableColumn == 10) return;
  OutputStream& out = *log.streams->log;
  // Pads the free cells so that the totals line up: after 13 entries 7 cells are free and get 7
  // pads.
  for (int16_t cell = 0; cell < log.tableColumn; ++cell) print(out, texts::tablePad);
  print(out, texts::tableRowEnd,
        {counters.jackpotCount, counters.spinCount, averageDrySpell(counters.spinCount, counters.jackpotCount)});
}
