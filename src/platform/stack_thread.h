// A thread on a stack of its own, given back to the system as soon as the thread is joined. The C
// library keeps the stacks of the threads it made for later ones; under a limit on the address
// space (ulimit -v) those kept stacks would starve the memory that the rest of the program needs
// once the threads are done.
#pragma once

#include <pthread.h>

#include <functional>

class StackThread {
 public:
  StackThread() = default;
  ~StackThread() { join(); }
  StackThread(const StackThread&) = delete;
  StackThread& operator=(const StackThread&) = delete;

  // Runs `body` on a new thread with a stack as large as the process's stack limit (8 MiB where
  // it has none). False, with nothing started, when the stack or the thread cannot be had.
  bool start(std::function<void()> body);
  // Waits for the thread, if one was started, and unmaps its stack.
  void join();

 private:
  static void* run(void* self);

  std::function<void()> body_;
  void* stack_ = nullptr;  // the mapping, its guard page first
  unsigned long mapped_ = 0;
  pthread_t thread_{};
  bool started_ = false;
};
