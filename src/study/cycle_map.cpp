#include "study/cycle_map.h"

#include <algorithm>
#include <numeric>

#include "engine/draw_count.h"

namespace study {

std::vector<uint64_t> countedDrawsOf(const std::vector<int>& seeds) {
  std::vector<uint32_t> positions(seeds.size());
  for (size_t i = 0; i < seeds.size(); ++i) positions[i] = cyclePosition(static_cast<uint32_t>(seeds[i]));
  std::vector<size_t> order(seeds.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
  std::vector<uint64_t> gaps(seeds.size());
  for (size_t k = 0; k < order.size(); ++k) {
    uint64_t here = positions[order[k]], next = positions[order[(k + 1) % order.size()]];
    // Distinct seeds lie at distinct places, so only a seed alone meets its own start.
    gaps[order[k]] = order.size() == 1 ? kOutputPeriod : (next + kOutputPeriod - here) % kOutputPeriod;
  }
  return gaps;
}

}  // namespace study
