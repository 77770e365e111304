/*
 * Turns studies and their runs into CSV lines. A study passes once through studyRow, which appends
 * each column's name and value together, and csvHeader and csvStudy each keep one half of that
 * row. The header comes from a default study, so the set and order of columns must not depend on a
 * study's data; a test that was not made leaves empty fields instead. The table of runs has no
 * such tie: its header and rows are written out separately.
 */
#include <cmath>

#include "study/number_text.h"
#include "study/writers.h"

namespace study {

namespace {

// One CSV row of a study, built column by column with the JSON's names, nested ones joined by
// dots; an empty field stands for none (null in the JSON).
struct Row {
  std::string header, values;
  void add(const std::string& name, const std::string& value) {
    header += (header.empty() ? "" : ",") + name;
    // The comma hangs on the text so far being non-empty, so the first column must have a value:
    // an empty one would lose its comma and shift the row. Nothing is quoted, so names and values
    // must hold no comma.
    values += (values.empty() ? "" : ",") + value;
  }
  void add(const std::string& name, uint64_t value) { add(name, std::to_string(value)); }
  void add(const std::string& name, const std::optional<double>& value) { add(name, value ? shortest(*value) : ""); }
  // The name comes with its trailing dot: "chain_length." gives chain_length.p_value.
  void addP(const std::string& name, const std::optional<PValue>& p) {
    add(name + "p_value", p ? shortest(p->value) : "");
    // An infinite or NaN logarithm leaves only this field empty; p_value is still written.
    add(name + "log10_p_value", p && std::isfinite(p->log10) ? shortest(p->log10) : "");
  }
};

void addFigure(Row& row, const std::string& name, const Figure& f) {
  row.add(name + ".observed", f.observed);
  row.add(name + ".expected", f.expected);
  row.add(name + ".long_run", f.longRun);
  row.add(name + ".standard_error", f.standardError);
  row.add(name + ".z", f.z);
}

// `rate` decides whether the rate test's columns exist, t.rate only whether they are filled, so a
// law must get the same `rate` for every study.
void addLaw(Row& row, const std::string& name, const LawFit& fit, bool rate) {
  const LawTests& t = fit.tests;
  row.add(name + ".ended", fit.ended);
  row.add(name + ".cut_off", fit.cut);
  row.add(name + ".longest", fit.longest);
  // The statistic and its degrees of freedom are shown only with a p-value; without one both stay
  // empty, whatever the fields hold.
  row.add(name + ".chi_square", t.fit.pValue ? std::optional<double>(t.fit.chiSquare) : std::nullopt);
  row.add(name + ".degrees_of_freedom", t.fit.pValue ? std::to_string(t.fit.freedom) : "");
  row.addP(name + ".", t.fit.pValue);
  row.add(name + ".largest_residual.length", t.scan ? std::to_string(t.scan->length) : "");
  row.add(name + ".largest_residual.z", t.scan ? std::optional<double>(t.scan->z) : std::nullopt);
  row.addP(name + ".largest_residual.", t.scan ? std::optional<PValue>(t.scan->adjusted) : std::nullopt);
  if (rate) {
    row.add(name + ".rate_test.z", t.rate ? std::optional<double>(t.rate->z) : std::nullopt);
    row.addP(name + ".rate_test.", t.rate ? std::optional<PValue>(t.rate->p) : std::nullopt);
  }
}

Row studyRow(const StudyResult& s) {
  Row row;
  row.add("odds", std::to_string(s.odds));
  row.add("factor", std::to_string(s.factor));
  row.add("period", s.period ? "true" : "false");
  row.add("runs", s.runs);
  row.add("draws", s.draws);
  row.add("spins", s.spins);
  row.add("jackpots", s.jackpots);
  row.add("variations", s.variations);
  row.add("chains_begun", s.chainsBegun);
  row.add("chains_finished", s.chainsFinished);
  row.add("overlap.runs_meeting_another", s.overlap.runsMeetingAnother);
  row.add("overlap.repeated_draw_share", shortest(s.overlap.repeatedDrawShare));
  row.add("overlap.counted_draws", s.overlap.countedDraws);
  addFigure(row, "spins_per_jackpot", s.spinsPerJackpot);
  addFigure(row, "variation_share", s.variationShare);
  addFigure(row, "mean_chain_length", s.meanChainLength);
  row.add("lottery_share_test.z", s.lotteryShare ? std::optional<double>(s.lotteryShare->z) : std::nullopt);
  row.addP("lottery_share_test.", s.lotteryShare ? std::optional<PValue>(s.lotteryShare->p) : std::nullopt);
  addLaw(row, "chain_length", s.chainLength, false);
  addLaw(row, "dry_spell.base", s.dry[kBase], true);
  addLaw(row, "dry_spell.raised", s.dry[kRaised], true);
  row.add("per_run.jackpots.mean", shortest(s.jackpotsPerRun.mean));
  row.add("per_run.jackpots.standard_deviation", shortest(s.jackpotsPerRun.deviation));
  row.add("per_run.longest_chain.mean", shortest(s.maxChainPerRun.mean));
  row.add("per_run.longest_dry_spell.mean", shortest(s.longestDryPerRun.mean));
  return row;
}

}  // namespace

std::string csvHeader() { return studyRow(StudyResult{}).header + "\n"; }

std::string csvStudy(const StudyResult& study) { return studyRow(study).values + "\n"; }

std::string runsHeader() {
  return "odds,factor,seed,spins,jackpots,variations,chains_begun,chains_finished,chain_total,max_chain,"
         "longest_dry_spell,draws,counted_spins,counted_draws\n";
}

// seeds[i] is the seed of runs[i], so there must be at least as many seeds as runs. No runs give
// an empty text.
std::string runsRows(int odds, int factor, const std::vector<int>& seeds, const std::vector<RunFigures>& runs) {
  std::string out;
  std::string prefix = std::to_string(odds) + ',' + std::to_string(factor) + ',';
  for (size_t i = 0; i < runs.size(); ++i) {
    const RunFigures& r = runs[i];
    const PlayCounts& p = r.played;
    // The order is that of runsHeader and must change with it. The last two columns come from
    // r.piece, not from r.played.
    out += prefix + std::to_string(seeds[i]) + ',' + std::to_string(p.spins) + ',' + std::to_string(p.jackpots) +
           ',' + std::to_string(p.variations) + ',' + std::to_string(p.chainsBegun) + ',' +
           std::to_string(p.chainsFinished) + ',' + std::to_string(p.chainTotal) + ',' + std::to_string(r.maxChain) +
           ',' + std::to_string(r.longestDry) + ',' + std::to_string(p.draws) + ',' +
           std::to_string(r.piece.counts.spins) + ',' + std::to_string(r.piece.counts.draws) + '\n';
  }
  return out;
}

}  // namespace study
