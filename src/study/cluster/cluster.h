// The processes of one study job: this one alone, or the ranks of an MPI job when the program is
// built with DRAVO_MPI and started by mpirun or srun. Every rank runs the same command line and
// plays its share of the runs; rank 0 alone writes. The collective calls below must be made by
// every rank, in the same order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "study/faults/faults.h"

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
// The largest `value` of any rank, on every rank.
int maxOfAll(int value);
// The processor masks (CPU affinity, a bit a processor, as processorMask gives) of the ranks of
// the job on this machine, this one's at `mine`: they share its processors.
std::vector<std::vector<unsigned char>> masksOnThisMachine(const std::vector<unsigned char>& own, size_t& mine);
// The sums, and the maxima, over the ranks of every element, into rank 0's `data` (in the same
// order on every rank; integer sums, so the result is the same whatever the rank count). The
// other ranks' `data` is left undefined.
void sumIntoFirst(std::vector<uint64_t>& data);
void maxIntoFirst(std::vector<uint64_t>& data);

// Thrown on the ranks of a job when another rank has failed and said why: this one ends quietly
// with `status`, as every rank does.
struct FailedElsewhere {
  int status;
};

// Hands the indices 0 to count - 1 out in chunks to the threads of every rank, first come first
// served, so that no rank idles while others still have runs to play. Rank 0 keeps the count
// and serves the other ranks from a thread of its own; the others ask it for each chunk. Made
// by every rank for each study, and finished by each before its next collective call. Where rank
// 0's thread cannot start, every rank takes a fixed share instead (agreed when it is made).
class Dispenser {
 public:
  // On rank 0, `handedOut` (when given) counts the indices handed to the other ranks; `faults`
  // may keep its thread from starting (FaultPoint::ThreadStart).
  Dispenser(size_t count, size_t chunk, std::atomic<uint64_t>* handedOut = nullptr, FaultHook faults = nullptr);
  ~Dispenser();
  Dispenser(const Dispenser&) = delete;
  Dispenser& operator=(const Dispenser&) = delete;

  // The first index of the next chunk of `chunk()` indices (the last one may be shorter), or
  // count() when none is left. Any of this rank's threads may call it.
  size_t next();
  // Once this rank's threads have all stopped asking: tells rank 0, or on rank 0 waits until
  // every rank has.
  void finish();

  size_t count() const { return count_; }
  size_t chunk() const { return chunk_; }

 private:
  void serve();  // rank 0's thread for the other ranks

  size_t count_, chunk_;
  [[maybe_unused]] std::atomic<uint64_t>* handedOut_;
  std::atomic<size_t> next_{0};  // rank 0: the next index to hand out
  [[maybe_unused]] bool remote_ = false;     // the chunks come from rank 0 over MPI
  [[maybe_unused]] bool fixedShare_ = false; // rank r takes the chunks r, r + ranks, ...
  std::mutex ask_;               // one MPI call at a time from this rank's threads
  [[maybe_unused]] bool exhausted_ = false;  // a remote rank has been told that nothing is left
  std::thread server_;
  [[maybe_unused]] bool finished_ = false;   // finish() has been called
};

}  // namespace study::cluster
