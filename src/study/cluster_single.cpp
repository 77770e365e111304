/*
 * Answers for a group of one process, so combining across ranks leaves each value as it was.
 */
#include "study/cluster.h"

namespace study::cluster {

void start(int*, char***) {}
void finish() {}
int rank() { return 0; }
int size() { return 1; }
bool anyOf(bool value) { return value; }
bool fromFirst(bool value) { return value; }
void sumIntoFirst(std::vector<uint64_t>&) {}
void maxIntoFirst(std::vector<uint64_t>&) {}

}  // namespace study::cluster
