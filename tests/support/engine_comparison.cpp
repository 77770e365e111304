/*
 * Plays the same run with the reference loop and with a fast engine, then compares what each
 * reported and the state each ended in. play() copies the starting counters, gives playSpins a
 * report whose context is that run's own Recorder, and returns the recorder, counters and final
 * generator state together. The callbacks fold entries into a running checksum and store them only
 * when asked, so long runs can be compared without holding their entries.
 */
#include "engine_comparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Everything a run reports: the entries of logJackpot and logProgress (kept, or folded into a
// checksum for long runs), and a failure of the log after a given number of jackpots.
struct Recorder {
  Comparison how;
  // Counts logJackpot calls, or takeBatch calls when batching. It is raised before the comparison
  // with failAfter, so 1 fails the first call and -1 never matches.
  int64_t calls = 0;
  uint64_t checksum = 0;
  std::vector<JackpotEntry> entries;
  std::vector<JackpotEntry> progress;
  // The storage that batch.entries points into, so it must not be resized while a run is going on.
  std::vector<JackpotEntry> batchSpace;
  JackpotBatch batch;

  void keep(const JackpotEntry& e) {
    add(e, 0);
    if (how.keepEntries) entries.push_back(e);
  }
  void add(const JackpotEntry& e, int salt) {
    // Casting through uint32_t first keeps a negative jackpotCount from sign-extending over the
    // higher bits.
    uint64_t word = (static_cast<uint64_t>(static_cast<uint32_t>(e.dryCount)) << 32) ^
                    static_cast<uint32_t>(e.spinCount) ^ (static_cast<uint64_t>(e.kind) << 61) ^
                    (static_cast<uint64_t>(static_cast<uint32_t>(e.jackpotCount)) << 17) ^ static_cast<uint64_t>(salt);
    // The multiplication makes the order of entries count, and the added constant makes even a
    // zero word change a zero checksum.
    checksum = (checksum ^ word) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
};

// The next multiple of 1000 in the counter's wrapping order, as the brief log's schedule has it.
uint32_t nextThousand(uint32_t count) {
  for (;;) {
    // Read as signed, so the remainder takes the count's sign: 1500 goes to 2000, 2000 to 3000,
    // and -1500 to -1000.
    int64_t value = static_cast<int32_t>(count);
    int64_t rest = value % 1000;
    int64_t next = value + (rest > 0 ? 1000 - rest : rest < 0 ? -rest : 1000);
    // The 64-bit sum can pass INT32_MAX without overflowing. From 2147483647 it gives 2147484000,
    // so the search restarts at -2147483648 and returns -2147483000 on the second pass.
    if (next <= INT32_MAX) return static_cast<uint32_t>(static_cast<int32_t>(next));
    count = 0x80000000u;
  }
}

// The report keeps raw pointers to the recorder and its batch, so the recorder must stay in place
// until the run ends.
RunReport recordingReport(Recorder& recorder) {
  RunReport report;
  report.context = &recorder;
  report.logJackpot = [](void* context, const RunSettings&, const JackpotEntry& entry) {
    Recorder& r = *static_cast<Recorder*>(context);
    r.add(entry, 0);
    if (r.how.keepEntries) r.entries.push_back(entry);
    return ++r.calls != r.how.failAfter;
  };
  report.logProgress = [](void* context, const RunSettings&, const JackpotEntry& entry) {
    Recorder& r = *static_cast<Recorder*>(context);
    // The salt of 1 tells a progress entry from a jackpot with the same figures.
    r.add(entry, 1);
    if (r.how.keepEntries) r.progress.push_back(entry);
    return true;
  };
  if (recorder.how.thousands)
    report.nextWanted = [](void*, const RunSettings&, uint32_t count) { return nextThousand(count); };
  if (recorder.how.batch > 0) {
    recorder.batchSpace.assign(recorder.how.batch, JackpotEntry{});
    recorder.batch = JackpotBatch{recorder.batchSpace.data(), recorder.how.batch, 0};
    report.batch = &recorder.batch;
    report.takeBatch = [](void* context, const RunSettings&, const JackpotBatch& batch) {
      Recorder& r = *static_cast<Recorder*>(context);
      // Only full batches are expected here; play() collects a partly filled last one after the
      // run.
      EXPECT_EQ(batch.count, batch.capacity);
      for (uint32_t i = 0; i < batch.count; ++i) r.keep(batch.entries[i]);
      return ++r.calls != r.how.failAfter;
    };
  }
  return report;
}

}  // namespace

