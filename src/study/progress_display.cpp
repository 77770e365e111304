/*
 * Keeps a one-line progress bar current from a thread of its own, fed by shared counters. The
 * constructor starts the thread, which redraws about every 100 ms and sleeps on a condition
 * variable in between. finish() sets the flag under the mutex, wakes the thread and joins it, by
 * which time it has drawn the final state and ended the line.
 */
#include "study/progress_display.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace study {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

// Rounds to the nearest second before splitting, so 59.6 gives 1:00 and 3725.4 gives 1:02:05.
std::string duration(double seconds) {
  long s = static_cast<long>(seconds + 0.5);
  char buffer[32];
  if (s >= 3600) std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buffer, sizeof buffer, "%ld:%02ld", s / 60, s % 60);
  return buffer;
}

}  // namespace

ProgressDisplay::ProgressDisplay(const Progress& progress, uint64_t totalRuns, int fd)
    : progress_(progress), totalRuns_(totalRuns), fd_(fd) {
  thread_ = std::thread([this] {
    Clock::time_point start = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      draw(std::chrono::duration<double>(Clock::now() - start).count());
      // While the loop runs the lock is released only in this wait, so done_ cannot change unseen
      // between the loop's test and the sleep.
      wake_.wait_for(lock, kInterval, [this] { return done_; });
    }
    draw(std::chrono::duration<double>(Clock::now() - start).count());
    (void)!::write(fd_, "\n", 1);
  });
}

void ProgressDisplay::finish() {
  // A repeated call, such as the destructor's after an explicit finish, finds the thread already
  // joined and returns.
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ProgressDisplay::draw(double seconds) {
  // The runs handed to other ranks count as done, and their spins as those of this process's
  // runs on average: rank 0 of a job shows the whole job.
  uint64_t here = progress_.runsDone.load(std::memory_order_relaxed);
  uint64_t runs = here + progress_.runsElsewhere.load(std::memory_order_relaxed);
  double spins = static_cast<double>(progress_.spinsDone.load(std::memory_order_relaxed));
  if (here > 0) spins *= static_cast<double>(runs) / static_cast<double>(here);
  double share = totalRuns_ > 0 ? static_cast<double>(runs) / static_cast<double>(totalRuns_) : 1.0;
  int filled = static_cast<int>(share * kBarWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  // A quarter done after 10 s gives 10 / 0.25 - 10 = 30 s left; with no runs yet the share may be
  // 0, so nothing is divided.
  std::string left = runs > 0 && seconds > 0 ? duration(seconds / share - seconds) : "--:--";
  char text[160];
  int length = std::snprintf(text, sizeof text, "\r[%s] %llu/%llu runs  %.3g spins/s  %s left\x1b[K", bar.c_str(),
                             static_cast<unsigned long long>(runs), static_cast<unsigned long long>(totalRuns_),
                             seconds > 0 ? spins / seconds : 0.0, left.c_str());
  if (length > 0) (void)!::write(fd_, text, static_cast<size_t>(length));
}

}  // namespace study
