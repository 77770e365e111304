#include "study/outputs/interruption.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iterator>

namespace study {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::atomic<bool> stopFlag{false};
std::atomic<int> caught{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler uses them");

// The handler reads a slot's name only while its folder is set, which is stored after the name.
struct Temporary {
  std::atomic<int> folder{-1};
  char name[kTemporaryNameSize] = {};
};
Temporary temporaries[8];

extern "C" void onSignal(int number) {
  int expected = 0;
  if (caught.compare_exchange_strong(expected, number)) {
    stopFlag.store(true);
    return;
  }
  // The second signal: what has a name goes (unlinkat is async-signal-safe), then the signal
  // ends the process as it would have without a handler.
  for (Temporary& t : temporaries) {
    int folder = t.folder.load();
    if (folder >= 0) ::unlinkat(folder, t.name, 0);
  }
  std::signal(number, SIG_DFL);
  std::raise(number);
}

sigset_t caughtSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kSignals) sigaddset(&set, number);
  return set;
}

}  // namespace

void catchInterruptions() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: opening a FIFO that has no reader yet returns (EINTR) when a signal comes.
  action.sa_flags = 0;
  for (int number : kSignals) ::sigaction(number, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

const std::atomic<bool>& stopRequested() { return stopFlag; }

int interruptedStatus() { return 128 + caught.load(); }

int rememberTemporary(int folder, const char* name) {
  if (folder < 0 || std::strlen(name) >= kTemporaryNameSize) return -1;
  for (int slot = 0; slot < static_cast<int>(std::size(temporaries)); ++slot) {
    Temporary& t = temporaries[slot];
    if (t.folder.load() >= 0) continue;
    std::strcpy(t.name, name);
    t.folder.store(folder);
    return slot;
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot >= 0 && slot < static_cast<int>(std::size(temporaries))) temporaries[slot].folder.store(-1);
}

SignalsHeld::SignalsHeld() {
  sigset_t set = caughtSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalsHeld::~SignalsHeld() {
  sigset_t set = caughtSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace study
