/*
 * Checks the one-line progress display: a bar, the runs done, the speed and the time left, fitted
 * to a given number of columns. As the width shrinks the bar gets shorter, then the speed goes,
 * then the bar, and finally the text is cut. The terminal's width is tested through its fallback
 * to COLUMNS and then to 80.
 */
#include "study/progress_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using study::progressLine;

// "[", `filled` '#', `empty` '.', "] ".
std::string bar(size_t filled, size_t empty) {
  std::string text("[");
  text.append(filled, '#');
  text.append(empty, '.');
  return text + "] ";
}

TEST(ProgressLine, FillsTheWidthLessOneColumn) {
  study::ProgressFigures figures{.runs = 16384, .totalRuns = 65536, .spinsPerSecond = 1.234e8, .secondsLeft = 4000};
  const std::string all = "16384/65536 runs  1.23e+08 spins/s  1:06:40 left", brief = "16384/65536 runs  1:06:40 left";
  struct Case {
    int width;
    std::string line;
  };
  // The line takes width - 1 columns. At 80 the full text needs 48 and the bar's brackets and
  // space 3, which leaves 28 cells; a quarter of the runs fills 7. Fractions are dropped: 27 / 4
  // gives 6.
  const Case cases[] = {
      {120, bar(17, 51) + all},
      {80, bar(7, 21) + all},
      {62, bar(2, 8) + all},  // the narrowest bar
      {61, bar(6, 21) + brief},
      {50, bar(4, 12) + brief},
      {44, bar(2, 8) + brief},
      {43, brief},
      {30, brief.substr(0, 29)},
      {1, ""},
      {0, ""},
  };
  for (const auto& [width, line] : cases) EXPECT_EQ(progressLine(figures, width), line) << width;
  for (int width = 0; width <= 300; ++width)
    EXPECT_LE(progressLine(figures, width).size(), static_cast<size_t>(std::max(width - 1, 0))) << width;
}

TEST(ProgressLine, KeepsItsWidthAsTheFiguresChange) {
  study::ProgressFigures start{.runs = 0, .totalRuns = 65536, .spinsPerSecond = 0, .secondsLeft = -1};
  study::ProgressFigures end{.runs = 65536, .totalRuns = 65536, .spinsPerSecond = 98765432, .secondsLeft = 0};
  // Figures are padded to a constant width, so the bar keeps its 30 cells. A negative time stands
  // for unknown.
  EXPECT_EQ(progressLine(start, 80), bar(0, 30) + "    0/65536 runs         0 spins/s  --:-- left");
  EXPECT_EQ(progressLine(end, 80), bar(30, 0) + "65536/65536 runs  9.88e+07 spins/s   0:00 left");
}

TEST(TerminalWidth, ColumnsWhenNotATerminalElse80) {
  int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  const char* saved = std::getenv("COLUMNS");
  // Copied, because setenv may invalidate the string that getenv returned.
  std::string kept = saved ? saved : "";
  // Zero, trailing letters and an empty value are not widths, so 80 applies.
  for (auto [columns, width] : {std::pair{"50", 50}, std::pair{"120", 120}, std::pair{"0", 80}, std::pair{"5x", 80},
                                std::pair{"", 80}}) {
    ::setenv("COLUMNS", columns, 1);
    EXPECT_EQ(study::terminalWidth(fd), width) << columns;
  }
  ::unsetenv("COLUMNS");
  EXPECT_EQ(study::terminalWidth(fd), 80);
  if (saved) ::setenv("COLUMNS", kept.c_str(), 1);
  ::close(fd);
}

}  // namespace
