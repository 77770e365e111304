// The engine's public face: the settings and counters of one run, what the engine reports for
// each jackpot, the report operations, and the one call that plays a run's spins. A second
// program links dravo_engine with this header alone; the engine knows nothing of how the
// reports are written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/random_source.h"

class IdealSource;  // engine/ideal_source.h

// The options of one run, filled by the command line and read by the loop and the reports.
struct RunSettings {
  int32_t spinLimit = 100000;   // stop when spinCount equals this; -1 stands for no limit
  int32_t jackpotLimit = -1;    // stop when jackpotCount equals this; -1 stands for no limit
  bool showCount = false;       // list layout: jackpot count before each dry spell
  bool showRunning = false;     // list layout: spins so far and average after each dry spell
  bool brief = false;           // brief layout: one line every 1000 jackpots
  bool summary = false;         // end-of-run summary on the info stream
  bool table = false;           // ten-column table layout
  bool logToFile = false;       // the log goes to a file named on the command line
  int16_t drawLimit = 32453;    // largest multiple of denominator not above 32767 (drawLimitOf)
  int16_t denominator = 391;    // base odds are 1/denominator, at least 4
  int16_t multiplier = 7;       // winning bound in the raised mode; no range is enforced
};

// The bound of the spin draw: the largest multiple of the denominator not above 32767, so that
// every remainder is equally likely.
constexpr int16_t drawLimitOf(int16_t denominator) {
  return static_cast<int16_t>(32767 / denominator * denominator);
}

// Every chain length that the 16-bit chain counter can hold has its own histogram cell, indexed by
// the length's 16-bit pattern, so no length can reach outside the table.
inline constexpr size_t kHistogramCells = 65536;
inline size_t histogramIndex(int16_t length) { return static_cast<uint16_t>(length); }

// The counters of one run. All wrap at their width.
struct RunCounters {
  int32_t spinCount = 0;       // spins made
  int32_t jackpotCount = 0;    // jackpots won
  int32_t dryCount = 0;        // spins since the previous jackpot, the current spin included
  int32_t variationCount = 0;  // variation jackpots
  int32_t seriesCount = 0;     // chains begun
  int32_t chainTotal = 0;      // sum of the lengths of all finished chains
  int16_t chainLength = 0;     // jackpots in the running chain so far
  int16_t maxChain = 0;        // length of the longest finished chain
  int16_t raisedLeft = 0;      // jackpots left before the raised mode ends: 0, 1 or 2
  int16_t threshold = 1;       // a spin wins when its draw mod denominator is below this
  std::array<int16_t, kHistogramCells> chainHistogram{};  // finished chains per length
};

// The counters but their histogram, as a fresh run has them: what saving, restoring and
// resetting a run's place take, the histogram being too large to copy.
struct CounterScalars {
  int32_t spinCount = 0, jackpotCount = 0, dryCount = 0, variationCount = 0, seriesCount = 0, chainTotal = 0;
  int16_t chainLength = 0, maxChain = 0, raisedLeft = 0, threshold = 1;
};
inline CounterScalars scalarsOf(const RunCounters& c) {
  return {c.spinCount,  c.jackpotCount, c.dryCount, c.variationCount, c.seriesCount,
          c.chainTotal, c.chainLength,  c.maxChain, c.raisedLeft,     c.threshold};
}
inline void restoreScalars(RunCounters& c, const CounterScalars& k) {
  c.spinCount = k.spinCount, c.jackpotCount = k.jackpotCount, c.dryCount = k.dryCount;
  c.variationCount = k.variationCount, c.seriesCount = k.seriesCount, c.chainTotal = k.chainTotal;
  c.chainLength = k.chainLength, c.maxChain = k.maxChain, c.raisedLeft = k.raisedLeft, c.threshold = k.threshold;
}

enum class JackpotKind : uint8_t {
  Normal,             // outside the raised mode, not a variation jackpot
  Variation,          // switches the raised mode on or renews it
  NormalInVariation,  // not a variation jackpot, won while the raised mode is in force
};

