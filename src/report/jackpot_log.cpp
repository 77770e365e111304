#include "report/jackpot_log.h"

#include "report/format.h"
#include "report/output_stream.h"
#include "texts.h"

namespace {

// The brief layout writes a line at every 1000th jackpot, and a log that goes to a file shows
// the progress line there, whatever the layout.
constexpr int32_t kBriefEvery = 1000;
constexpr int32_t kProgressEvery = 1000;

bool briefWants(int32_t jackpotCount) { return jackpotCount % kBriefEvery == 0; }

// The first count after `count`, in the counter's wrapping order, whose signed value is a
// multiple of kBriefEvery, as briefWants takes it.
uint32_t nextBrief(uint32_t count) {
  for (;;) {
    int64_t value = static_cast<int32_t>(count);
    int64_t rest = value % kBriefEvery;  // with the sign of value
    int64_t next = value + (rest > 0 ? kBriefEvery - rest : rest < 0 ? -rest : kBriefEvery);
    if (next <= INT32_MAX) return static_cast<uint32_t>(static_cast<int32_t>(next));
    count = 0x80000000u;  // past the wrap: INT32_MIN is no multiple, so the next one is above it
  }
}

}  // namespace

uint32_t nextLogged(const RunSettings& settings, uint32_t jackpotCount) {
  // The progress line's counts are multiples of the brief line's, so the brief schedule holds them.
  static_assert(kProgressEvery % kBriefEvery == 0);
  return briefLayout(settings) ? nextBrief(jackpotCount) : jackpotCount + 1;
}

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

