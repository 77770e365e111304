// runSpins makes no heap allocation from the first spin to the stop, in every layout, with the
// real report operations writing to /dev/null.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "jackpot_log.h"
#include "output_stream.h"
#include "spin_loop.h"
#include "summary.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocateAligned(size_t size, std::align_val_t alignment) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  size_t align = static_cast<size_t>(alignment);
  void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// Every form of global new and delete in this test program goes through the counter.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// The real report operations, with counting switched on at the end of beginLog and off at the
// start of endLog: exactly the spins, their log entries and progress lines; the summary after the
// stop is not counted. A stream makes its buffer on first use, once per run, so beginLog makes
// them all first (reserve) and counting starts after that.
struct CountingReport {
  JackpotLog log;
  long spinPhaseAllocations = -1;
};

RunReport makeCountingReport(CountingReport& counted) {
  RunReport report;
  report.context = &counted;
  report.beginLog = [](void* context, const RunSettings& settings) {
    const Streams& streams = *static_cast<CountingReport*>(context)->log.streams;
    beginLog(static_cast<CountingReport*>(context)->log, settings);
    for (OutputStream* stream : {streams.message, streams.log, streams.info}) stream->reserve(1);
    allocations = 0;
    counting = true;
  };
  report.logJackpot = [](void* context, const RunSettings& settings, const JackpotEntry& entry) {
    return logJackpot(static_cast<CountingReport*>(context)->log, settings, entry);
  };
  report.logProgress = [](void* context, const RunSettings& settings, const JackpotEntry& entry) {
    return logProgress(static_cast<CountingReport*>(context)->log, settings, entry);
  };
  report.endLog = [](void* context, const RunSettings& settings, const RunCounters& counters) {
    counting = false;
    auto& counted = *static_cast<CountingReport*>(context);
    counted.spinPhaseAllocations = allocations;
    endLog(counted.log, settings, counters);
  };
  report.writeSummary = [](void* context, const RunSettings& settings, const RunCounters& counters) {
    writeSummary(*static_cast<CountingReport*>(context)->log.streams, settings, counters);
  };
  return report;
}

// The counter sees what it should: otherwise a pass would prove nothing.
TEST(SpinLoopAllocationTest, CounterSeesAllocations) {
  allocations = 0;
  counting = true;
  auto text = std::make_unique<std::string>(1000, 'x');
  counting = false;
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text->data(), text->size()), 1000);
  ::close(fd);
  EXPECT_GE(allocations.load(), 1);
}

TEST(SpinLoopAllocationTest, NoAllocationFromFirstSpinToStop) {
  struct Layout {
    const char* name;
    bool showCount, showRunning, brief, summary, table, logToFile;
  } layouts[] = {
      {"list", false, false, false, false, false, false},
      {"list -m -i", true, true, false, false, false, false},
      {"list -m -i -t", true, true, false, true, false, false},
      {"list to a file, progress lines", true, true, false, false, false, true},
      {"table -t", false, false, false, true, true, false},
      {"brief with summary", false, false, true, true, false, false},
      {"brief to a file", false, false, true, true, false, true},
  };
  int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(nullFd, 0);
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    RunSettings settings;
    settings.spinLimit = 600000;  // some 3000 jackpots: brief lines and progress lines too
    settings.showCount = layout.showCount;
    settings.showRunning = layout.showRunning;
    settings.brief = layout.brief;
    settings.summary = layout.summary;
    settings.table = layout.table;
    settings.logToFile = layout.logToFile;

    OutputStream standardOutput(nullFd, "", false, false);
    OutputStream standardError(nullFd, "", false, true);
    OutputStream logFile(nullFd, "out.log", false, false);
    standardError.flushFirst(&standardOutput);
    Streams streams;
    streams.message = &standardError;
    streams.standardOutput = &standardOutput;
    streams.log = layout.logToFile ? &logFile : &standardOutput;
    streams.info = &standardOutput;

    CountingReport counted;
    counted.log.streams = &streams;
    RandomSource random;
    random.seed(1);
    auto counters = std::make_unique<RunCounters>();
    EXPECT_TRUE(runSpins(settings, random, *counters, makeCountingReport(counted), streams));
    EXPECT_EQ(counters->spinCount, 600000);
    EXPECT_GT(counters->jackpotCount, 2000);
    EXPECT_EQ(counted.spinPhaseAllocations, 0);
  }
  ::close(nullFd);
}

}  // namespace
