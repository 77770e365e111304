// Parts shared among threads: each done once whatever the threads, and a part's failure thrown
// to the caller once the others have stopped.
#include "platform/shared_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(SharedWorkTest, EveryPartIsDoneOnceOnAnyNumberOfThreads) {
  for (unsigned threads : {0u, 1u, 3u, 16u}) {
    for (size_t parts : {size_t{0}, size_t{1}, size_t{2}, size_t{100}}) {
      std::vector<std::atomic<int>> done(parts);
      std::atomic<int> calls{0};
      shareWork(threads, parts, [&](size_t part) {
        ++done[part];
        ++calls;
      });
      EXPECT_EQ(calls.load(), static_cast<int>(parts)) << threads << " threads";
      for (size_t part = 0; part < parts; ++part) EXPECT_EQ(done[part].load(), 1) << "part " << part;
    }
  }
}

TEST(SharedWorkTest, PartsRunSideBySide) {
  // Two parts that each wait for the other to begin meet only on two threads; on one, the first
  // gives up waiting after a minute.
  std::atomic<int> begun{0}, met{0};
  shareWork(2, 2, [&](size_t) {
    ++begun;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (begun.load() < 2 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    if (begun.load() == 2) ++met;
  });
  EXPECT_EQ(met.load(), 2);
}

TEST(SharedWorkTest, APartsFailureReachesTheCaller) {
  std::atomic<int> calls{0};
  EXPECT_THROW(shareWork(4, 50,
                         [&](size_t part) {
                           ++calls;
                           if (part == 7) throw std::runtime_error("part 7");
                         }),
               std::runtime_error);
  EXPECT_GE(calls.load(), 8);
  EXPECT_LE(calls.load(), 50);
}

}  // namespace
