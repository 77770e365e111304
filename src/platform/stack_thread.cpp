/*
 * Maps a stack, runs the stored body on it in a pthread, and unmaps it in join; the new thread
 * works through this object, which must outlive it.
 */
#include "platform/stack_thread.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace {

unsigned long stackSize() {
  constexpr unsigned long kDefault = 8ul << 20, kLeast = 1ul << 20;
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kDefault;
  return limit.rlim_cur < kLeast ? kLeast : static_cast<unsigned long>(limit.rlim_cur);
}

}  // namespace

void* StackThread::run(void* self) {
  static_cast<StackThread*>(self)->body_();
  return nullptr;
}

bool StackThread::start(std::function<void()> body) {
  // Waits out any earlier thread before its stack and body are replaced.
  join();
  const unsigned long page = static_cast<unsigned long>(::sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages: 8388609 bytes with 4096-byte pages become 8392704.
  const unsigned long size = (stackSize() + page - 1) / page * page;
  void* stack = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return false;
  ::mprotect(stack, page, PROT_NONE);  // the guard below the stack: an overflow faults
  // Stored before the thread is created, since run reads it through the object at once.
  body_ = std::move(body);
  pthread_attr_t attributes;
  bool made = ::pthread_attr_init(&attributes) == 0;
  pthread_t thread{};
  made = made && ::pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page, size) == 0 &&
         ::pthread_create(&thread, &attributes, &StackThread::run, this) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!made) {
    ::munmap(stack, size + page);
    body_ = nullptr;
    return false;
  }
  stack_ = stack;
  mapped_ = size + page;
  thread_ = thread;
  started_ = true;
  return true;
}

void StackThread::join() {
  // Makes a repeated join, such as the destructor's after an explicit one, do nothing.
  if (!started_) return;
  ::pthread_join(thread_, nullptr);
  ::munmap(stack_, mapped_);
  started_ = false;
  stack_ = nullptr;
  body_ = nullptr;
}
