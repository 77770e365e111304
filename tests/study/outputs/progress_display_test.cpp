#include "study/outputs/progress_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "study_process.h"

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
  EXPECT_EQ(progressLine(start, 80), bar(0, 30) + "    0/65536 runs         0 spins/s  --:-- left");
  EXPECT_EQ(progressLine(end, 80), bar(30, 0) + "65536/65536 runs  9.88e+07 spins/s   0:00 left");
}

TEST(TerminalWidth, ColumnsWhenNotATerminalElse80) {
  int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  const char* saved = std::getenv("COLUMNS");
  std::string kept = saved ? saved : "";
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

// The bar on a terminal, as a user sees it: dravo-study in a pseudo-terminal, its
// results on the terminal itself or through a pipe whose reader writes them there; the bytes
// the terminal receives, drawn as a terminal draws them, must show exactly the lines of a study
// without the bar.

const std::vector<std::string> kStudy{"--seeds", "0-199", "--spins", "20000", "--odds", "352,391", "--threads", "2"};

std::vector<std::string> withProgress(const char* when) {
  std::vector<std::string> args = kStudy;
  args.insert(args.end(), {"--progress", when});
  return args;
}

// The lines a terminal shows for these bytes: a carriage return goes back to the line's start,
// ESC [ K erases to its end, a newline starts the next; the line in hand at the end is last.
std::vector<std::string> drawn(const std::string& bytes) {
  std::vector<std::string> lines{""};
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string& now = lines.back();
    if (bytes.compare(i, 3, "\x1b[K") == 0) {
      now.resize(column);
      i += 2;
    } else if (bytes[i] == '\r') {
      column = 0;
    } else if (bytes[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      if (column < now.size()) now[column] = bytes[i];
      else now += bytes[i];
      ++column;
    }
  }
  return lines;
}

// Everything written to the terminal whose controlling side is `master`, until every writer has
// closed it.
std::string readAll(int master) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else return bytes;  // EIO once the last writer is gone
  }
}

TEST(ProgressTerminal, EveryLineOfTheResultsIsAsWithoutTheBar) {
  TempDir dir;
  ProgramResult plain = study_test::runStudy(withProgress("never"), dir.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::vector<std::string> expected = drawn(plain.out);
  for (bool throughPipe : {false, true})
    for (unsigned short columns : {50, 80}) {
      SCOPED_TRACE((throughPipe ? "through a pipe, " : "on the terminal, ") + std::to_string(columns) + " columns");
      int master = -1, slave = -1;
      winsize size{};
      size.ws_row = 24;
      size.ws_col = columns;
      ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      std::string bytes;
      std::thread reader([&] { bytes = readAll(master); });
      pid_t pid = startChild([&] {
        if (::chdir(dir.path().c_str()) != 0) return 126;
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(throughPipe ? ends[1] : slave, 1);
        ::dup2(slave, 2);
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(slave);
        ::close(master);
        return execProgram(DRAVO_STUDY_BINARY, withProgress("always"));
      });
      ::close(ends[1]);
      // The pipe's reader, as `| cat` would be: each block on to the terminal as it comes.
      char buffer[4096];
      for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) continue;
        ASSERT_EQ(::write(slave, buffer, static_cast<size_t>(n)), n);
      }
      ::close(ends[0]);
      EXPECT_EQ(waitForChild(pid), 0);
      ::close(slave);
      reader.join();
      ::close(master);
      EXPECT_NE(bytes.find(" runs "), std::string::npos) << "no bar was drawn";
      EXPECT_EQ(drawn(bytes), expected);
    }
}

}  // namespace
