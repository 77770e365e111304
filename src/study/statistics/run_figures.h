// What a run of a study adds up to: its figures as played and its counted piece's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace study {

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

}  // namespace study
