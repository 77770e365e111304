#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "study/cluster/cluster.h"

namespace study::cluster {

namespace {

int myRank = 0;
int ranks = 1;
bool threadsMayCall = false;  // MPI takes calls from any thread, one at a time

// The dispenser's messages to rank 0, and its answers.
constexpr int kAsk = 101;       // a rank wants a chunk
constexpr int kFinished = 102;  // a rank's threads are done
constexpr int kChunk = 103;     // the answer: the chunk's first index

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
  // The runner's threads ask rank 0 for work, one call at a time. Without that level of thread
  // support the ranks share the runs by a fixed rule instead.
  int provided = 0;
  if (MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
    std::fprintf(stderr, "dravo-study: MPI_Init_thread failed\n");
    std::exit(1);
  }
  threadsMayCall = provided >= MPI_THREAD_SERIALIZED;
  check(MPI_Comm_rank(MPI_COMM_WORLD, &myRank), "MPI_Comm_rank");
  check(MPI_Comm_size(MPI_COMM_WORLD, &ranks), "MPI_Comm_size");
}

void finish() { MPI_Finalize(); }

int rank() { return myRank; }
int size() { return ranks; }

int maxOfAll(int value) {
  int largest = value;
  check(MPI_Allreduce(&value, &largest, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD), "MPI_Allreduce");
  return largest;
}

std::vector<std::vector<unsigned char>> masksOnThisMachine(const std::vector<unsigned char>& own, size_t& mine) {
  MPI_Comm machine;
  check(MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, myRank, MPI_INFO_NULL, &machine),
        "MPI_Comm_split_type");
  int count = 1, index = 0;
  check(MPI_Comm_size(machine, &count), "MPI_Comm_size");
  check(MPI_Comm_rank(machine, &index), "MPI_Comm_rank");
  // Every rank's mask has the same size: the C library's processor set.
  const int bytes = static_cast<int>(own.size());
  std::vector<unsigned char> all(own.size() * static_cast<size_t>(count));
  check(MPI_Allgather(own.data(), bytes, MPI_UNSIGNED_CHAR, all.data(), bytes, MPI_UNSIGNED_CHAR, machine),
        "MPI_Allgather");
  MPI_Comm_free(&machine);
  std::vector<std::vector<unsigned char>> masks;
  for (int r = 0; r < count; ++r)
    masks.emplace_back(all.begin() + r * bytes, all.begin() + (r + 1) * bytes);
  mine = static_cast<size_t>(index);
  return masks;
}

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

Dispenser::Dispenser(size_t count, size_t chunk, std::atomic<uint64_t>* handedOut, FaultHook faults)
    : count_(count), chunk_(chunk), handedOut_(handedOut) {
  if (ranks == 1) return;
  bool served = threadsMayCall;
  if (served && myRank == 0) {
    try {
      if (faultAt(faults, FaultPoint::ThreadStart))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      server_ = std::thread(&Dispenser::serve, this);
    } catch (const std::system_error&) {
      served = false;
    }
  }
  fixedShare_ = !fromFirst(served);
  remote_ = !fixedShare_ && myRank != 0;
}

Dispenser::~Dispenser() {
  if (!finished_) finish();
}

size_t Dispenser::next() {
  if (fixedShare_) {
    // A fixed share: rank r takes the chunks r, r + ranks, ...; next_ counts this rank's chunks.
    size_t k = next_.fetch_add(1, std::memory_order_relaxed);
    size_t first = (k * static_cast<size_t>(ranks) + static_cast<size_t>(myRank)) * chunk_;
    return first < count_ ? first : count_;
  }
  if (!remote_) {
    size_t first = next_.fetch_add(chunk_, std::memory_order_relaxed);
    return first < count_ ? first : count_;
  }
  std::lock_guard<std::mutex> lock(ask_);
  if (exhausted_) return count_;
  unsigned long long first = 0;
  check(MPI_Send(nullptr, 0, MPI_BYTE, 0, kAsk, MPI_COMM_WORLD), "MPI_Send");
  check(MPI_Recv(&first, 1, MPI_UNSIGNED_LONG_LONG, 0, kChunk, MPI_COMM_WORLD, MPI_STATUS_IGNORE), "MPI_Recv");
  if (first >= count_) exhausted_ = true;
  return first < count_ ? static_cast<size_t>(first) : count_;
}

void Dispenser::serve() {
  // Every other rank says it is finished once; until then it may ask for chunks.
  // It polls with short sleeps: a blocking receive would keep a processor busy waiting, which
  // rank 0's own threads need for their runs.
  for (int finished = 0; finished < ranks - 1;) {
    MPI_Status status;
    int pending = 0;
    check(MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &pending, &status), "MPI_Iprobe");
    if (!pending) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    check(MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD, &status), "MPI_Recv");
    if (status.MPI_TAG == kFinished) {
      ++finished;
      continue;
    }
    unsigned long long first = next_.fetch_add(chunk_, std::memory_order_relaxed);
    if (handedOut_ != nullptr && first < count_)
      handedOut_->fetch_add(std::min(chunk_, count_ - static_cast<size_t>(first)), std::memory_order_relaxed);
    check(MPI_Send(&first, 1, MPI_UNSIGNED_LONG_LONG, status.MPI_SOURCE, kChunk, MPI_COMM_WORLD), "MPI_Send");
  }
}

void Dispenser::finish() {
  finished_ = true;
  if (remote_) check(MPI_Send(nullptr, 0, MPI_BYTE, 0, kFinished, MPI_COMM_WORLD), "MPI_Send");
  if (server_.joinable()) server_.join();
}

}  // namespace study::cluster
