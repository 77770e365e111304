// The progress bar on standard error: runs done, spins per second and the time left, redrawn at
// most ten times a second by its own thread, on one line that fits the terminal.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "study/study_runner.h"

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
  ProgressDisplay(const Progress& progress, uint64_t totalRuns, int fd);
  ~ProgressDisplay() { finish(); }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Draws the last state, ends the line and stops the thread.
  void finish();

 private:
  void draw(double seconds);
  const Progress& progress_;
  uint64_t totalRuns_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace study
