// How many processors the process may run on, as both programs share their work among threads.
#pragma once

#include <cstddef>
#include <vector>

// The processors of the process's CPU affinity; 1 when it cannot be read.
unsigned processorsOfThisProcess();

// The process's CPU affinity, a bit a processor (processor i is bit i % 8 of byte i / 8); empty
// when it cannot be read.
std::vector<unsigned char> processorMask();

// The threads for the process whose mask is masks[mine], among processes of one machine that may
// each run on the processors of its mask: its processors shared evenly with every process whose
// mask overlaps its own (itself included), the earlier ones taking one more where they do not
// divide; at least 1. An empty mask counts as one processor of its own.
unsigned shareOfProcessors(const std::vector<std::vector<unsigned char>>& masks, size_t mine);
