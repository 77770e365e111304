#include <mpi.h>

#include <cstdio>
#include <cstdlib>

#include "study/cluster.h"

namespace study::cluster {

namespace {

int myRank = 0;
int ranks = 1;

// MPI's failures end the whole job: a rank that cannot take part would leave the others waiting.
void check(int result, const char* what) {
  if (result == MPI_SUCCESS) return;
  std::fprintf(stderr, "dravo-study: rank %d: %s failed\n", myRank, what);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::abort();
}

// MPI_Reduce counts in int: large vectors go in pieces.
void reduceIntoFirst(std::vector<uint64_t>& data, MPI_Op op) {
  constexpr size_t kPiece = size_t{1} << 24;
  for (size_t at = 0; at < data.size(); at += kPiece) {
    int count = static_cast<int>(data.size() - at < kPiece ? data.size() - at : kPiece);
    void* send = myRank == 0 ? MPI_IN_PLACE : static_cast<void*>(data.data() + at);
    check(MPI_Reduce(send, data.data() + at, count, MPI_UINT64_T, op, 0, MPI_COMM_WORLD), "MPI_Reduce");
  }
}

}  // namespace

void start(int* argc, char*** argv) {
  // The runner's threads make no MPI calls; only the main thread does.
  int provided = 0;
  if (MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
    std::fprintf(stderr, "dravo-study: MPI_Init_thread failed\n");
    std::exit(1);
  }
  check(MPI_Comm_rank(MPI_COMM_WORLD, &myRank), "MPI_Comm_rank");
  check(MPI_Comm_size(MPI_COMM_WORLD, &ranks), "MPI_Comm_size");
}

void finish() { MPI_Finalize(); }

int rank() { return myRank; }
int size() { return ranks; }

bool anyOf(bool value) {
  int mine = value ? 1 : 0, any = 0;
  check(MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_LOR, MPI_COMM_WORLD), "MPI_Allreduce");
  return any != 0;
}

bool fromFirst(bool value) {
  int shared = value ? 1 : 0;
  check(MPI_Bcast(&shared, 1, MPI_INT, 0, MPI_COMM_WORLD), "MPI_Bcast");
  return shared != 0;
}

void sumIntoFirst(std::vector<uint64_t>& data) { reduceIntoFirst(data, MPI_SUM); }
void maxIntoFirst(std::vector<uint64_t>& data) { reduceIntoFirst(data, MPI_MAX); }

}  // namespace study::cluster
