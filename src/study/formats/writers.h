// The study's results as text, JSON or CSV (standard output or --output), and the per-run CSV
// of --runs. Everything but the JSON's speed object depends on the results alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/statistics/fairness_map.h"
#include "study/request/request.h"
#include "study/statistics/run_figures.h"
#include "study/statistics/study_result.h"

namespace study {

struct Speed {
  unsigned threads = 1;  // per rank
  unsigned ranks = 1;    // the processes of the job
  double seconds = 0;
  double spinsPerSecond = 0;
};

// A study's spins per jackpot against the first study's, with --pairs: the difference of each
// figure, and on distinct draws its standard error. The two studies play the same seeds and cut
// their pieces at the same starts, so each seed's two pieces are a pair: the error is that of the
// paired differences, and the correlation of the pairs is given beside it. Where the pieces
// cannot be paired (a whole period's one run) the two are taken as independent.
struct Comparison {
  Setting setting, against;
  std::optional<double> observed, expected, longRun, distinctObserved, distinctExpected, standardError, z;
  std::optional<double> correlation;
};
// A study's figure on the pieces and each piece's share of its error, for pairing.
struct PairedFigure {
  Setting setting;
  Figure figure;
  std::optional<double> pairedError, correlation;  // against the first study
};
std::vector<Comparison> comparisonsOf(const std::vector<PairedFigure>& figures);
std::string textComparisons(const std::vector<Comparison>& comparisons);

// "100000 spins", "3 jackpots", "the whole period (2147483648 draws)".
std::string runLengthText(const RunLimit& limit);

// A study's runs and their length, the heading of its part: "65536 runs of 100000 spins".
std::string runsOfText(uint64_t runs, const RunLimit& limit);

// Each format in parts, so that a study is written as soon as it ends and the memory stays that
// of the study in hand: an opening, a part per study, and a closing with what needs every study
// (the fairness map of all their tests, the speed).
std::string textStudy(const StudyResult& study, const RunLimit& limit);
std::string textFairness(const FairnessMap& map, const std::vector<Setting>& settings);
// The options are recorded in the JSON, so that a result says what made it.
// A compact map's options (compact_map.h) say whether its studies keep their cells.
std::string jsonOpening(const Request& request, bool compact);
// A study without each law's cells (its "lengths") unless `cells`.
std::string jsonStudy(const StudyResult& study, bool first, bool cells);
std::string jsonClosing(const FairnessMap& map, const std::vector<Setting>& settings,
                        const std::vector<Comparison>& comparisons, const Speed& speed);
// With the balance's columns when it was asked for.
std::string csvHeader(bool balance);
// A study's row; with --pairs, `comparison` holds its comparison with the first study.
std::string csvStudy(const StudyResult& study, const Comparison* comparison);


// The results in the format asked for, a study at a time; it keeps only each study's tests. The
// text of a compact map (compact_map.h) is written at the end, a line a setting.
class ResultStream {
 public:
  explicit ResultStream(const Request& request);
  std::string opening() const;
  std::string study(const StudyResult& study);
  std::string closing(const Speed& speed) const;
  // A study's figure, paired with the first study's.
  PairedFigure paired(const StudyResult& study);
  // With --pairs, which setting pays more often than the first, in words (answers.h).
  std::vector<std::string> pairsAnswers() const;
  // The tests of the studies so far, in order: the family of the fairness map.
  const std::vector<TestEntry>& tests() const { return tests_; }

 private:
  const Request& request_;
  bool compact_;
  std::vector<TestEntry> tests_;
  std::vector<Setting> settings_;
  std::vector<PairedFigure> spinsPerJackpot_;  // with --pairs, for the comparisons
  std::vector<double> firstDeviations_;        // the first study's pieces' shares of its error
};

// The per-run CSV: its header line, and the rows of one study's runs in seed order.
std::string runsHeader();
std::string runsRows(int odds, int factor, const std::vector<int>& seeds, const std::vector<RunFigures>& runs);

}  // namespace study
