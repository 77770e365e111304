/*
 * Runs the cluster interface in one process: reductions leave the vectors alone, votes return
 * their input, and work is handed out from one atomic counter.
 */
#include "study/cluster/cluster.h"

namespace study::cluster {

void start(int*, char***) {}
void finish() {}
int rank() { return 0; }
int size() { return 1; }
bool anyOf(bool value) { return value; }
bool fromFirst(bool value) { return value; }
int maxOfAll(int value) { return value; }
std::vector<std::vector<unsigned char>> masksOnThisMachine(const std::vector<unsigned char>& own, size_t& mine) {
  mine = 0;
  return {own};
}
void sumIntoFirst(std::vector<uint64_t>&) {}
void maxIntoFirst(std::vector<uint64_t>&) {}

Dispenser::Dispenser(size_t count, size_t chunk, std::atomic<uint64_t>* handedOut, FaultHook)
    : count_(count), chunk_(chunk), handedOut_(handedOut) {}
Dispenser::~Dispenser() = default;
size_t Dispenser::next() {
  size_t first = next_.fetch_add(chunk_, std::memory_order_relaxed);
  // With count_ 10 and chunk_ 4, a counter at 8 returns 8 and one at 12 returns 10, the end mark.
  return first < count_ ? first : count_;
}
void Dispenser::finish() {}
void Dispenser::serve() {}

}  // namespace study::cluster
