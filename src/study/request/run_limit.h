// How long each run of a study is: a number of spins, a number of jackpots, or the generator's
// whole output period once. Every stage reads the run's length from here.
#pragma once

#include <cstdint>

namespace study {

struct RunLimit {
  uint64_t spins = 100000;  // per run, when jackpots is 0 and period is false
  uint64_t jackpots = 0;    // per run; 0: the run is limited by spins
  // The whole output period, once, from the first seed: each study is one run of 2^31 draws.
  bool period = false;

  // The spins the engine is given: a whole period asks for more spins than 2^31 draws can hold,
  // so that the period's end stops the run.
  uint64_t engineSpins() const { return period ? uint64_t{1} << 32 : spins; }
  uint64_t engineJackpots() const { return period ? 0 : jackpots; }
};

}  // namespace study
