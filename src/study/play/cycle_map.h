// Where the runs of a study lie on the generator's output cycle. Every seed starts the run at its
// own place on the one cycle of 2^31 draws, so a long run plays into the draws that another run
// starts with; the study counts each run's draws only up to the next start.
//
// The places of the seeds also mark the draws of value 0: the draw that makes a state below 2^16
// is 0, and those states are the seeds. So the draw right before a run's start is always 0, a
// win in every mode, and a piece cut there would be cut where the data say.
#pragma once

#include <cstdint>
#include <vector>

namespace study {

class CycleMap {
 public:
  // The places of all 65,536 seeds, found once.
  CycleMap();
  // The process's one map, made on first use: every study's places are the same.
  static const CycleMap& shared();

  // For each seed, in the order given: the draws its run may count. Its piece takes every spin
  // that starts before them (the last may take a draw or two past them); they end 3 draws before
  // the next start of any of the seeds along the cycle, so that only a spin with two redraws
  // reaches the draw 0 before it. The whole period but those 3 draws for a seed alone. The seeds
  // are distinct, 0 to 65535.
  std::vector<uint64_t> countedDraws(const std::vector<int>& seeds) const;

  // The draws of value 0 among the `draws` draws of the run from `seed`: one for each seed whose
  // place they run into.
  uint64_t zeroDraws(int seed, uint64_t draws) const;

 private:
  std::vector<uint32_t> place_;   // by seed
  std::vector<uint32_t> sorted_;  // the places in order
  std::vector<uint32_t> rank_;    // by seed: its place's index in sorted_
};

// Every seed's cyclePosition (draw_count.h), found for all at once.
std::vector<uint32_t> seedPlaces();

}  // namespace study
