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

#include "report/output_stream.h"
#include "report/run_report.h"
#include "run/run_spins.h"
#include "run_spins_alone.h"

namespace {

// Replaces the program's global new and delete so that allocations can be counted while a flag is
// up, then plays runs whose report raises and lowers that flag around the spins. The wrapper
// report forwards each operation to the real one, so the measured path is the one a normal run
// takes. The flag and the count are globals shared by the allocation functions, the wrapper and
// the tests, so a measurement has to zero the count, raise the flag, do the work and lower the
// flag before reading. One test shows that the counter reacts, the other expects zero for each
// layout.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Counts the request before trying it, so a failed allocation counts too. The counter is atomic so
// that no increment is lost if several threads allocate; relaxed order is enough because it guards
// no other data.
void* allocate(size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc may return null for a size of zero, which would look like exhaustion here, so one byte
  // is requested instead.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocateAligned(size_t size, std::align_val_t alignment) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  size_t align = static_cast<size_t>(alignment);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
  // requires: 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
  void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// Every form of global new and delete in this test program goes through the counter.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// Callers of this form expect null on failure, and an exception leaving a noexcept function would
// end the program, so bad_alloc is caught here.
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
// Memory from aligned_alloc is released with free just like memory from malloc, so the aligned
// forms need no separate path. Releases are not counted.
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
  RunReporting reporting;
  RunReport inner;  // the real operations, on `reporting`
  // Stays at -1 until endLog stores the count, so a run that never gets there cannot pass for one
  // with zero allocations.
  long spinPhaseAllocations = -1;
};

CountingReport& countedOf(void* context) { return *static_cast<CountingReport*>(context); }

RunReport makeCountingReport(CountingReport& counted, const RunSettings& settings) {
  counted.inner = makeRunReport(counted.reporting, settings);
  RunReport report = counted.inner;
  // Each operation now receives the CountingReport as its context, so each one needs a forwarder
  // that hands the inner report its own context back.
  report.context = &counted;
  report.beginLog = [](void* context, const RunSettings& settings) {
    CountingReport& c = countedOf(context);
    c.inner.beginLog(c.inner.context, settings);
    const Streams& streams = *c.reporting.streams;
    for (OutputStream* stream : {streams.message, streams.log, streams.info}) stream->reserve(1);
    // Zeroed before the flag goes up, which also discards the count left by the previous layout.
    allocations = 0;
    counting = true;
  };
  report.logJackpot = [](void* context, const RunSettings& settings, const JackpotEntry& entry) {
    CountingReport& c = countedOf(context);
    return c.inner.logJackpot(c.inner.context, settings, entry);
  };
  // An absent operation stays null in the copy, so runSpins sees the same set of operations as in
  // the real report; a forwarder would call through null.
  if (counted.inner.logProgress != nullptr)
    report.logProgress = [](void* context, const RunSettings& settings, const JackpotEntry& entry) {
      CountingReport& c = countedOf(context);
      return c.inner.logProgress(c.inner.context, settings, entry);
    };
  report.endLog = [](void* context, const RunSettings& settings, const RunCounters& counters) {
    counting = false;
    CountingReport& c = countedOf(context);
    c.spinPhaseAllocations = allocations;
    c.inner.endLog(c.inner.context, settings, counters);
  };
  report.writeSummary = [](void* context, const RunSettings& settings, const RunCounters& counters) {
    CountingReport& c = countedOf(context);
    c.inner.writeSummary(c.inner.context, settings, counters);
  };
  if (counted.inner.nextWanted != nullptr)
    report.nextWanted = [](void* context, const RunSettings& settings, uint32_t jackpotCount) {
      CountingReport& c = countedOf(context);
      return c.inner.nextWanted(c.inner.context, settings, jackpotCount);
    };
  return report;
}

// The counter sees what it should: otherwise a pass would prove nothing.
TEST(RunSpinsAllocationTest, CounterSeesAllocations) {
  allocations = 0;
  counting = true;
  auto text = std::make_unique<std::string>(1000, 'x');
  // Lowered before the assertions, whose own allocations would otherwise be counted.
  counting = false;
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Writing the text out puts the allocation to real use, since a compiler may drop a new whose
  // result is unused.
  EXPECT_EQ(::write(fd, text->data(), text->size()), 1000);
  ::close(fd);
  EXPECT_GE(allocations.load(), 1);
}

TEST(RunSpinsAllocationTest, NoAllocationFromFirstSpinToStop) {
  struct Layout {
    const char* name;
    // The rows below fill these flags in this order: "list -m -i" sets showCount and showRunning
    // and leaves the other four false.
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

    // Created before runSpins, so this allocation falls outside the counted phase; it has to
    // outlive the run because the report keeps a pointer to it.
    auto counted = std::make_unique<CountingReport>();
    counted->reporting.streams = &streams;
    RandomSource random;
    random.seed(1);
    auto counters = std::make_unique<RunCounters>();
    EXPECT_TRUE(runSpins(bestSpinEngine(), settings, random, *counters, makeCountingReport(*counted, settings), streams));
    EXPECT_EQ(counters->spinCount, 600000);
    // Guards against an empty success: zero allocations mean little unless many jackpots went
    // through the log.
    EXPECT_GT(counters->jackpotCount, 2000);
    EXPECT_EQ(counted->spinPhaseAllocations, 0);
  }
  ::close(nullFd);
}

}  // namespace
