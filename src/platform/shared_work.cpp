/*
 * The calling thread and its helpers run the same loop, drawing part numbers from one atomic
 * counter until it passes the last part or a part has thrown.
 */
#include "platform/shared_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "platform/stack_thread.h"

void shareWork(unsigned threads, size_t parts, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex guard;
  auto take = [&] {
    try {
      for (size_t part = next++; part < parts && !failed.load(); part = next++) work(part);
    } catch (...) {
      std::lock_guard<std::mutex> lock(guard);
      if (!failure) failure = std::current_exception();
      failed.store(true);
    }
  };
  // The caller takes parts too, so 8 threads and 3 parts need only 2 helpers.
  const size_t helpers = threads > 1 && parts > 1 ? std::min<size_t>(threads, parts) - 1 : 0;
  std::unique_ptr<StackThread[]> others;
  if (helpers > 0) {
    try {
      others = std::make_unique<StackThread[]>(helpers);
      for (size_t i = 0; i < helpers && others[i].start(take); ++i) {
      }
    } catch (const std::bad_alloc&) {
      // The threads started so far, and this one, share the parts.
    }
  }
  take();
  // The helpers use this function's locals by reference, so all must end before it returns or
  // rethrows.
  if (others)
    for (size_t i = 0; i < helpers; ++i) others[i].join();
  if (failure) std::rethrow_exception(failure);
}
