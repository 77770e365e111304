// The command line of dravo-study: what to play, how, and where the results go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace study {

enum class Format { Text, Json, Csv };
enum class ProgressMode { Auto, Always, Never };

struct StudyOptions {
  std::vector<int> odds{391};
  std::vector<int> factors{7};
  std::vector<int> seeds;            // all 65536 unless --seeds names some
  uint64_t spins = 100000;           // per run, when jackpots is 0
  uint64_t jackpots = 0;             // per run; 0: the run is limited by spins
  bool period = false;               // one run of the whole output period from the first seed
  unsigned threads = 0;              // 0: one per processor this process may run on
  Format format = Format::Text;
  ProgressMode progress = ProgressMode::Auto;
  std::string output;                // empty: standard output
  std::string runs;                  // one CSV row per run; empty: none
  std::string report;                // the HTML report; empty: none
};

// What the command line asks for: a study, a text to print and leave (help, version), or a
// mistake to report with the usage.
struct ParsedCommandLine {
  enum class Action { Study, Print, Error } action = Action::Study;
  StudyOptions options;
  std::string text;  // Print: the text for standard output; Error: the message, without a newline
};

ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// The short usage that follows an error message on standard error.
std::string usageText();

inline constexpr const char* kProgramName = "dravo-study";

}  // namespace study
