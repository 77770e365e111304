// Helpers shared by the tests: expected texts in the build's encoding, and running the built
// program in a temporary directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

// The UTF-8 text converted to the build's encoding, with every "\n" as CR LF.
std::string encoded(const std::string& utf8);

// The same bytes with CR LF as "\n" and converted back to UTF-8, for readable failure messages.
std::string decoded(const std::string& bytes);

struct ProgramResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal
};

// A fresh, empty directory that is removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const;   // contents of a file in it ("" if none)
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

// Runs the built dravo with these arguments (argv[0] excluded) in `directory`. Standard output
// goes to `stdoutPath` when one is given (a path such as /dev/full), else it is captured. With an
// `openFileLimit` the program may hold only descriptors below it; it inherits none above 2. The
// standard descriptors in `closedFds` (0, 1, 2) are closed when it starts; a closed standard
// output or standard error captures nothing.
ProgramResult runDravo(const std::vector<std::string>& args, const std::string& directory,
                       const std::string& stdoutPath = "", int openFileLimit = 0,
                       const std::vector<int>& closedFds = {});

// The bytes split at every CR LF; a last piece without a line end is kept too.
std::vector<std::string> splitLines(const std::string& bytes);

// The set-up and closing messages as UTF-8 (pass them through encoded()), coloured or plain.
std::string bannerText(bool colour);
std::string settingsText(int denominator, int multiplier, bool colour);
std::string closingText(bool colour);

// Settings for a run at 1/denominator with the largest drawLimit that is a multiple of it, and
// every other setting at its default.
RunSettings settingsFor(int16_t denominator, int16_t multiplier, int32_t spinLimit, int32_t jackpotLimit);
