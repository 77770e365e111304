/*
 * Reads the process's affinity with sched_getaffinity, as a count or as a byte mask, and works out
 * from several such masks how many threads one process should take.
 */
#include "platform/processors.h"

#include <sched.h>

#include <bit>

unsigned processorsOfThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1u;
}

std::vector<unsigned char> processorMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  std::vector<unsigned char> mask(CPU_SETSIZE / 8, 0);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask[static_cast<size_t>(cpu / 8)] |= static_cast<unsigned char>(1u << (cpu % 8));
  return mask;
}

unsigned shareOfProcessors(const std::vector<std::vector<unsigned char>>& masks, size_t mine) {
  const std::vector<unsigned char>& own = masks[mine];
  unsigned processors = 0;
  for (unsigned char byte : own) processors += static_cast<unsigned>(std::popcount(byte));
  // Past this point the mask has a bit set and so overlaps itself, which keeps sharing at least 1
  // for the division below.
  if (processors == 0) return 1;
  unsigned sharing = 0, before = 0;  // the masks that overlap this one, and those of them before it
  for (size_t other = 0; other < masks.size(); ++other) {
    bool overlaps = false;
    for (size_t i = 0; i < own.size() && i < masks[other].size() && !overlaps; ++i) overlaps = (own[i] & masks[other][i]) != 0;
    if (!overlaps) continue;
    ++sharing;
    if (other < mine) ++before;
  }
  // With 8 processors and 3 identical masks, the first two get 3 and the last gets 2.
  unsigned share = processors / sharing + (before < processors % sharing ? 1 : 0);
  return share > 0 ? share : 1;
}
