// The study's results as text, JSON or CSV (standard output or --output), and the per-run CSV
// of --runs. Everything but the JSON's speed object depends on the results alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/options.h"
#include "study/run_tally.h"
#include "study/study_result.h"

namespace study {

struct Speed {
  unsigned threads = 1;  // per rank
  unsigned ranks = 1;    // the processes of the job
  double seconds = 0;
  double spinsPerSecond = 0;
};

std::string textReport(const std::vector<StudyResult>& studies, const RunLimit& limit);
// "100000 spins", "3 jackpots", "the whole period (2147483648 draws)".
std::string runLengthText(const RunLimit& limit);
// The options are recorded in the JSON, so that a result says what made it.
std::string jsonReport(const std::vector<StudyResult>& studies, const StudyOptions& options, const Speed& speed);
std::string csvReport(const std::vector<StudyResult>& studies);

// The per-run CSV: its header line, and the rows of one study's runs in seed order.
std::string runsHeader();
std::string runsRows(int odds, int factor, const std::vector<int>& seeds, const std::vector<RunFigures>& runs);

}  // namespace study
