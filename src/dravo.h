// Types shared by the whole program: the settings and counters of one run, what the spin loop
// reports for each jackpot, its report operations, the output streams and the colour table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class OutputStream;

// The options of one run, filled by the command line and read by the loop and the reports.
struct RunSettings {
  int32_t spinLimit = 100000;   // stop when spinCount equals this; -1 stands for no limit
  int32_t jackpotLimit = -1;    // stop when jackpotCount equals this; -1 stands for no limit
  bool showCount = false;       // list layout: jackpot count before each dry spell
  bool showRunning = false;     // list layout: spins so far and average after each dry spell
  bool brief = false;           // brief layout: one line every 1000 jackpots
  bool summary = false;         // end-of-run summary on the info stream
  bool table = false;           // ten-column table layout
  bool logToFile = false;       // the log goes to a file named on the command line
  int16_t drawLimit = 32453;    // largest multiple of denominator not above 32767
  int16_t denominator = 391;    // base odds are 1/denominator, at least 4
  int16_t multiplier = 7;       // winning bound in the raised mode; no range is enforced
};

// Every chain length that the 16-bit chain counter can hold has its own histogram cell, indexed by
// the length's 16-bit pattern, so no length can reach outside the table.
inline constexpr size_t kHistogramCells = 65536;
inline size_t histogramIndex(int16_t length) { return static_cast<uint16_t>(length); }

// The counters of one run. All wrap at their width.
struct RunCounters {
  int32_t spinCount = 0;       // spins made
  int32_t jackpotCount = 0;    // jackpots won
  int32_t dryCount = 0;        // spins since the previous jackpot, the current spin included
  int32_t variationCount = 0;  // variation jackpots
  int32_t seriesCount = 0;     // chains begun
  int32_t chainTotal = 0;      // sum of the lengths of all finished chains
  int16_t chainLength = 0;     // jackpots in the running chain so far
  int16_t maxChain = 0;        // length of the longest finished chain
  int16_t raisedLeft = 0;      // jackpots left before the raised mode ends: 0, 1 or 2
  int16_t threshold = 1;       // a spin wins when its draw mod denominator is below this
  std::array<int16_t, kHistogramCells> chainHistogram{};  // finished chains per length
};

enum class JackpotKind : uint8_t {
  Normal,             // outside the raised mode, not a variation jackpot
  Variation,          // switches the raised mode on or renews it
  NormalInVariation,  // not a variation jackpot, won while the raised mode is in force
};

// What the loop reports for one jackpot, with the counts as they stand after it.
struct JackpotEntry {
  JackpotKind kind;
  int32_t dryCount;
  int32_t jackpotCount;
  int32_t spinCount;
};

// The loop's report operations. A null operation does nothing. logJackpot and logProgress return
// false when their output has failed, and the loop then stops spinning.
struct RunReport {
  void* context = nullptr;
  void (*beginLog)(void* context, const RunSettings&) = nullptr;
  bool (*logJackpot)(void* context, const RunSettings&, const JackpotEntry&) = nullptr;
  bool (*logProgress)(void* context, const RunSettings&, const JackpotEntry&) = nullptr;
  void (*endLog)(void* context, const RunSettings&, const RunCounters&) = nullptr;
  void (*writeSummary)(void* context, const RunSettings&, const RunCounters&) = nullptr;
  // Set when logJackpot and logProgress act only on jackpot counts that are multiples of 1000
  // (the brief layout): a loop may then leave the other jackpots unreported.
  bool onlyThousands = false;
};

// Escape strings for the console, printed as %s arguments so that plain mode can blank them.
struct ColourTable {
  std::string_view reset = "\x1b[0m";
  std::string_view red = "\x1b[31m";
  std::string_view green = "\x1b[32m";
  std::string_view yellow = "\x1b[33m";
  std::string_view greenUnderline = "\x1b[32;4m";
  std::string_view white = "\x1b[37m";
  std::string_view yellowUnderline = "\x1b[33;4m";
  std::string_view yellowBack = "\x1b[43m";
  std::string_view blue = "\x1b[34m";
  std::string_view cyan = "\x1b[36m";
  std::string_view cyanBack = "\x1b[46m";
  std::string_view infoFileName = "DRAVO.INF";  // the summary file of -T and -B, in the current directory
};

// Blanks every colour entry; the summary file name stays.
inline void makePlain(ColourTable& colours) {
  std::string_view infoFileName = colours.infoFileName;
  colours = ColourTable{"", "", "", "", "", "", "", "", "", "", "", infoFileName};
}

// The streams of one run. `log` and `info` may be the standard output stream itself, which is
// what the reports ask about, not whether two streams reach the same device.
struct Streams {
  OutputStream* message = nullptr;         // standard error: every console message
  OutputStream* standardOutput = nullptr;  // standard output
  OutputStream* log = nullptr;             // the jackpot log
  OutputStream* info = nullptr;            // the summary
  ColourTable colours;
};
