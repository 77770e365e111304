// The progress bar on standard error: runs done, spins per second and the time left, redrawn at
// most ten times a second by its own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "study/study_runner.h"

namespace study {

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
