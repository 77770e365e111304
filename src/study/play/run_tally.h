// One run of a study, played by the engine with every jackpot reported, and what it leaves: the
// run's own figures as played, and the dry spells and chains of its counted piece added to the
// thread's histograms.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/waypoints.h"
#include "study/request/generator.h"

namespace study {

// Lengths below the bound have a bin each; every length from the bound on shares the last bin,
// which also keeps how far past the bound its pieces went, so that the risk set of the tail is
// exact. Ended pieces and pieces cut off by the stop are counted apart.
class LengthHistogram {
 public:
  explicit LengthHistogram(size_t bound) : ended_(bound + 1), cut_(bound + 1) {}

  size_t bound() const { return ended_.size() - 1; }
  void end(uint64_t length) { add(ended_, endedPast_, length); }
  void cut(uint64_t length) { add(cut_, cutPast_, length); }
  // Takes end(length) back, but for the longest piece, which the caller keeps and puts back.
  void unend(uint64_t length) {
    size_t bin = length < ended_.size() - 1 ? static_cast<size_t>(length) : ended_.size() - 1;
    if (bin == ended_.size() - 1) endedPast_ -= length - bin;
    --ended_[bin];
  }
  void restoreLongest(uint64_t longest) { longest_ = longest; }

  uint64_t endedAt(size_t bin) const { return ended_[bin]; }
  uint64_t cutAt(size_t bin) const { return cut_[bin]; }
  // The sum of (length - bound) over the pieces in the last bin.
  uint64_t pastBound() const { return endedPast_ + cutPast_; }
  uint64_t longest() const { return longest_; }  // ended or cut

  void add(const LengthHistogram& other);
  void clear();

  // The histogram as words, for combining the ranks of a job: the counts, which add up, and the
  // longest piece, which is a maximum. Unpacking reads what packing wrote and returns the rest.
  void packSums(std::vector<uint64_t>& words) const;
  void packMaxima(std::vector<uint64_t>& words) const;
  const uint64_t* unpackSums(const uint64_t* words);
  const uint64_t* unpackMaxima(const uint64_t* words);

 private:
  void add(std::vector<uint64_t>& bins, uint64_t& past, uint64_t length) {
    if (length > longest_) longest_ = length;
    if (length >= bins.size() - 1) {
      past += length - (bins.size() - 1);
      length = bins.size() - 1;
    }
    ++bins[length];
  }
  std::vector<uint64_t> ended_, cut_;
  uint64_t endedPast_ = 0, cutPast_ = 0;
  uint64_t longest_ = 0;
};

inline constexpr size_t kDryBound = 65536;  // dry spells: exact bins up to 65535 spins
inline constexpr size_t kChainBound = 256;  // chains: exact bins up to 255 jackpots

enum Mode : size_t { kBase = 0, kRaised = 1 };

// The dry spells of each mode and the chains that the pieces of one thread's runs hold, in one
// study. Its size is fixed whatever the runs.
struct PieceHistograms {
  LengthHistogram dry[2]{LengthHistogram(kDryBound), LengthHistogram(kDryBound)};  // by Mode
  LengthHistogram chains{kChainBound};

  void add(const PieceHistograms& other);
  void clear();
  // As LengthHistogram's, for all three.
  void packSums(std::vector<uint64_t>& words) const;
  void packMaxima(std::vector<uint64_t>& words) const;
  void unpackSums(const uint64_t* words);
  void unpackMaxima(const uint64_t* words);
};

// What a run or a piece of it adds up to, 64-bit.
struct PlayCounts {
  uint64_t spins = 0;
  uint64_t jackpots = 0;
  uint64_t variations = 0;
  uint64_t chainsBegun = 0;
  uint64_t chainsFinished = 0;
  uint64_t chainTotal = 0;  // jackpots in the finished chains
  uint64_t draws = 0;       // draws of the generator, redraws and lotteries included

