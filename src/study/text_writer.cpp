/*
 * Turns finished study results into the plain-text report, built as strings and returned to the
 * caller rather than printed. textStudy covers one setting: study() appends its blocks in reading
 * order, from totals and draw overlap through the figure tables and the two length laws to the
 * spread across runs. textFairness and textComparisons then report across settings. The helpers
 * keep no state and nearly every number arrives already worked out, so the order of the appends is
 * the layout. Column widths are repeated in each heading and its row format, and the two have to
 * be changed together.
 */
#include <cmath>
#include <cstdio>

#include "engine/draw_count.h"
#include "study/fairness_map.h"
#include "study/number_text.h"
#include "study/writers.h"

namespace study {

namespace {

// printf into a string: the text report is a fixed layout of columns.
template <typename... Args>
std::string line(const char* format, Args... args) {
  // Bounds one call's output: snprintf cuts anything past 511 characters, so a longer text has to
  // be built from several calls.
  char buffer[512];
  // The arguments go through C varargs, so strings are passed as c_str(). The temporaries behind
  // those pointers live until the caller's full expression ends, which is after the copy into
  // buffer.
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// uint64_t is unsigned long on some platforms, while %llu needs exactly unsigned long long.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

std::string zText(const std::optional<double>& z) { return z ? fixed(*z, 2) : "-"; }

// A refutation takes the place of the text altogether.
std::string refutedOr(const LawTests& tests, const std::string& text) {
  return tests.refuted ? "  refuted: " + *tests.refuted + "\n" : text;
}

// The law's tests, each on a line: the omnibus fit, the rate test where the law has one hazard,
// the residual scan.
std::string testLines(const LawTests& tests) {
  // A refuted law gets this one line and no p-values.
  if (tests.refuted) return refutedOr(tests, "");
  std::string out;
  // Without a p-value for the fit the function ends here, so the rate and scan lines are left out
  // too.
  if (!tests.fit.pValue) return "  fit: not tested, no length has any variance\n";
  out += line("  fit: chi-square %s, %d degrees of freedom, p-value %s\n", fixed(tests.fit.chiSquare, 2).c_str(),
              tests.fit.freedom, pValueText(tests.fit.pValue).c_str());
  // Present only for a law with the same chance at each length; otherwise the line is dropped
  // without a remark, unlike a missing scan below.
  if (tests.rate)
    out += line("  win chance: z %s, p-value %s\n", fixed(tests.rate->z, 2).c_str(), pValueText(tests.rate->p).c_str());
  if (tests.scan)
    out += line("  largest residual: length %llu, z %s, p-value %s adjusted for %llu lengths\n", ull(tests.scan->length),
                fixed(tests.scan->z, 2).c_str(), pValueText(tests.scan->adjusted).c_str(), ull(tests.scan->scanned));
  else
    out += "  largest residual: not tested, no length expects 5 or more\n";
  return out;
}

std::string figureLine(const char* name, const Figure& f, int decimals) {
  return line("  %-20s %12s %12s %12s\n", name, fixedOr(f.observed, decimals).c_str(),
              fixedOr(f.expected, decimals).c_str(), fixedOr(f.longRun, decimals).c_str());
}

// Takes the distinct-draw fields of the same Figure that figureLine prints as played, with z in a
// narrower fifth column.
std::string distinctLine(const char* name, const Figure& f, int decimals) {
  return line("  %-20s %12s %12s %12s %8s\n", name, fixedOr(f.distinctObserved, decimals).c_str(),
              fixedOr(f.distinctExpected, decimals).c_str(), fixedOr(f.standardError, decimals).c_str(),
              zText(f.z).c_str());
}

std::string survivalRows(const char* name, const std::vector<Survival>& survival) {
  std::string out = line("  %-20s %14s %14s\n", name, "observed", "expected");
  for (const Survival& s : survival) {
    // Joined first so that the whole label is padded to the 20-character column as one string.
    std::string at = "n = " + std::to_string(s.length);
    out += line("  %-20s %14s %14s\n", at.c_str(), fixed(s.observed, 6).c_str(), fixed(s.expected, 6).c_str());
  }
  return out;
}

std::string chainTable(const LawFit& fit) {
  std::string out = line("\n  %-20s %14s %14s %14s\n", "chain length", "ended", "cut off", "expected");
  for (size_t i = 0; i < fit.observed.size(); ++i) {
    // Entries start at the law's first length, not at 0: with first = 3, index 2 is the row for
    // length 5.
    size_t length = fit.first + i;
    // The bin at the bound gathers everything from there on, so its row must not read as a single
    // length.
    std::string name = std::to_string(length) + (length == fit.bound ? " and longer" : "");
    out += line("  %-20s %14llu %14llu %14s\n", name.c_str(), ull(fit.observed[i]), ull(fit.cutAt[i]),
                fixed(fit.expected[i], 2).c_str());
  }
  out += survivalRows("P(chain >= n)", fit.survival);
  return out + testLines(fit.tests);
}

std::string dryTable(const char* mode, const LawFit& fit) {
  std::string out = line("\n  dry spells, %s mode: win chance %s, %llu ended, %llu cut off, longest %llu\n", mode,
                         shortest(fit.chance).c_str(), ull(fit.ended), ull(fit.cut), ull(fit.longest));
  // A mode whose win chance is 0 has no survival points, and the heading would stand over an empty
  // table.
  if (!fit.survival.empty()) out += survivalRows("P(dry spell >= n)", fit.survival);
  return out + testLines(fit.tests);
}

std::string spreadLine(const char* name, const Spread& s) {
  std::string out = line("  %-18s %11s %10s", name, fixed(s.mean, 2).c_str(), fixed(s.deviation, 2).c_str());
  // One cell per quantile in stored order, which has to match the percent labels of the heading in
  // study().
  for (uint64_t q : s.quantiles) out += line(" %8llu", ull(q));
  return out + "\n";
}

// An ideal study's runs share no draw: each has a stream of its own, and only the pieces' cut is
// the machine's.
std::string idealOverlapLines(const StudyResult& s) {
  std::string out = "  generator: ideal (std::mt19937_64), a stream of its own for each seed\n";
  if (s.period)
    return out + line("  draws %llu from one stream: the spins that start within the machine's period less 3 draws\n",
                      ull(s.draws));
  // The share is a fraction, so it is scaled for the percent sign: 1000 draws played and 900
  // counted give 0.1, shown as 10.00%.
  return out + line("  draws %llu played, %llu counted: %llu of %llu runs cut where the machine's generator\n"
                    "  would meet another run's start, %s%% of the draws played left out\n",
                    ull(s.draws), ull(s.overlap.countedDraws), ull(s.overlap.runsMeetingAnother), ull(s.runs),
                    fixed(100 * s.overlap.repeatedDrawShare, 2).c_str());
}

std::string overlapLine(const StudyResult& s) {
  // Tested before the period, since an ideal study can also be a period study and must not be
  // described as the machine's output cycle.
  if (s.generator == Generator::Ideal) return idealOverlapLines(s);
  if (s.period) return line("  draws %llu: the generator's whole output period, each draw once\n", ull(s.draws));
  return line("  draws %llu played, %llu counted once; %llu of %llu runs meet another run's start,\n"
              "  and %s%% of the draws played repeat another run's\n",
              ull(s.draws), ull(s.overlap.countedDraws), ull(s.overlap.runsMeetingAnother), ull(s.runs),
              fixed(100 * s.overlap.repeatedDrawShare, 2).c_str());
}

std::string study(const StudyResult& s, const RunLimit& limit) {
  std::string out = line("odds 1/%d, factor %d: %s\n", s.odds, s.factor, runsOfText(s.runs, limit).c_str());
  out += line("  spins %llu, jackpots %llu, variation jackpots %llu, chains begun %llu, finished %llu\n", ull(s.spins),
              ull(s.jackpots), ull(s.variations), ull(s.chainsBegun), ull(s.chainsFinished));
  out += overlapLine(s);
  out += line("\n  %-20s %12s %12s %12s\n", "as played", "observed", "expected", "long run");
  out += figureLine("spins per jackpot", s.spinsPerJackpot, 4);
  out += figureLine("variation share", s.variationShare, 4);
  out += figureLine("mean chain length", s.meanChainLength, 4);
  // The reasons follow the table so that they don't break its columns.
  for (const Figure* f : {&s.spinsPerJackpot, &s.meanChainLength})
    if (!f->whyNone.empty()) out += "  (expected: " + f->whyNone + ")\n";
  out += line("\n  %-20s %12s %12s %12s %8s\n", "on distinct draws", "observed", "expected", "std error", "z");
  out += distinctLine("spins per jackpot", s.spinsPerJackpot, 4);
  out += distinctLine("variation share", s.variationShare, 4);
  out += distinctLine("mean chain length", s.meanChainLength, 4);
  if (s.lotteryShare)
    out += line("  lottery share: z %s, p-value %s\n", fixed(s.lotteryShare->z, 2).c_str(),
                pValueText(s.lotteryShare->p).c_str());
  out += chainTable(s.chainLength);
  out += dryTable("base", s.dry[kBase]);
  out += dryTable("raised", s.dry[kRaised]);
  // The percent labels are written out by hand and follow the order of kQuantiles.
  out += line("\n  %-18s %11s %10s %8s %8s %8s %8s %8s\n", "per run", "mean", "sd", "1%", "5%", "50%", "95%", "99%");
  out += spreadLine("jackpots", s.jackpotsPerRun);
  out += spreadLine("longest chain", s.maxChainPerRun);
  out += spreadLine("longest dry spell", s.longestDryPerRun);
  // The variances of two independent runs add, so their difference has the deviation of one run
  // times the square root of 2: 10 becomes 14.14.
  if (s.jackpotsPerRunExpected && s.jackpotsPerRunDeviation)
    out += line("  jackpots expected: mean %s, sd %s; two nights differ by sd %s expected, %s observed\n",
                fixed(*s.jackpotsPerRunExpected, 2).c_str(), fixed(*s.jackpotsPerRunDeviation, 2).c_str(),
                fixed(*s.jackpotsPerRunDeviation * 1.4142135623730951, 2).c_str(),
                fixed(s.jackpotsPerRun.deviation * 1.4142135623730951, 2).c_str());
  return out;
}

}  // namespace

std::string textFairness(const FairnessMap& map, const std::vector<Setting>& settings) {
  // The 5% is fixed text while the filter below reads kFamilyLevel, so a new level means changing
  // both.
  std::string out = line("\nfairness: %llu tests, Holm-corrected at 5%%: ", ull(map.tests.size()));
  if (map.failures == 0) return out + "none fails\n";
  out += line("%llu fail\n", ull(map.failures));
  for (const TestEntry& t : map.tests) {
    // Compared as logarithms, where a p-value too small for a double still has a usable size.
    // Entries at or above the level are not listed.
    if (t.adjusted.log10 >= std::log10(kFamilyLevel)) continue;
    // The index stored in the test refers to this vector, so settings must be in the order the map
    // was built with.
    const Setting& s = settings[t.study];
    std::string where = t.length ? ", length " + std::to_string(*t.length) : "";
    out += line("  1/%d factor %d: %s, %s%s: p-value %s, adjusted %s\n", s.odds, s.factor, t.law.c_str(), t.test.c_str(),
                where.c_str(), pValueText(t.p).c_str(), pValueText(t.adjusted).c_str());
  }
  return out;
}

std::string textComparisons(const std::vector<Comparison>& comparisons) {
  if (comparisons.empty()) return "";
  // The heading names the reference of the first comparison only, so the whole list has to share
  // it.
  const Setting& first = comparisons.front().against;
  std::string out = line("\nspins per jackpot against 1/%d factor %d (as played; expected for these runs; long run;"
                         " on distinct draws with its standard error and z):\n", first.odds, first.factor);
  auto signedText = [](const std::optional<double>& v) {
    if (!v) return std::string("-");
    // Only the plus is added here, as a negative number brings its own sign: 1.5 reads +1.50.
    std::string text(*v >= 0 ? "+" : "");
    return text.append(fixed(*v, 2));
  };
  for (const Comparison& c : comparisons)
    out += line("  1/%d factor %d: %s; %s; %s; %s against %s, standard error %s, z %s\n", c.setting.odds,
                c.setting.factor, signedText(c.observed).c_str(), signedText(c.expected).c_str(),
                signedText(c.longRun).c_str(), signedText(c.distinctObserved).c_str(),
                signedText(c.distinctExpected).c_str(), fixedOr(c.standardError, 2).c_str(), zText(c.z).c_str());
  return out;
}

std::string textStudy(const StudyResult& s, const RunLimit& limit) { return study(s, limit); }

std::string runLengthText(const RunLimit& limit) {
  // Checked first because a period study may carry 0 for both spins and jackpots.
  if (limit.period) return "the whole period (" + std::to_string(kOutputPeriod) + " draws)";
  // A jackpot limit of 0 means the run is measured in spins; if both are set, only the jackpots
  // are named.
  return limit.jackpots > 0 ? std::to_string(limit.jackpots) + " jackpots" : std::to_string(limit.spins) + " spins";
}

std::string runsOfText(uint64_t runs, const RunLimit& limit) {
  // Only a count of exactly 1 is singular, so 0 reads as "0 runs of".
  return std::to_string(runs) + (runs == 1 ? " run of " : " runs of ") + runLengthText(limit);
}


}  // namespace study
