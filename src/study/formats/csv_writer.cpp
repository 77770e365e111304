/*
 * Writes studies and single runs as CSV. For a study, studyRow adds each column's name and value
 * in the same call, so the header and the rows cannot drift apart: csvHeader runs it on an empty
 * study and keeps the names, csvStudy runs it on a real one and keeps the values. This holds only
 * while the set of columns does not depend on the data, so a missing figure still adds its empty
 * field. The balance is the exception, and the header must be asked for with the same choice as
 * the rows. The table of runs is simpler, with its header written out by hand.
 */
#include <cmath>

#include "study/formats/number_text.h"
#include "study/statistics/verdict.h"
#include "study/formats/writers.h"

namespace study {

namespace {

// A field as RFC 4180 has it: quoted when it holds a comma, a quote or a line break.
std::string quoted(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out("\"");
  // A quote inside the field is doubled: a"b becomes "a""b".
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

// One CSV row of a study, built column by column with the JSON's names, nested ones joined by
// dots and a list's items by their index; an empty field stands for none (null or absent in the
// JSON). Numbers are written so that they read back as the same double.
struct Row {
  // The comma is left out while the text is still empty, so the first column must have a value, as
  // the odds do. An empty first field would lose its comma and shift the row by one.
  std::string header, values;
  void add(const std::string& name, const std::string& value) {
    header += (header.empty() ? "" : ",") + name;
    values += (values.empty() ? "" : ",") + value;
  }
  // A plain double passed to add would land here and lose its fraction, because a conversion
  // between numbers is preferred to building an optional. That is why doubles go through shortest
  // first or come as an optional.
  void add(const std::string& name, uint64_t value) { add(name, std::to_string(value)); }
  void add(const std::string& name, const std::optional<double>& value) {
    // An infinity or a NaN is written as none.
    add(name, value && std::isfinite(*value) ? shortest(*value) : "");
  }
  void addText(const std::string& name, const std::optional<std::string>& text) { add(name, quoted(text.value_or(""))); }
  // "<where>p_value" and "<where>log10_p_value", or another p-value's name for "p_value".
  void addP(const std::string& where, const std::optional<PValue>& p, const std::string& name = "p_value") {
    add(where + name, p ? shortest(p->value) : "");
    // The logarithm still tells the size of a p-value that is too small for a double and reads 0
    // in the column before. It is left empty when it is not finite itself.
    add(where + "log10_" + name, p && std::isfinite(p->log10) ? shortest(p->log10) : "");
  }
};

// Reads one member of a test that may not have been made, so that its column is added empty
// instead of being skipped.
template <typename T>
std::optional<double> numberOr(const std::optional<T>& holder, double T::*member) {
  return holder ? std::optional<double>((*holder).*member) : std::nullopt;
}

void addFigure(Row& row, const std::string& name, const Figure& f) {
  row.add(name + ".observed", f.observed);
  row.add(name + ".expected", f.expected);
  row.add(name + ".long_run", f.longRun);
  row.add(name + ".standard_error", f.standardError);
  row.add(name + ".z", f.z);
  row.add(name + ".distinct_observed", f.distinctObserved);
  row.add(name + ".distinct_expected", f.distinctExpected);
  // An empty reason means that there is none to give, and leaves the field empty.
  row.addText(name + ".expected_none_because", f.whyNone.empty() ? std::nullopt : std::optional(f.whyNone));
}

void addZTest(Row& row, const std::string& name, const std::optional<ZTest>& test) {
  row.add(name + ".z", numberOr(test, &ZTest::z));
  row.addP(name + ".", test ? std::optional<PValue>(test->p) : std::nullopt);
  row.addText(name + ".refuted", test ? test->refuted : std::nullopt);
}

void addSpread(Row& row, const std::string& name, const Spread& spread) {
  row.add(name + ".mean", shortest(spread.mean));
  row.add(name + ".standard_deviation", shortest(spread.deviation));
  for (size_t i = 0; i < kQuantiles.size(); ++i) {
    std::string item = name + ".quantiles." + std::to_string(i);
    row.add(item + ".quantile", shortest(kQuantiles[i]));
    row.add(item + ".value", spread.quantiles[i]);
  }
}

// The columns of the rate are chosen by the caller for each law, not by the fit. Whether a rate
// test was made therefore shows only in empty fields, never in a different number of columns.
void addLaw(Row& row, const std::string& name, const LawFit& fit, bool rate) {
  const LawTests& t = fit.tests;
  row.add(name + ".bound", fit.bound);
  row.add(name + ".ended", fit.ended);
  row.add(name + ".cut_off", fit.cut);
  row.add(name + ".longest", fit.longest);
  // The statistic and its degrees of freedom are written only with a p-value; without one they
  // would read as the result of a test.
  row.add(name + ".chi_square", t.fit.pValue ? std::optional<double>(t.fit.chiSquare) : std::nullopt);
  row.add(name + ".degrees_of_freedom", t.fit.pValue ? std::to_string(t.fit.freedom) : "");
  row.addP(name + ".", t.fit.pValue);
  row.add(name + ".largest_residual.length", t.scan ? std::to_string(t.scan->length) : "");
  row.add(name + ".largest_residual.z", numberOr(t.scan, &ResidualScan::z));
  row.addP(name + ".largest_residual.", t.scan ? std::optional<PValue>(t.scan->adjusted) : std::nullopt);
  // The second call gives the p-value of the worst length by itself, before the correction for the
  // lengths scanned. Its name is put in place of p_value, which makes the columns
  // unadjusted_p_value and log10_unadjusted_p_value.
  row.addP(name + ".largest_residual.", t.scan ? std::optional<PValue>(t.scan->p) : std::nullopt,
           "unadjusted_p_value");
  row.add(name + ".largest_residual.lengths_scanned", t.scan ? std::to_string(t.scan->scanned) : "");
  row.add(name + ".lengths_tested", t.tested);
  row.add(name + ".lengths_certain", t.certain);
  row.addText(name + ".refuted", t.refuted);
  if (rate) {
    row.add(name + ".win_chance", shortest(fit.chance));
    row.add(name + ".machine_win_chance", shortest(fit.machineChance));
    addZTest(row, name + ".rate_test", t.rate);
  }
}

// Writes the same figures in another unit. Mean, deviations and quantiles all grow in proportion
// to the scale: at 4 yen a ball, a mean of -250 balls is written as -1000 yen.
void addBalanceUnit(Row& row, const std::string& name, const NightBalance& b, double scale) {
  row.add(name + ".mean", shortest(scale * b.balls.mean));
  row.add(name + ".standard_deviation", shortest(scale * b.balls.deviation));
  for (size_t i = 0; i < kQuantiles.size(); ++i) {
    std::string item = name + ".quantiles." + std::to_string(i);
    row.add(item + ".quantile", shortest(kQuantiles[i]));
    row.add(item + ".value", shortest(scale * b.balls.quantiles[i]));
  }
  row.add(name + ".expected_mean", shortest(scale * b.expected));
  row.add(name + ".expected_standard_deviation",
          b.expectedDeviation ? std::optional<double>(scale * *b.expectedDeviation) : std::nullopt);
  // The product is formed only when there is a long-run figure; an absent one stays an empty field
  // in both units.
  row.add(name + ".long_run_mean", b.longRun ? std::optional<double>(scale * *b.longRun) : std::nullopt);
}

void addBalance(Row& row, const NightBalance& b) {
  row.add("balance.balls_per_jackpot", b.asked.balls);
  row.add("balance.balls_per_variation_jackpot", b.asked.variationBalls);
  row.add("balance.rotation", shortest(b.asked.rotation));
  row.add("balance.yen_per_ball", shortest(b.asked.yenPerBall));
  row.add("balance.balls_per_spin", shortest(b.ballsPerSpin));
  addBalanceUnit(row, "balance.balls", b, 1);
  addBalanceUnit(row, "balance.yen", b, b.asked.yenPerBall);
  row.add("balance.share_ahead", shortest(b.shareAhead));
  row.add("balance.border", shortest(b.border));
  row.add("balance.long_run_border", b.longRunBorder);
}

void addVerdict(Row& row, const Verdict& v) {
  row.add("verdict.tests", v.tests);
  row.add("verdict.failures", v.failures);
  // The name replaces p_value in both columns, giving verdict.worst_adjusted_p_value and
  // verdict.log10_worst_adjusted_p_value.
  row.addP("verdict.", v.worstAdjusted, "worst_adjusted_p_value");
}

// The --pairs comparison, with the names of the JSON's "comparisons", on the row of the study
// compared with the first; empty elsewhere.
void addComparison(Row& row, const Comparison* c) {
  // A null comparison still adds all ten columns, so that the first study's row is as long as the
  // rows compared with it.
  row.add("against_odds", c ? std::to_string(c->against.odds) : "");
  row.add("against_factor", c ? std::to_string(c->against.factor) : "");
  const std::string name = "spins_per_jackpot_difference.";
  row.add(name + "observed", c ? c->observed : std::nullopt);
  row.add(name + "expected", c ? c->expected : std::nullopt);
  row.add(name + "long_run", c ? c->longRun : std::nullopt);
  row.add(name + "distinct_observed", c ? c->distinctObserved : std::nullopt);
  row.add(name + "distinct_expected", c ? c->distinctExpected : std::nullopt);
  row.add(name + "standard_error", c ? c->standardError : std::nullopt);
  row.add(name + "z", c ? c->z : std::nullopt);
  row.add(name + "correlation", c ? c->correlation : std::nullopt);
}

// The order of the calls is the order of the columns, so moving one changes the layout for whoever
// reads columns by position.
Row studyRow(const StudyResult& s, const Comparison* comparison) {
  Row row;
  row.add("odds", std::to_string(s.setting.odds));
  row.add("factor", std::to_string(s.setting.factor));
  row.add("period", s.period ? "true" : "false");
  row.add("runs", s.runs);
  row.add("draws", s.played.draws);
  row.add("spins", s.played.spins);
  row.add("jackpots", s.played.jackpots);
  row.add("variations", s.played.variations);
  row.add("chains_begun", s.played.chainsBegun);
  row.add("chains_finished", s.played.chainsFinished);
  row.add("chain_total", s.played.chainTotal);
  row.add("overlap.runs_meeting_another", s.overlap.runsMeetingAnother);
  row.add("overlap.repeated_draw_share", shortest(s.overlap.repeatedDrawShare));
  row.add("overlap.counted_draws", s.overlap.countedDraws);
  row.add("overlap.zero_draws", s.overlap.zeroDraws);
  addFigure(row, "spins_per_jackpot", s.spinsPerJackpot);
  addFigure(row, "variation_share", s.variationShare);
  addFigure(row, "mean_chain_length", s.meanChainLength);
  addZTest(row, "lottery_share_test", s.lotteryShare);
  addLaw(row, "chain_length", s.chainLength, false);
  addLaw(row, "dry_spell.base", s.dry[kBase], true);
  addLaw(row, "dry_spell.raised", s.dry[kRaised], true);
  addSpread(row, "per_run.jackpots", s.jackpotsPerRun);
  row.add("per_run.jackpots.expected_mean", s.jackpotsPerRunExpected);
  row.add("per_run.jackpots.expected_standard_deviation", s.jackpotsPerRunDeviation);
  addSpread(row, "per_run.longest_chain", s.maxChainPerRun);
  addSpread(row, "per_run.longest_dry_spell", s.longestDryPerRun);
  // The only columns that depend on the study. Rows with and without a balance do not fit under
  // one header.
  if (s.balance) addBalance(row, *s.balance);
  addVerdict(row, verdictOf(s));
  addComparison(row, comparison);
  return row;
}

}  // namespace

std::string csvHeader(bool balance) {
  // The values computed from this empty study are thrown away, but they are computed, so whatever
  // studyRow calls has to cope with no runs and no tests. The default balance is there only to
  // bring out its columns.
  StudyResult none;
  if (balance) none.balance = NightBalance{};
  return studyRow(none, nullptr).header + "\n";
}

std::string csvStudy(const StudyResult& study, const Comparison* comparison) {
  return studyRow(study, comparison).values + "\n";
}

// These fourteen names must be kept in step by hand with the fields that runsRows joins, as
// nothing ties the two together.
std::string runsHeader() {
  return "odds,factor,seed,spins,jackpots,variations,chains_begun,chains_finished,chain_total,max_chain,"
         "longest_dry_spell,draws,counted_spins,counted_draws\n";
}

// One row for each run, where seeds[i] is the seed of runs[i]; there must be at least as many
// seeds as runs. Without runs the text is empty.
std::string runsRows(int odds, int factor, const std::vector<int>& seeds, const std::vector<RunFigures>& runs) {
  std::string out;
  std::string prefix = std::to_string(odds) + ',' + std::to_string(factor) + ',';
  for (size_t i = 0; i < runs.size(); ++i) {
    const RunFigures& r = runs[i];
    const PlayCounts& p = r.played;
    // Every field is a whole number, so none needs quoting. The last two come from the run's
    // piece, apart from the counts of the run as played.
    out += prefix + std::to_string(seeds[i]) + ',' + std::to_string(p.spins) + ',' + std::to_string(p.jackpots) +
           ',' + std::to_string(p.variations) + ',' + std::to_string(p.chainsBegun) + ',' +
           std::to_string(p.chainsFinished) + ',' + std::to_string(p.chainTotal) + ',' + std::to_string(r.maxChain) +
           ',' + std::to_string(r.longestDry) + ',' + std::to_string(p.draws) + ',' +
           std::to_string(r.piece.counts.spins) + ',' + std::to_string(r.piece.counts.draws) + '\n';
  }
  return out;
}

}  // namespace study
