// The seeds' first draws lie on a lattice: the k-th draws of the runs from seeds s and s + 1 are
// a fixed step apart on the generator's cycle, so over many seeds the first spins of the runs win
// far more evenly, or more unevenly, at some lengths than independent draws would (at 1/437, 13
// of the 65,536 runs have their first jackpot at spin 8, against 147.6 expected). Redraws move
// the runs off the lattice within a few hundred spins. A study of many seeds whose only failures
// are short base-mode dry spells is told so in one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/statistics/fairness_map.h"

namespace study {

// A dry spell no longer than this counts as one of the runs' first few hundred spins.
inline constexpr uint64_t kSeedingSpins = 300;
// The runs a study needs for the lattice to show.
inline constexpr uint64_t kSeedingRuns = 10000;

// The studies of the map whose every failure is the base-mode residual scan at a dry spell of at
// most kSeedingSpins, when each study has at least kSeedingRuns runs.
std::vector<size_t> seedingOnly(const FairnessMap& map, uint64_t runsPerStudy);

// The line that says so, naming the study or counting them; empty when there is none.
std::string textSeedingNote(const FairnessMap& map, const std::vector<Setting>& settings, uint64_t runsPerStudy);

}  // namespace study
