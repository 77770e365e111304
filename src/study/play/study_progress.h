// What the studies have played so far, counted as the runs end, for the progress display.
#pragma once

#include <atomic>
#include <cstdint>

namespace study {

// Shared with the progress display: what has been played so far over all studies.
struct StudyProgress {
  std::atomic<uint64_t> runsDone{0};   // by this process
  std::atomic<uint64_t> spinsDone{0};  // by this process
  // Rank 0 of a job of several ranks: the runs handed out to the other ranks, which are played or
  // in play, so that its progress is the whole job's.
  std::atomic<uint64_t> runsElsewhere{0};
};

}  // namespace study
