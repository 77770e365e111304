/*
 * Builds the JSON form of a map's results as text in three parts: jsonOpening writes the head and
 * leaves the "studies" array open, each jsonStudy call adds one element, and jsonClosing shuts the
 * array and the document. The parts make valid JSON only when joined in that order, with `first`
 * true for the first study alone. Helpers build one ordered tree per section, so keys come out in
 * the order they are inserted, and nested() indents each tree to its place. Most absent figures
 * become null so that their key stays, while a few optional sections are left out whole.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/draw_count.h"
#include "engine/random_source.h"
#include "platform/version.h"
#include "study/statistics/fairness_map.h"
#include "study/statistics/verdict.h"
#include "study/formats/writers.h"

namespace study {

namespace {

// The layout's version: raised whenever a name or a meaning changes.
constexpr int kFormatVersion = 4;

using Json = nlohmann::ordered_json;

// Null keeps the key in place for a missing value. A NaN or an infinity inside the optional also
// ends up as null, because the library dumps non-finite doubles that way.
Json optionalValue(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// A p-value with its decimal logarithm, which keeps the exponent where the double underflows; a
// refuted law's log10 is minus infinity, which JSON cannot hold: null, beside the p-value 0.
void pValueJson(Json& object, const char* name, const char* logName, const std::optional<PValue>& p) {
  // An underflowed p-value is written as 0 with a finite logarithm beside it, say -412.3, so a
  // reader must look at both fields to tell it from a refuted law.
  object[name] = p ? Json(p->value) : Json(nullptr);
  object[logName] = p && std::isfinite(p->log10) ? Json(p->log10) : Json(nullptr);
}

Json figureJson(const Figure& f) {
  Json figure{{"observed", optionalValue(f.observed)},
              {"expected", optionalValue(f.expected)},
              {"long_run", optionalValue(f.longRun)},
              {"standard_error", optionalValue(f.standardError)},
              {"z", optionalValue(f.z)},
              {"distinct_observed", optionalValue(f.distinctObserved)},
              {"distinct_expected", optionalValue(f.distinctExpected)}};
  // The reason appears only when there is one; the seven keys above are written for every figure,
  // null or not.
  if (!f.whyNone.empty()) figure["expected_none_because"] = f.whyNone;
  return figure;
}

// No test at all gives a bare null, which a reader can tell from a test that ran and has null
// fields inside its object.
Json zTestJson(const std::optional<ZTest>& test) {
  if (!test) return nullptr;
  Json out{{"z", std::isfinite(test->z) ? Json(test->z) : Json(nullptr)}};
  pValueJson(out, "p_value", "log10_p_value", test->p);
  // The key is left out when the test holds no decision, unlike in lawJson, which writes null for
  // the same case.
  if (test->refuted) out["refuted"] = *test->refuted;
  return out;
}

Json survivalJson(const std::vector<Survival>& survival) {
  // Starting from an explicit array makes an empty list print as [] and not as null.
  Json list = Json::array();
  for (const Survival& s : survival)
    list.push_back(Json{{"length", s.length}, {"observed", s.observed}, {"expected", s.expected}});
  return list;
}

// A law on the pieces: with `cells`, every length with what a test needs to be made again from it.
Json lawJson(const LawFit& fit, bool cells) {
  Json lengths = Json::array();
  // Without `cells` the loop stops at once. The five vectors are read in step, so each must hold
  // at least as many entries as `observed`. Entry i stands for length first + i: with first 1,
  // entry 3 is length 4.
  for (size_t i = 0; cells && i < fit.observed.size(); ++i) {
    size_t length = fit.first + i;
    Json row{{"length", length},           {"ended", fit.observed[i]},     {"cut_off", fit.cutAt[i]},
             {"at_risk", fit.atRisk[i]},   {"expected", fit.expected[i]}, {"variance", fit.variance[i]}};
    // The row at the bound stands for that length and all beyond it; other rows lack the key
    // altogether.
    if (length == fit.bound) row["and_longer"] = true;
    lengths.push_back(std::move(row));
  }
  const LawTests& t = fit.tests;
  Json law{{"bound", fit.bound}, {"ended", fit.ended}, {"cut_off", fit.cut}, {"longest", fit.longest}};
  // Statistic and degrees of freedom are shown only together with a p-value, so a fit that was not
  // tested gives null for all of them and not a number that looks like a result.
  law["chi_square"] = t.fit.pValue ? Json(t.fit.chiSquare) : Json(nullptr);
  law["degrees_of_freedom"] = t.fit.pValue ? Json(t.fit.freedom) : Json(nullptr);
  pValueJson(law, "p_value", "log10_p_value", t.fit.pValue);
  if (t.scan) {
    Json scan{{"length", t.scan->length}, {"z", std::isfinite(t.scan->z) ? Json(t.scan->z) : Json(nullptr)}};
    // The plain "p_value" is the one adjusted for having scanned many lengths; the p-value of the
    // single length goes under the "unadjusted" names. Swapping them would overstate the residual.
    pValueJson(scan, "p_value", "log10_p_value", t.scan->adjusted);
    pValueJson(scan, "unadjusted_p_value", "log10_unadjusted_p_value", t.scan->p);
    scan["lengths_scanned"] = t.scan->scanned;
    law["largest_residual"] = scan;
  } else {
    law["largest_residual"] = nullptr;
  }
  law["lengths_tested"] = t.tested;
  law["lengths_certain"] = t.certain;
  // Three states: true, false, and null where no decision was reached.
  law["refuted"] = t.refuted ? Json(*t.refuted) : Json(nullptr);
  law["survival"] = survivalJson(fit.survival);
  if (cells) law["lengths"] = std::move(lengths);
  return law;
}

// Extends the object lawJson returns, so both kinds of law share their keys and the dry spell's
// own keys follow after them.
Json dryJson(const LawFit& fit, bool cells) {
  Json law = lawJson(fit, cells);
  law["win_chance"] = fit.chance;
  law["machine_win_chance"] = fit.machineChance;
  law["rate_test"] = zTestJson(fit.tests.rate);
  return law;
}

Json spreadJson(const Spread& spread) {
  Json quantiles = Json::array();
  // Levels and values are matched by index, so `spread.quantiles` must follow the order of
  // kQuantiles.
  for (size_t i = 0; i < kQuantiles.size(); ++i)
    quantiles.push_back(Json{{"quantile", kQuantiles[i]}, {"value", spread.quantiles[i]}});
  return Json{{"mean", spread.mean}, {"standard_deviation", spread.deviation}, {"quantiles", quantiles}};
}

Json verdictJson(const Verdict& v) {
  Json verdict{{"tests", v.tests}, {"failures", v.failures}};
  pValueJson(verdict, "worst_adjusted_p_value", "log10_worst_adjusted_p_value", v.worstAdjusted);
  return verdict;
}

// The balance in one unit: balls, or yen at `scale` yen a ball.
Json balanceUnitJson(const NightBalance& b, double scale) {
  // Means, deviations and quantiles all scale linearly, so one function serves both units: a mean
  // of -250 balls at 4 yen a ball becomes -1000 yen.
  Json quantiles = Json::array();
  for (size_t i = 0; i < kQuantiles.size(); ++i)
    quantiles.push_back(Json{{"quantile", kQuantiles[i]}, {"value", scale * b.balls.quantiles[i]}});
  return Json{{"mean", scale * b.balls.mean},
              {"standard_deviation", scale * b.balls.deviation},
              {"quantiles", quantiles},
              {"expected_mean", scale * b.expected},
              {"expected_standard_deviation", b.expectedDeviation ? Json(scale * *b.expectedDeviation) : Json(nullptr)},
              {"long_run_mean", b.longRun ? Json(scale * *b.longRun) : Json(nullptr)}};
}

// The same balance is written twice, at scale 1 and at the asked price of a ball. The share ahead
// and the borders stand outside both units and are written once, unscaled.
Json balanceJson(const NightBalance& b) {
  return Json{{"balls_per_jackpot", b.asked.balls},
              {"balls_per_variation_jackpot", b.asked.variationBalls},
              {"rotation", b.asked.rotation},
              {"yen_per_ball", b.asked.yenPerBall},
              {"balls_per_spin", b.ballsPerSpin},
              {"balls", balanceUnitJson(b, 1)},
              {"yen", balanceUnitJson(b, b.asked.yenPerBall)},
              {"share_ahead", b.shareAhead},
              {"border", b.border},
              {"long_run_border", optionalValue(b.longRunBorder)}};
}

Json studyJson(const StudyResult& s, bool cells) {
  // The spread's object is completed with the expected mean and deviation here, before it is
  // copied into "per_run" below; keys added to `jackpots` after that would not reach the document.
  Json jackpots = spreadJson(s.jackpotsPerRun);
  jackpots["expected_mean"] = optionalValue(s.jackpotsPerRunExpected);
  jackpots["expected_standard_deviation"] = optionalValue(s.jackpotsPerRunDeviation);
  Json study{{"odds", s.setting.odds},
              {"factor", s.setting.factor},
              {"period", s.period},
              {"runs", s.runs},
              {"draws", s.played.draws},
              {"spins", s.played.spins},
              {"jackpots", s.played.jackpots},
              {"variations", s.played.variations},
              {"chains_begun", s.played.chainsBegun},
              {"chains_finished", s.played.chainsFinished},
              {"chain_total", s.played.chainTotal},
              {"overlap",
               Json{{"runs_meeting_another", s.overlap.runsMeetingAnother},
                    {"repeated_draw_share", s.overlap.repeatedDrawShare},
                    {"counted_draws", s.overlap.countedDraws},
                    // An ideal stream's zeros are not counted: no chance depends on them.
                    {"zero_draws", s.generator == Generator::Ideal ? Json(nullptr) : Json(s.overlap.zeroDraws)}}},
              {"spins_per_jackpot", figureJson(s.spinsPerJackpot)},
              {"variation_share", figureJson(s.variationShare)},
              {"mean_chain_length", figureJson(s.meanChainLength)},
              {"lottery_share_test", zTestJson(s.lotteryShare)},
              {"chain_length", lawJson(s.chainLength, cells)},
              {"dry_spell", Json{{"base", dryJson(s.dry[kBase], cells)}, {"raised", dryJson(s.dry[kRaised], cells)}}},
              {"per_run",
               Json{{"jackpots", jackpots},
                    {"longest_chain", spreadJson(s.maxChainPerRun)},
                    {"longest_dry_spell", spreadJson(s.longestDryPerRun)}}}};
  // The key is missing, not null, when no balance was asked for.
  if (s.balance) study["balance"] = balanceJson(*s.balance);
  // The verdict is worked out from the result at this point, so it needs nothing from the other
  // studies.
  study["verdict"] = verdictJson(verdictOf(s));
  return study;
}

Json fairnessJson(const FairnessMap& map, const std::vector<Setting>& settings) {
  Json failures = Json::array();
  for (const TestEntry& t : map.tests) {
    // The comparison is made on logarithms, so p-values too small for a double still count as
    // failures, minus infinity included. A value exactly at the level is not a failure: were the
    // level 0.01, a log10 of -2 would be skipped and -2.1 listed.
    if (t.adjusted.log10 >= std::log10(kFamilyLevel)) continue;
    // `t.study` is an index into `settings`, so the settings must stand in the order in which the
    // studies were numbered when their tests were gathered.
    Json entry{{"odds", settings[t.study].odds}, {"factor", settings[t.study].factor}, {"law", lawName(t.law)},
               {"test", testName(t.test)}, {"length", t.length() ? Json(*t.length()) : Json(nullptr)}};
    pValueJson(entry, "p_value", "log10_p_value", t.p);
    pValueJson(entry, "adjusted_p_value", "log10_adjusted_p_value", t.adjusted);
    failures.push_back(std::move(entry));
  }
  // "tests" counts the whole family, not just the failures listed, since the correction depends on
  // its size.
  return Json{{"correction", "holm"}, {"level", kFamilyLevel}, {"tests", map.tests.size()}, {"failures", failures}};
}

// `value` as it stands at `depth` levels of two blanks inside the document.
std::string nested(const Json& value, int depth) {
  // The first line gets no indent because the caller has already placed it; each later line gets 2
  // * depth blanks, four at depth 2. Line breaks inside string values are escaped by dump, so
  // every raw one found here belongs to the layout.
  std::string text = value.dump(2), indent(static_cast<size_t>(2 * depth), ' '), out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

// "seeds" is the number of seeds, not the seeds themselves. Optional entries are added after the
// fixed ones and only when they apply.
Json optionsJson(const Request& o, bool compact) {
  Json options{{"odds", o.odds},
               {"factor", o.factors},
               {"seeds", o.seeds.size()},
               {"period", o.limit.period},
               {"generator", generatorName(o.generator)}};
  if (!o.pairs.empty()) {
    Json pairs = Json::array();
    for (auto [odds, factor] : o.pairs) pairs.push_back(Json{{"odds", odds}, {"factor", factor}});
    options["pairs"] = pairs;
  }
  const RunLimit& limit = o.limit;
  // A period run has no other limit to show. Otherwise a positive jackpot limit wins over spins;
  // key and value test the same condition so that they cannot drift apart.
  if (!limit.period) options[limit.jackpots > 0 ? "jackpots" : "spins"] = limit.jackpots > 0 ? limit.jackpots : limit.spins;
  // The seeds themselves are listed only when there are fewer than kSeedCount; from that number up
  // the count stands alone.
  if (o.seeds.size() < static_cast<size_t>(kSeedCount)) options["seed_list"] = o.seeds;
  if (o.balance)
    options["balance"] = Json{{"balls", o.balance->balls},
                              {"variation_balls", o.balance->variationBalls},
                              {"rotation", o.balance->rotation},
                              {"yen_per_ball", o.balance->yenPerBall}};
  // Only a compact map can lack the rows of each length, so only there does the option say
  // anything; ResultStream::study writes them in every other case.
  if (compact) options["cells"] = o.cells;
  return options;
}

}  // namespace

// The document is written a study at a time: its opening with the options, each study as an
// element of "studies", and its closing with what needs them all.
std::string jsonOpening(const Request& request, bool compact) {
  Json head;
  head["format_version"] = kFormatVersion;
  head["program"] = "dravo-study";
  head["version"] = kDravoVersion;
  head["options"] = optionsJson(request, compact);
  head["output_period_draws"] = kOutputPeriod;
  // The dump ends with a line break and a brace. Both come off so that the comma can directly
  // follow the last member and more members can be added.
  std::string text = nested(head, 0);
  text.pop_back();  // the closing brace: the document goes on
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text + ",\n  \"studies\": [";
}

// The separator comes before an element, so no comma is left hanging whichever study is last. Its
// four blanks match the depth of 2 given to nested().
std::string jsonStudy(const StudyResult& study, bool first, bool cells) {
  return std::string(first ? "\n    " : ",\n    ") + nested(studyJson(study, cells), 2);
}

std::string jsonClosing(const FairnessMap& map, const std::vector<Setting>& settings,
                        const std::vector<Comparison>& comparisons, const Speed& speed) {
  // An explicit array, so a map with nothing to compare writes [] and not null.
  Json compared = Json::array();
  for (const Comparison& c : comparisons)
    compared.push_back(Json{{"odds", c.setting.odds},
                            {"factor", c.setting.factor},
                            {"against_odds", c.against.odds},
                            {"against_factor", c.against.factor},
                            {"spins_per_jackpot_difference",
                             Json{{"observed", optionalValue(c.observed)},
                                  {"expected", optionalValue(c.expected)},
                                  {"long_run", optionalValue(c.longRun)},
                                  {"distinct_observed", optionalValue(c.distinctObserved)},
                                  {"distinct_expected", optionalValue(c.distinctExpected)},
                                  {"standard_error", optionalValue(c.standardError)},
                                  {"z", optionalValue(c.z)},
                                  {"correlation", optionalValue(c.correlation)}}}});
  Json speedJson{{"threads", speed.threads},
                 {"ranks", speed.ranks},
                 {"seconds", speed.seconds},
                 {"spins_per_second", speed.spinsPerSecond}};
  // The leading text closes the array jsonOpening left open, and the last brace closes the head's
  // object. Depth 1 suits members of the top object.
  return "\n  ],\n  \"fairness\": " + nested(fairnessJson(map, settings), 1) + ",\n  \"comparisons\": " +
         nested(compared, 1) + ",\n  \"speed\": " + nested(speedJson, 1) + "\n}\n";
}

}  // namespace study
