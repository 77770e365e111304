// The standard descriptors 0, 1 and 2 at start-up. A process may be started with any of them
// closed (`prog >&-`); the first file it opens then takes the lowest free number, and whatever
// the program writes to standard output or standard error lands in that file. A program guards
// against this by calling occupyClosedStandardDescriptors() first thing in main, before anything
// opens a file, and by treating a closed standard output as one that cannot be written:
//
//   int main(int argc, char** argv) {
//     ClosedStandardDescriptors closed = occupyClosedStandardDescriptors();
//     int outputFd = closed.output ? -1 : 1;  // every write to -1 fails (EBADF)
//     ...
//   }
//
// A closed standard error needs nothing more: messages then go to /dev/null, as they go nowhere
// when it is closed. A closed standard input needs nothing either.
#pragma once

// Which of the standard descriptors were closed when occupyClosedStandardDescriptors() looked.
struct ClosedStandardDescriptors {
  bool input = false;   // descriptor 0
  bool output = false;  // descriptor 1
  bool error = false;   // descriptor 2
  bool any() const { return input || output || error; }
};

// Puts /dev/null (read and write) on every one of the descriptors 0, 1 and 2 that is closed, so
// that no file opened afterwards can take its number, and tells which ones were closed. Where
// /dev/null cannot be opened, the root directory is put there instead, read-only, which every
// write fails on. Only a process that may open no descriptor at all (RLIMIT_NOFILE 0) keeps a
// closed one, and it cannot open a file either. Calling it again finds nothing closed.
ClosedStandardDescriptors occupyClosedStandardDescriptors();
