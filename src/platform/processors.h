// How many processors the process may run on, as both programs share their work among threads.
#pragma once

// The processors of the process's CPU affinity; 1 when it cannot be read.
unsigned processorsOfThisProcess();
