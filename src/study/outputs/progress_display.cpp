/*
 * Formats a study's progress as one line of text and keeps it current on a terminal from a
 * background thread. On each pass the thread reads the atomic counters, turns them into figures
 * and writes the line that progressLine fits to the terminal's width. Other output goes through
 * besideBar, which shares one mutex with the thread, so bar and output never interleave. draw and
 * erase take no lock themselves: their callers must hold it.
 */
#include "study/outputs/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace study {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kMinBarWidth = 10;

std::string duration(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 gives "1:00", not "0:60"; 3725 gives
  // "1:02:05".
  long s = static_cast<long>(seconds + 0.5);
  char buffer[32];
  if (s >= 3600) std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buffer, sizeof buffer, "%ld:%02ld", s / 60, s % 60);
  return buffer;
}

}  // namespace

std::string progressLine(const ProgressFigures& figures, int width) {
  // The figures keep their widths as they change, and so the bar its own.
  const auto runs = static_cast<unsigned long long>(figures.runs);
  const auto total = static_cast<unsigned long long>(figures.totalRuns);
  // With no buffer snprintf only returns the length it would need: a total of 1000 gives 4, and
  // the runs are padded to that.
  const int runsWidth = std::snprintf(nullptr, 0, "%llu", total);
  const std::string left = figures.secondsLeft >= 0 ? duration(figures.secondsLeft) : "--:--";
  char full[160], brief[96];
  std::snprintf(full, sizeof full, "%*llu/%llu runs  %8.3g spins/s  %5s left", runsWidth, runs, total,
                figures.spinsPerSecond, left.c_str());
  std::snprintf(brief, sizeof brief, "%*llu/%llu runs  %5s left", runsWidth, runs, total, left.c_str());
  // The bar with every figure; on a narrower terminal the bar without the speed; then the
  // figures alone, cut short if need be.
  const int room = width - 1;
  for (const std::string line : {full, brief}) {
    // At width 80 with 40 characters of figures, 79 - 40 - 3 leaves a bar of 36.
    const int barWidth = room - static_cast<int>(line.size()) - 3;  // "[", "] "
    if (barWidth < kMinBarWidth) continue;
    double share = total > 0 ? static_cast<double>(runs) / static_cast<double>(total) : 1.0;
    std::string bar("[");
    bar.append(static_cast<size_t>(share * barWidth), '#');
    // Pads with dots and also clips, so a share above 1 cannot lengthen the line; a share of 0.3
    // of 36 gives 10 marks and 26 dots.
    bar.resize(static_cast<size_t>(barWidth) + 1, '.');
    return bar + "] " + line;
  }
  std::string line = static_cast<int>(std::strlen(full)) <= room ? full : brief;
  // A width of 0 makes room negative; it is raised to 0 before the cast, which would otherwise
  // turn it into a huge size.
  line.resize(std::min(line.size(), static_cast<size_t>(std::max(room, 0))));
  return line;
}

int terminalWidth(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    long value = std::strtol(columns, &end, 10);
    // The whole value must be a number: "80x" is passed over for the default.
    if (end != columns && *end == '\0' && value > 0 && value <= 10000) return static_cast<int>(value);
  }
  return 80;
}

ProgressDisplay::ProgressDisplay(const StudyProgress& progress, uint64_t totalRuns, int fd)
    : progress_(progress), totalRuns_(totalRuns), fd_(fd), start_(Clock::now()) {
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      draw();
      // Waiting releases the mutex, which lets besideBar in between redraws; done_ ends the wait
      // early.
      wake_.wait_for(lock, kInterval, [this] { return done_; });
    }
    erase();
  });
}

bool ProgressDisplay::besideBar(bool endsLine, bool ownTerminal, int pipeFd, const std::function<bool()>& write) {
  std::lock_guard<std::mutex> lock(mutex_);
  erase();
  bool written = write();
  // Set before draw, which reads it.
  held_ = !endsLine;
  if (ownTerminal) {
    if (!done_) draw();
  } else {
    quietUntil_ = Clock::now() + kInterval;
    pipeFd_ = pipeFd;
  }
  return written;
}

void ProgressDisplay::erase() {
  // Without a bar nothing is sent, as clearing the line would wipe other output standing on it.
  if (!shown_) return;
  (void)!::write(fd_, "\r\x1b[K", 4);
  shown_ = false;
}

void ProgressDisplay::finish() {
  // A second call, such as the destructor's after an explicit one, finds the thread joined and
  // returns.
  if (!thread_.joinable()) return;
  {
    // Released before the join, since the thread needs the mutex to wake and erase the bar.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ProgressDisplay::draw() {
  if (held_ || Clock::now() < quietUntil_) return;
  int unread = 0;
  // Skips only this redraw; the thread asks again at its next pass.
  if (pipeFd_ >= 0 && ::ioctl(pipeFd_, FIONREAD, &unread) == 0 && unread > 0) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  // The runs handed to other ranks count as done, and their spins as those of this process's
  // runs on average: rank 0 of a job shows the whole job.
  uint64_t here = progress_.runsDone.load(std::memory_order_relaxed);
  uint64_t runs = here + progress_.runsElsewhere.load(std::memory_order_relaxed);
  double spins = static_cast<double>(progress_.spinsDone.load(std::memory_order_relaxed));
  // With 2 runs here and 6 in all, the spins are tripled.
  if (here > 0) spins *= static_cast<double>(runs) / static_cast<double>(here);
  double share = totalRuns_ > 0 ? static_cast<double>(runs) / static_cast<double>(totalRuns_) : 1.0;
  ProgressFigures figures;
  figures.runs = runs;
  figures.totalRuns = totalRuns_;
  figures.spinsPerSecond = seconds > 0 ? spins / seconds : 0.0;
  // 3 of 10 runs in 6 seconds gives 6 / 0.3 - 6 = 14 left; with no runs the share would be a zero
  // divisor.
  if (runs > 0 && seconds > 0) figures.secondsLeft = seconds / share - seconds;
  // The width is asked at every redraw, so that a resized terminal gets lines that fit it.
  std::string text("\r");
  text += progressLine(figures, terminalWidth(fd_));
  text += "\x1b[K";
  (void)!::write(fd_, text.data(), text.size());
  shown_ = true;
}

}  // namespace study
