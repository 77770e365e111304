// Where the runs of a study lie on the generator's output cycle. Every seed starts the run at its
// own place on the one cycle of 2^31 draws, so a long run plays into the draws that another run
// starts with; the study counts each run's draws only up to the next start.
#pragma once

#include <cstdint>
#include <vector>

namespace study {

// For each seed, in the order given: the draws from its start to the next start of any of the
// seeds along the cycle; the whole period for a seed alone. The seeds are distinct, 0 to 65535.
std::vector<uint64_t> countedDrawsOf(const std::vector<int>& seeds);

}  // namespace study
