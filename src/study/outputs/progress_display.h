// The progress bar on standard error: runs done, spins per second and the time left, redrawn at
// most ten times a second by its own thread, on one line that fits the terminal. It is erased
// before anything else is written to that terminal and at the end, so that no line of output
// ever begins on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "study/play/study_progress.h"

namespace study {

struct ProgressFigures {
  uint64_t runs = 0, totalRuns = 0;
  double spinsPerSecond = 0;
  double secondsLeft = -1;  // negative: not known yet
};

// The line for a terminal `width` columns wide, at most width - 1 columns so that it never
// wraps: "[####......] 3/10 runs  1.23e+08 spins/s   0:07 left", the bar taking the room the
// figures leave. Where a bar of 10 does not fit, the speed goes first, then the bar; on a very
// narrow terminal the figures are cut short.
std::string progressLine(const ProgressFigures& figures, int width);

// The columns of the terminal on `fd`; else COLUMNS, else 80.
int terminalWidth(int fd);

class ProgressDisplay {
 public:
  ProgressDisplay(const StudyProgress& progress, uint64_t totalRuns, int fd);
  ~ProgressDisplay() { finish(); }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Erases the bar and stops the thread.
  void finish();

  // Runs `write`, which writes what may reach the bar's terminal, with the bar erased. It is
  // drawn again below, once what was written ends a line (a line cut short would be drawn over):
  // at once when `write` wrote to the terminal itself, else once a pipe's reader has taken it all
  // and a redraw's interval has passed, so that the reader can write it out first.
  bool besideBar(bool endsLine, bool ownTerminal, int pipeFd, const std::function<bool()>& write);

 private:
  void draw();
  void erase();
  const StudyProgress& progress_;
  uint64_t totalRuns_;
  int fd_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool shown_ = false;  // the bar is on the terminal
  bool held_ = false;   // the output stands in the middle of a line: no bar until it ends one
  std::chrono::steady_clock::time_point quietUntil_;  // no bar before, while a reader writes
  int pipeFd_ = -1;     // no bar while this pipe holds output
  std::thread thread_;
};

}  // namespace study
