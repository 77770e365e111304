#include "report/summary.h"

#include "report/format.h"
#include "report/output_stream.h"
#include "texts.h"

namespace {

// A quotient that is 0 when nothing was counted below it.
double shareOf(double part, int32_t whole) { return whole > 0 ? part / static_cast<double>(whole) : 0.0; }

// One chart row: the length, the count and its share of all chains begun, then the bar.
void writeChartRow(OutputStream& out, int16_t length, int16_t count, int32_t seriesCount) {
  print(out, texts::chartRow, {length, count, shareOf(count * 100.0, seriesCount)});
  int rest = count;
  for (; rest >= 500; rest -= 500) print(out, texts::chartFiveHundred);
  for (; rest >= 50; rest -= 50) print(out, texts::chartFifty);
  for (; rest >= 1; rest -= 1) print(out, texts::chartOne);
  print(out, texts::chartEnd);
}

}  // namespace

void writeSummary(Streams& streams, const RunSettings& settings, const RunCounters& counters) {
  const ColourTable& colours = streams.colours;
  if (streams.info != streams.standardOutput)
    print(*streams.message, texts::infoFileNotice, {colours.cyan, colours.infoFileName, colours.reset});
  OutputStream& out = *streams.info;
  // The average dry spell is printed at single precision, as the summary always has.
  float average = static_cast<float>(shareOf(counters.spinCount, counters.jackpotCount));
  print(out, texts::summaryStart);
  print(out, texts::summaryOdds, {settings.denominator});
  print(out, texts::summarySpins, {counters.spinCount});
  print(out, texts::summaryJackpots, {counters.jackpotCount});
  print(out, texts::summaryAverage, {static_cast<double>(average)});
  print(out, texts::summaryVariations, {counters.variationCount});
  print(out, texts::summaryVariationRate, {shareOf(counters.variationCount, counters.jackpotCount)});
  print(out, texts::summaryAverageChain, {shareOf(counters.chainTotal, counters.seriesCount)});
  print(out, texts::summaryLongestChain, {counters.maxChain});
  print(out, texts::summaryChains, {counters.seriesCount});
  for (int length = 3; length <= counters.maxChain; ++length) {
    int16_t cell = counters.chainHistogram[histogramIndex(static_cast<int16_t>(length))];
    writeChartRow(out, static_cast<int16_t>(length), cell, counters.seriesCount);
  }
}