  PlayCounts& operator+=(const PlayCounts& other) {
    spins += other.spins, jackpots += other.jackpots, variations += other.variations;
    chainsBegun += other.chainsBegun, chainsFinished += other.chainsFinished, chainTotal += other.chainTotal;
    draws += other.draws;
    return *this;
  }
};

// The piece of a run whose draws the study counts: from its start on the output cycle to the
// next start of another run of the study, or to its own end, whichever comes first. The pieces
// of a study share no draw, so its tests count each draw once.
struct Piece {
  PlayCounts counts;
  bool cut = false;  // it ends at another run's start, before the run's own end
  uint64_t zeroDraws = 0;  // its draws of value 0 (cycle_map.h), set by the study
  uint64_t budget = 0;     // the draws its spins may start within (cycle_map.h), set by the study
};

// One run's figures as played. The longest dry spell counts the one cut off by the stop.
struct RunFigures {
  PlayCounts played;
  uint64_t maxChain = 0;    // the longest finished chain
  uint64_t longestDry = 0;
  Piece piece;

  // The figures as words, for combining the ranks of a job, in one order both ways.
  static constexpr size_t kWords = 18;
  void pack(uint64_t* words) const;
  void unpack(const uint64_t* words);
};

// A run's settings: odds 1/odds, the raising factor, and `spins` (1 to 2^32) or `jackpots` per run.
RunSettings runSettings(int odds, int factor, uint64_t spins, uint64_t jackpots);

// Makes `counters` those of a fresh run, after a run whose longest finished chain was
// `maxChain`: only the histogram cells it can have touched are cleared.
void resetCounters(RunCounters& counters, uint64_t maxChain);

// What playRun needs besides the run's settings and seed.
struct RunPlay {
  SpinEngine engine = SpinEngine::Reference;
  uint64_t countedDraws = 0;  // the piece takes the spins that start within these draws
  bool stopAtCut = false;     // the run itself ends where its piece does (a whole period)
  RunCounters* counters;      // those of a fresh run; left as the run ends
  RunCounters* scratch;       // the histogram all zero; left so
  // Tests only: the spins of a run's first stretch, in place of one that stops short of the
  // counted draws, to make it pass them and be played again.
  uint64_t firstStretch = 0;
  // Ideal: the run plays a stream of its own, seeded from its seed, on the reference loop, its
  // piece cut at the same counted draws; the engine above is not used.
  Generator generator = Generator::Machine;
};

// The jackpots that a run's report takes from the engine at a time: the stop is seen between
// two batches.
inline constexpr uint32_t kJackpotBatch = 256;

// Plays one run from `seed` and adds its piece's dry spells and chains to `tally`. False when
// `stop` was seen set: the run was cut short and neither the tally nor `figures` may be used.
// The piece's zero draws are left to the study.
bool playRun(const RunPlay& play, const RunSettings& settings, uint16_t seed, PieceHistograms& tally,
             RunFigures& figures, const std::atomic<bool>& stop);

// What a stretch of a run between two waypoints, or from one to the run's end, leaves beside its
// dry spells and the chains begun in it, which go to the tally: its counts, and the chains at its
// two ends, whose lengths only the run as a whole knows.
struct StretchFigures {
  PlayCounts counts;         // the chain running at the start is not among the finished
  uint64_t maxChain = 0;     // of the chains begun and finished in it
  uint64_t longestDry = 0;
  bool carried = false;      // a chain was running at its start
  uint64_t carriedEnd = 0;   // that chain's jackpots in it, when it finished in it; else 0
  uint64_t openChain = 0;    // the jackpots in it of the chain running at its end, 0 for none
};

// Plays the stretch of a run from waypoint `from` to the waypoint `jackpots` jackpots later, or,
// with `jackpots` 0, the spins that start within its next `bound` draws, the dry spell in progress
// there cut off; adds its dry spells and chains to `tally`. False when `stop` was seen set. The
// blocks in `play` as for playRun.
bool playRunStretch(const RunPlay& play, const RunSettings& settings, const Waypoint& from, uint64_t jackpots,
                    uint64_t bound, PieceHistograms& tally, StretchFigures& stretch, const std::atomic<bool>& stop);

}  // namespace study
