// The console's colour table and the streams a run writes to, shared by the whole process.
#pragma once

#include <initializer_list>
#include <string_view>

class OutputStream;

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
  for (std::string_view* colour : {&colours.reset, &colours.red, &colours.green, &colours.yellow, &colours.greenUnderline,
                                   &colours.white, &colours.yellowUnderline, &colours.yellowBack, &colours.blue,
                                   &colours.cyan, &colours.cyanBack})
    *colour = "";
}
// A colour added to the table must be added to that list.
static_assert(sizeof(ColourTable) == 12 * sizeof(std::string_view), "makePlain lists every colour");

// The streams of one run. `log` and `info` may be the standard output stream itself, which is
// what the reports ask about, not whether two streams reach the same device.
struct Streams {
  OutputStream* message = nullptr;         // standard error: every console message
  OutputStream* standardOutput = nullptr;  // standard output
  OutputStream* log = nullptr;             // the jackpot log
  OutputStream* info = nullptr;            // the summary
  ColourTable colours;
};
