#include "jackpot_log.h"

#include "format.h"
#include "output_stream.h"
#include "texts.h"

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

bool generalFormatter = false;

// The reference: every write through print().
bool logJackpotGeneral(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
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

}  // namespace

void useGeneralFormatterForLog(bool on) { generalFormatter = on; }

bool logJackpot(JackpotLog& log, const RunSettings& settings, const JackpotEntry& entry) {
  if (generalFormatter) return logJackpotGeneral(log, settings, entry);
  OutputStream& out = *log.streams->log;
  const ColourTable& colours = log.streams->colours;
  const JackpotLogFormats& f = log.formats;
  if (settings.table) {
    f.tableCell.write(out, {kindColour(colours, entry.kind), entry.dryCount, colours.reset});
    if (--log.tableColumn == 0) {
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

bool logProgress(JackpotLog& log, const RunSettings&, const JackpotEntry& entry) {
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
