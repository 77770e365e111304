// The quiet play's event counts and branch record (quiet_events.h), for a build that measures it.
// At exit the counts go to standard error as one line, "quiet-play events:" and name=count
// pairs; and when DRAVO_QUIET_BRANCHES names a file (a new one, or a regular file, which is
// replaced), the branches go there, a byte each in the order taken: the branch's number times
// two, plus one when taken. Only the first thread that records a branch is recorded, so a
// record is taken of a run on one core.
#include "engine/quiet_events.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr std::array<const char*, static_cast<size_t>(QuietEvent::kCount)> kEventNames = {
    "base_blocks", "base_jackpots", "base_exits", "wide_blocks", "wide_exits",
    "walked_blocks", "walk_jackpots", "far_lotteries", "drawn_lotteries", "ahead_blocks",
    "raised_blocks", "raised_jackpots", "raised_exits", "raised_walked", "chain_starts"};

struct QuietRecord {
  std::array<std::atomic<uint64_t>, static_cast<size_t>(QuietEvent::kCount)> counts{};
  std::atomic<std::thread::id> recorder{};
  std::vector<uint8_t> branches;

  ~QuietRecord() {
    std::fputs("quiet-play events:", stderr);
    for (size_t i = 0; i < counts.size(); ++i)
      std::fprintf(stderr, " %s=%llu", kEventNames[i], static_cast<unsigned long long>(counts[i].load()));
    std::fputs("\n", stderr);
    const char* path = std::getenv("DRAVO_QUIET_BRANCHES");
    if (path == nullptr || *path == '\0') return;
    struct stat status;
    if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
      std::fprintf(stderr, "quiet-play events: %s is not a regular file; no branches written\n", path);
      return;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr || std::fwrite(branches.data(), 1, branches.size(), file) != branches.size() ||
        std::fclose(file) != 0)
      std::fprintf(stderr, "quiet-play events: the branches could not be written to %s\n", path);
  }
};

QuietRecord record;

}  // namespace

void countQuietEvent(QuietEvent event, uint64_t count) {
  record.counts[static_cast<size_t>(event)].fetch_add(count, std::memory_order_relaxed);
}

void recordQuietBranch(QuietBranch branch, bool taken) {
  std::thread::id self = std::this_thread::get_id(), none{};
  if (record.recorder.load(std::memory_order_relaxed) != self &&
      !record.recorder.compare_exchange_strong(none, self))
    return;
  record.branches.push_back(static_cast<uint8_t>(static_cast<unsigned>(branch) * 2u + (taken ? 1u : 0u)));
}