bool sameEntry(const JackpotEntry& a, const JackpotEntry& b) {
  return a.kind == b.kind && a.dryCount == b.dryCount && a.jackpotCount == b.jackpotCount &&
         a.spinCount == b.spinCount;
}

namespace {

std::string describe(const RunCounters& c) {
  return "spins " + std::to_string(c.spinCount) + " jackpots " + std::to_string(c.jackpotCount) + " dry " +
         std::to_string(c.dryCount) + " variations " + std::to_string(c.variationCount) + " series " +
         std::to_string(c.seriesCount) + " chainTotal " + std::to_string(c.chainTotal) + " chain " +
         std::to_string(c.chainLength) + " max " + std::to_string(c.maxChain) + " raised " +
         std::to_string(c.raisedLeft) + " threshold " + std::to_string(c.threshold);
}

struct Run {
  bool finished = false;
  uint32_t state = 0;
  Recorder recorder;
  std::unique_ptr<RunCounters> counters = std::make_unique<RunCounters>();
};

Run play(SpinEngine engine, const RunSettings& settings, uint32_t state, const Comparison& how) {
  Run run;
  if (how.start != nullptr) *run.counters = *how.start;
  // Must come before recordingReport, which reads these options to choose the callbacks and size
  // the batch.
  run.recorder.how = how;
  RandomSource random;
  random.state = state;
  run.finished = playSpins(engine, settings, random, *run.counters, recordingReport(run.recorder), how.blocks);
  run.state = random.state;
  // What the play left in its batch.
  for (uint32_t i = 0; i < run.recorder.batch.count; ++i) run.recorder.keep(run.recorder.batch.entries[i]);
  return run;
}

}  // namespace

// Empty when how.keepEntries is false, since the entries are then only checksummed.
std::vector<JackpotEntry> referenceEntries(const RunSettings& settings, uint32_t state, const Comparison& how) {
  return play(SpinEngine::Reference, settings, state, how).recorder.entries;
}

std::vector<SpinEngine> fastEngines() {
  std::vector<SpinEngine> engines;
  for (SpinEngine engine : {SpinEngine::Portable, SpinEngine::Avx2, SpinEngine::Avx512})
    if (spinEngineSupported(engine)) engines.push_back(engine);
  return engines;
}

void expectSameAsReference(const RunSettings& settings, uint32_t state, const Comparison& how) {
  Run reference = play(SpinEngine::Reference, settings, state, how);
  for (SpinEngine engine : fastEngines()) {
    SCOPED_TRACE(std::string(spinEngineName(engine)) + " 1/" + std::to_string(settings.denominator) + " x" +
                 std::to_string(settings.multiplier) + " -n" + std::to_string(settings.spinLimit) + " -w" +
                 std::to_string(settings.jackpotLimit) + " state " + std::to_string(state));
    Run fast = play(engine, settings, state, how);
    EXPECT_EQ(fast.finished, reference.finished);
    EXPECT_EQ(fast.state, reference.state);
    EXPECT_EQ(fast.recorder.checksum, reference.recorder.checksum);
    // The sizes are asserted because the loop indexes both lists. Without kept entries both are
    // empty, and the checksum alone compares what was reported.
    ASSERT_EQ(fast.recorder.entries.size(), reference.recorder.entries.size());
    for (size_t i = 0; i < reference.recorder.entries.size(); ++i)
      ASSERT_TRUE(sameEntry(fast.recorder.entries[i], reference.recorder.entries[i])) << "jackpot " << i;
    ASSERT_EQ(fast.recorder.progress.size(), reference.recorder.progress.size());
    for (size_t i = 0; i < reference.recorder.progress.size(); ++i)
      ASSERT_TRUE(sameEntry(fast.recorder.progress[i], reference.recorder.progress[i])) << "progress " << i;
    EXPECT_EQ(describe(*fast.counters), describe(*reference.counters));
    // Compared apart because describe() leaves the histogram out.
    EXPECT_TRUE(fast.counters->chainHistogram == reference.counters->chainHistogram);
  }
}