// What the loop reports for one jackpot, with the counts as they stand after it.
struct JackpotEntry {
  JackpotKind kind;
  int32_t dryCount;
  int32_t jackpotCount;
  int32_t spinCount;
};

// The jackpots of a play collected for the report, in place of a call for each: the engine
// appends every jackpot's entry, in order, and hands the batch over when it is full.
struct JackpotBatch {
  JackpotEntry* entries = nullptr;
  uint32_t capacity = 0;  // at least 1
  uint32_t count = 0;     // the entries filled so far
};

// The report operations. A null operation does nothing. logJackpot and logProgress return false
// when their output has failed, and the engine then stops spinning. The engine plays the spins
// and calls logJackpot and logProgress; beginLog, endLog and writeSummary belong to the run
// around it (runSpins).
struct RunReport {
  void* context = nullptr;
  void (*beginLog)(void* context, const RunSettings&) = nullptr;
  // Each jackpot that nextWanted asks for, with the counts after it.
  bool (*logJackpot)(void* context, const RunSettings&, const JackpotEntry&) = nullptr;
  // After logJackpot, with the same entry; the report itself decides whether it writes anything.
  bool (*logProgress)(void* context, const RunSettings&, const JackpotEntry&) = nullptr;
  void (*endLog)(void* context, const RunSettings&, const RunCounters&) = nullptr;
  void (*writeSummary)(void* context, const RunSettings&, const RunCounters&) = nullptr;
  // The report's schedule: the first jackpot count after `jackpotCount`, in the counter's
  // wrapping order, that logJackpot or logProgress act on. The engine may leave the jackpots
  // before it unreported, and so play them faster. Null: every jackpot.
  uint32_t (*nextWanted)(void* context, const RunSettings&, uint32_t jackpotCount) = nullptr;
  // With a batch, every jackpot goes to it and to nothing else (logJackpot, logProgress and the
  // schedule are not used): takeBatch gets it as it fills, right after its last jackpot, and it
  // is empty again after the call, whose false stops the engine there as a failed report does.
  // What the batch holds when the play returns is the caller's to take.
  JackpotBatch* batch = nullptr;
  bool (*takeBatch)(void* context, const RunSettings&, const JackpotBatch&) = nullptr;
};

// A schedule that wants no jackpot before the count has gone all the way round: with it and no
// operations, a play reports nothing and takes the engine's quietest path.
inline uint32_t wantsNoJackpot(void*, const RunSettings&, uint32_t jackpotCount) { return jackpotCount - 1u; }

// The ways to play spins: the reference loop, and the fast engine with each of its instruction
// sets. Every one plays exactly the same spins.
enum class SpinEngine : uint8_t { Reference, Portable, Avx2, Avx512 };

// Whether this build and this processor can run the engine.
bool spinEngineSupported(SpinEngine engine);
// The fastest engine that this build and this processor can run.
SpinEngine bestSpinEngine();
// "reference", "portable", "avx2" or "avx512".
const char* spinEngineName(SpinEngine engine);

// The stop test, made after every spin: a limit is met when its counter equals it.
inline bool stopMet(const RunSettings& settings, const RunCounters& counters) {
  return counters.spinCount == settings.spinLimit || counters.jackpotCount == settings.jackpotLimit;
}

// Plays spins from `counters` with `random` until the spin or jackpot limit is met, reporting
// the jackpots the report wants. Returns false when a report's output failed; the counters and
// `random` then stand right after that jackpot. `engine` must be supported.
bool playSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
               const RunReport& report);

// The same, where the base mode's blocks of the run's denominator were made beforehand
// (base_blocks.h, null for none): the engine that reads them plays the same spins, faster.
class BaseBlocks;
bool playSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
               const RunReport& report, const BaseBlocks* blocks);

// The same rules played by the reference loop on the ideal source's draws instead of the
// machine's generator, to tell what is the generator's and what is chance. The play also ends,
// returning true, before a spin that would start once the source has made the draws it was
// limited to (IdealSource::limitDraws).
bool playSpins(const RunSettings& settings, IdealSource& random, RunCounters& counters, const RunReport& report);