// The reference: every write through print().
bool writeEntryGeneral(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  OutputStream& out = *log.streams->log;
  const ColourTable& colours = log.streams->colours;
  if (settings.table) {
    print(out, texts::tableCell, {kindColour(colours, entry.kind), entry.dryCount, colours.reset});
    if (--log.tableColumn == 0) {
      print(out, texts::tableRowEnd,
            {entry.jackpotCount, entry.spinCount, averageDrySpell(entry.spinCount, entry.jackpotCount)});
      log.tableColumn = 10;
    }
  } else if (settings.brief) {
    if (briefWants(entry.jackpotCount))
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

// The log's formats split at compile time; a format the fast writer cannot take fails the build.
constexpr FastForm kTableCell = fastFormOf(texts::tableCell, "sls");
constexpr FastForm kTableRow = fastFormOf(texts::tableRowEnd, "llf");
constexpr FastForm kBriefLine = fastFormOf(texts::briefLine, "llf");
constexpr FastForm kListCount = fastFormOf(texts::listCount, "l");
constexpr FastForm kListCell = fastFormOf(texts::listCell, "sls");
constexpr FastForm kListRunning = fastFormOf(texts::listRunning, "lf");
constexpr FastForm kListEnd = fastFormOf(texts::listEnd, "");
static_assert(kTableCell.usable && kTableRow.usable && kBriefLine.usable && kListCount.usable && kListCell.usable &&
                  kListRunning.usable && kListEnd.usable,
              "a log format in texts.txt has a shape that the fast writer cannot take");

// Joins texts into FastLine texts, remembering whether everything fitted.
struct Joiner {
  bool fits = true;
  FastText join(std::initializer_list<std::string_view> parts) {
    FastText text;
    for (std::string_view part : parts) fits = text.append(part) && fits;
    return text;
  }
};

constexpr JackpotKind kKinds[] = {JackpotKind::Normal, JackpotKind::Variation, JackpotKind::NormalInVariation};

// A format of figures and literal text alone ("llf"), for the table row and the brief line.
FastLine figuresOf(const FastForm& form) {
  FastLine line;
  line.head = form.literals[0];
  for (int i = 0; i < form.conversions; ++i) {
    line.texts[i] = form.literals[i + 1];
    line.widths[i] = form.widths[i];
  }
  return line;
}

void makeFastLog(FastLog& s, const ColourTable& colours) {
  s.made = true;
  s.usable = kFastLinesSupported;
  if (!s.usable) return;
  s.tableRow = figuresOf(kTableRow);
  s.briefLine = figuresOf(kBriefLine);
  const FastForm &tableCell = kTableCell, &cell = kListCell, &count = kListCount, &running = kListRunning,
                 &end = kListEnd;
  Joiner j;
  for (size_t kind = 0; kind < 3; ++kind) {
    std::string_view colour = kindColour(colours, kKinds[kind]);
    FastLine& c = s.tableCell[kind];
    c.head = j.join({tableCell.literals[0].view(), colour, tableCell.literals[1].view()});
    c.texts[0] = j.join({tableCell.literals[2].view(), colours.reset, tableCell.literals[3].view()});
    c.widths[0] = tableCell.widths[1];
    for (int layout = 0; layout < 4; ++layout) {
      bool showCount = (layout & 1) != 0, showRunning = (layout & 2) != 0;
      FastLine& l = s.list[layout][kind];
      int figure = 0;
      // The cell opens with the colour; after its dry spell it closes, and the running figures
      // open or the line ends.
      if (showCount) {
        l.head = count.literals[0];
        l.widths[figure] = count.widths[0];
        l.texts[figure++] = j.join({count.literals[1].view(), cell.literals[0].view(), colour, cell.literals[1].view()});
      } else {
        l.head = j.join({cell.literals[0].view(), colour, cell.literals[1].view()});
      }
      l.widths[figure] = cell.widths[1];
      l.texts[figure++] = j.join({cell.literals[2].view(), colours.reset, cell.literals[3].view(),
                                  showRunning ? running.literals[0].view() : end.literals[0].view()});
      if (showRunning) {
        l.widths[figure] = running.widths[0];
        l.texts[figure++] = running.literals[1];
        l.widths[figure] = running.widths[1];
        l.texts[figure] = j.join({running.literals[2].view(), end.literals[0].view()});
      }
    }
  }
  s.usable = j.fits;
}

// Room for one entry: a head and four figures with their texts, each advancing at most
// kFastSlack bytes, and the slack of the last.
constexpr size_t kEntryRoom = 10 * kFastSlack;
static_assert(kEntryRoom <= OutputStream::kMaxReserve);

// jackpots, spins and average, as the table row and the brief line have them.
char* putFigures(char* out, const FastLine& l, const JackpotEntry& entry) {
  out = putText(out, l.head);
  out = putInteger(out, entry.jackpotCount, l.widths[0]);
  out = putText(out, l.texts[0]);
  out = putInteger(out, entry.spinCount, l.widths[1]);
  out = putText(out, l.texts[1]);
  out = putAverage(out, entry.spinCount, entry.jackpotCount, l.widths[2]);
  return putText(out, l.texts[2]);
}

template <bool showCount, bool showRunning>
char* putListLine(char* out, const FastLine& l, const JackpotEntry& entry) {
  constexpr int dry = showCount ? 1 : 0;
  out = putText(out, l.head);
  if (showCount) {
    out = putInteger(out, entry.jackpotCount, l.widths[0]);
    out = putText(out, l.texts[0]);
  }
  out = putInteger(out, entry.dryCount, l.widths[dry]);
  out = putText(out, l.texts[dry]);
  if (showRunning) {
    out = putInteger(out, entry.spinCount, l.widths[dry + 1]);
    out = putText(out, l.texts[dry + 1]);
    out = putAverage(out, entry.spinCount, entry.jackpotCount, l.widths[dry + 2]);
    out = putText(out, l.texts[dry + 2]);
  }
  return out;
}

bool writeEntryFast(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  OutputStream& stream = *log.streams->log;
  const FastLog& s = log.fastLog;
  if (briefLayout(settings) && !briefWants(entry.jackpotCount)) return !stream.failed();
  size_t kind = static_cast<size_t>(entry.kind);
  if (kind >= 3) kind = 0;
  stream.beginWrite();
  char* out = stream.reserve(kEntryRoom);
  if (settings.table) {
    const FastLine& c = s.tableCell[kind];
    out = putText(out, c.head);
    out = putInteger(out, entry.dryCount, c.widths[0]);
    out = putText(out, c.texts[0]);
    if (--log.tableColumn == 0) {
      out = putFigures(out, s.tableRow, entry);
      log.tableColumn = 10;
    }
  } else if (settings.brief) {
    out = putFigures(out, s.briefLine, entry);
  } else if (settings.showCount) {
    out = settings.showRunning ? putListLine<true, true>(out, s.list[3][kind], entry)
                               : putListLine<true, false>(out, s.list[1][kind], entry);
  } else {
    out = settings.showRunning ? putListLine<false, true>(out, s.list[2][kind], entry)
                               : putListLine<false, false>(out, s.list[0][kind], entry);
  }
  stream.commit(out);
  stream.endWrite();
  return !stream.failed();
}

}  // namespace

bool writeEntry(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  if (log.writer == LogWriter::Fast) {
    if (!log.fastLog.made) makeFastLog(log.fastLog, log.streams->colours);
    if (log.fastLog.usable) return writeEntryFast(log, settings, entry);
  }
  return writeEntryGeneral(log, settings, entry);
}

void resumeLogAt(JackpotLog& log, int32_t jackpotCount) {
  log.tableColumn = static_cast<int16_t>(10 - static_cast<uint32_t>(jackpotCount) % 10);
}

bool logProgress(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  if (!settings.logToFile || entry.jackpotCount % kProgressEvery != 0) return !log.streams->log->failed();
  const ColourTable& colours = log.streams->colours;
  print(*log.streams->message, texts::progressLine,
        {colours.green, entry.jackpotCount, entry.spinCount, colours.reset});
  return !log.streams->log->failed();
}

void endLog(JackpotLog& log, const RunSettings& settings, const RunCounters& counters) {
  if (!settings.table || log.tableColumn == 10) return;
  OutputStream& out = *log.streams->log;
  for (int16_t cell = 0; cell < log.tableColumn; ++cell) print(out, texts::tablePad);
  print(out, texts::tableRowEnd,
        {counters.jackpotCount, counters.spinCount, averageDrySpell(counters.spinCount, counters.jackpotCount)});
}
