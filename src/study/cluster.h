// The processes of one study job: this one alone, or the ranks of an MPI job when the program is
// built with DRAVO_MPI and started by mpirun or srun. Every rank runs the same command line and
// plays its share of the runs; rank 0 alone writes. The collective calls below must be made by
// every rank, in the same order.
#pragma once

#include <cstdint>
#include <vector>

namespace study::cluster {

// Starts the job's communication; first thing in main. Without MPI it does nothing.
void start(int* argc, char*** argv);
// Ends it; every rank calls it before it returns from main.
void finish();

int rank();  // this process's number, 0 to size() - 1; 0 without MPI
int size();  // the job's processes; 1 without MPI

// Whether any rank says `value`.
bool anyOf(bool value);
// Rank 0's `value`, on every rank.
bool fromFirst(bool value);
// The sums, and the maxima, over the ranks of every element, into rank 0's `data` (in the same
// order on every rank; integer sums, so the result is the same whatever the rank count). The
// other ranks' `data` is left undefined.
void sumIntoFirst(std::vector<uint64_t>& data);
void maxIntoFirst(std::vector<uint64_t>& data);

}  // namespace study::cluster
