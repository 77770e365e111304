// The progress bar on a terminal, as a user sees it: dravo-study in a pseudo-terminal, its
// results on the terminal itself or through a pipe whose reader writes them there; the bytes
// the terminal receives, drawn as a terminal draws them, must show exactly the lines of a study
// without the bar.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "study_process.h"

namespace {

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
