// Independent parts of one computation shared among a few threads: each part is done once, by
// whichever thread takes it first, and writes only what is its own, so the result is the same on
// any number of threads.
#pragma once

#include <cstddef>
#include <functional>

// Does work(0) to work(parts - 1) on this thread and on up to threads - 1 others, each thread
// taking the next part as it finishes one. A thread that cannot start leaves its parts to the
// others. An exception from a part is thrown here once every thread has stopped (the first one
// thrown; the parts not yet begun are left).
void shareWork(unsigned threads, size_t parts, const std::function<void(size_t)>& work);
