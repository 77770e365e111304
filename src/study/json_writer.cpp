/*
 * Builds the JSON report as one tree and prints it at the end. jsonReport adds an object per study
 * from studyJson, which nests what lawJson, dryJson and spreadJson make of the chain lengths, dry
 * spells and per-run figures. The ordered_json type keeps keys in the order they are inserted, so
 * the order of the statements here is the order in the output. Optional values that are absent are
 * written as null, so their keys stay present.
 */
#include <nlohmann/json.hpp>

#include "study/writers.h"

#ifndef DRAVO_VERSION
// Used when the build does not define the macro; options.cpp has the same fallback for --version.
#define DRAVO_VERSION "unknown"
#endif

namespace study {

namespace {

using Json = nlohmann::ordered_json;

Json optionalValue(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json versus(const Versus& v) { return Json{{"observed", optionalValue(v.observed)}, {"expected", optionalValue(v.expected)}}; }

// The length as a string; the last bin, from the bound on, as "BOUND+".
std::string lengthKey(const LawFit& fit, size_t i) {
  size_t length = fit.first + i;
  // With first 1 and bound 3, the indices 0, 1 and 2 give "1", "2" and "3+".
  return length == fit.bound ? std::to_string(length) + "+" : std::to_string(length);
}

Json lawJson(const LawFit& fit) {
  Json observed = Json::object(), expected = Json::object();
  // The keys are new and in order: appended straight to the ordered map's list, which spares
  // its search for each key (quadratic over thousands of lengths).
  auto& observedList = observed.get_ref<Json::object_t&>();
  auto& expectedList = expected.get_ref<Json::object_t&>();
  for (size_t i = 0; i < fit.observed.size(); ++i) {
    observedList.Container::emplace_back(lengthKey(fit, i), fit.observed[i]);
    expectedList.Container::emplace_back(lengthKey(fit, i), fit.expected[i]);
  }
  // Without a p-value the statistic is written as null too, so that no reader takes it for a
  // test's result; the degrees of freedom are written either way.
  Json law{{"bound", fit.bound},      {"ended", fit.ended},
           {"cut_off", fit.cut},      {"longest", fit.longest},
           {"observed", observed},    {"expected", expected},
           {"chi_square", fit.test.pValue ? Json(fit.test.chiSquare) : Json(nullptr)},
           {"degrees_of_freedom", fit.test.freedom},
           {"p_value", fit.test.pValue ? Json(fit.test.pValue->value) : Json(nullptr)}};
  return law;
}

Json dryJson(const LawFit& fit) {
  Json law = lawJson(fit);
  law["win_chance"] = fit.chance;
  Json survival = Json::array();
  for (const Survival& s : fit.survival)
    survival.push_back(Json{{"length", s.length}, {"observed", s.observed}, {"expected", s.expected}});
  law["survival"] = survival;
  return law;
}

Json spreadJson(const Spread& spread) {
  Json quantiles = Json::object();
  // The labels pair with kQuantiles by position, so a change to that list needs the same change in
  // these five names.
  const char* names[] = {"1%", "5%", "50%", "95%", "99%"};
  for (size_t i = 0; i < kQuantiles.size(); ++i) quantiles[names[i]] = spread.quantiles[i];
  return Json{{"mean", spread.mean}, {"standard_deviation", spread.deviation}, {"quantiles", quantiles}};
}

Json studyJson(const StudyResult& s) {
  return Json{{"odds", s.odds},
              {"factor", s.factor},
              {"runs", s.runs},
              {"spins", s.spins},
              {"jackpots", s.jackpots},
              {"variations", s.variations},
              {"chains_begun", s.chainsBegun},
              {"chains_finished", s.chainsFinished},
              {"chain_total", s.chainTotal},
              {"spins_per_jackpot", versus(s.spinsPerJackpot)},
              {"variation_share", versus(s.variationShare)},
              {"mean_chain_length", versus(s.meanChainLength)},
              {"chain_length", lawJson(s.chainLength)},
              {"dry_spell", Json{{"base", dryJson(s.dry[kBase])}, {"raised", dryJson(s.dry[kRaised])}}},
              {"per_run",
               Json{{"jackpots", spreadJson(s.jackpotsPerRun)},
                    {"max_chain", spreadJson(s.maxChainPerRun)},
                    {"longest_dry_spell", spreadJson(s.longestDryPerRun)}}}};
}

}  // namespace

std::string jsonReport(const std::vector<StudyResult>& studies, const RunLimit& limit, const Speed& speed) {
  Json document;
  document["program"] = "dravo-study";
  document["version"] = DRAVO_VERSION;
  // A jackpot count above 0 marks runs limited by jackpots; otherwise the limit is in spins, and
  // just one of the two keys appears.
  if (limit.jackpots > 0) document["jackpots_per_run"] = limit.jackpots;
  else document["spins_per_run"] = limit.spins;
  Json list = Json::array();
  for (const StudyResult& s : studies) list.push_back(studyJson(s));
  document["studies"] = list;
  document["speed"] = Json{{"threads", speed.threads},
                           {"ranks", speed.ranks},
                           {"seconds", speed.seconds},
                           {"spins_per_second", speed.spinsPerSecond}};
  // Two spaces of indent per level; dump writes a NaN or infinite double as null.
  return document.dump(2) + "\n";
}

}  // namespace study
