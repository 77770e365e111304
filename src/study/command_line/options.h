// The command line of dravo-study: what to play, how, and where the results go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/request/generator.h"

namespace study {

enum class Format { Text, Json, Csv };
enum class ProgressMode { Auto, Always, Never };

// A night's balance as players count it: the balls a jackpot pays (a variation jackpot its own
// number), the spins that 1,000 yen buys (the "rotation") and what a ball costs. Every spin costs
// the same, 1000 / (yenPerBall * rotation) balls, in either mode.
struct BalanceAsked {
  uint64_t balls = 0;
  uint64_t variationBalls = 0;
  double rotation = 0;
  double yenPerBall = 4;
};

struct StudyOptions {
  std::vector<int> odds{391};
  std::vector<int> factors{7};
  std::vector<std::pair<int, int>> pairs;  // --pairs: odds and factor of each study, in order
  std::vector<int> seeds;            // all 65536 unless --seeds names some
  uint64_t spins = 100000;           // per run, when jackpots is 0
  uint64_t jackpots = 0;             // per run; 0: the run is limited by spins
  bool period = false;               // each setting plays the generator's whole period once
  Generator generator = Generator::Machine;  // --generator: whose draws the runs play
  unsigned threads = 0;              // 0: one per processor this process may run on
  Format format = Format::Text;
  ProgressMode progress = ProgressMode::Auto;
  std::string output;                // empty: standard output
  std::string runs;                  // one CSV row per run; empty: none
  std::string report;                // the HTML report; empty: none
  std::optional<BalanceAsked> balance;  // --balls and --rotation: each night's balance
  bool cells = false;                // --cells: a large map's JSON keeps each law's cells
  std::vector<std::pair<int, int>> detail;  // --detail: the settings the report gives a full section
};

// What the command line asks for: a study, a text to print and leave (help, version), or a
// mistake to report.
struct ParsedCommandLine {
  enum class Action { Study, Print, Error } action = Action::Study;
  StudyOptions options;
  std::string text;  // Print: the text for standard output; Error: the message, without a newline
};

// Long options as GNU's getopt_long takes them: "--name value" or "--name=value", any
// unambiguous beginning of a name for the name, options and operands in any order, and "--"
// ending the options; "-h" is "--help". Help and version act where they stand, the values are
// checked once the whole line is read.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// The studies asked for, as odds and factor, in order: --pairs, or every combination of --odds
// and --factor.
std::vector<std::pair<int, int>> settingsOf(const StudyOptions& options);

// The line that follows an error message on standard error, as GNU tools write it.
std::string tryHelpText();

inline constexpr const char* kProgramName = "dravo-study";

}  // namespace study
