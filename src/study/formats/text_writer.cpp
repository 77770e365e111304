/*
 * Lays out the plain-text report: a block for each study, the list of failing tests, and the
 * comparisons between settings. One function builds a study's block by appending what small
 * helpers return, so the order of its calls is the order on the page. Figures become strings first
 * and are then set in columns by a shared printf wrapper, so a heading and its rows have to name
 * the same widths. Nothing is kept between calls. Test entries name a study by index, so the
 * settings passed in must stand in the order of the studies.
 */
#include <cmath>
#include <cstdio>

#include "engine/draw_count.h"
#include "study/formats/answers.h"
#include "study/statistics/fairness_map.h"
#include "study/formats/number_text.h"
#include "study/formats/text_layout.h"
#include "study/formats/untested.h"
#include "study/formats/writers.h"

namespace study {

namespace {

// printf into a string: the text report is a fixed layout of columns.
template <typename... Args>
std::string line(const char* format, Args... args) {
  // A result past 511 characters is cut short, not overrun. Text of no fixed length, such as the
  // reason a test was not made, is therefore joined on with + outside this call.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The conversion %llu needs exactly this type, while uint64_t is unsigned long on some platforms.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

std::string zText(const std::optional<double>& z) { return z ? fixed(*z, 2) : "-"; }

std::string refutedOr(const LawTests& tests, const std::string& text) {
  return tests.refuted ? "  refuted: " + *tests.refuted + "\n" : text;
}

// The law's tests, each on a line: the omnibus fit, the rate test where the law has one hazard
// (`rate`), the residual scan; a test not made says why.
std::string testLines(const LawFit& fit, const std::string& piece, bool rate) {
  // A refuted law shows its refutation alone. Otherwise each test prints either its figures or its
  // reason, except the rate test, which stays silent when it is missing and the law has none to
  // make.
  const LawTests& tests = fit.tests;
  if (tests.refuted) return refutedOr(tests, "");
  std::string out;
  if (tests.fit.pValue)
    out += line("  fit: chi-square %s, %d degrees of freedom, p-value %s\n", fixed(tests.fit.chiSquare, 2).c_str(),
                tests.fit.freedom, pValueText(tests.fit.pValue).c_str());
  else
    out += "  fit: not tested, " + whyNotMade(fit, piece, LawTest::Fit) + "\n";
  if (tests.rate)
    out += line("  win chance: z %s, p-value %s\n", fixed(tests.rate->z, 2).c_str(), pValueText(tests.rate->p).c_str());
  else if (rate)
    out += "  win chance: not tested, " + whyNotMade(fit, piece, LawTest::Rate) + "\n";
  if (tests.scan)
    out += line("  largest residual: length %llu, z %s, p-value %s adjusted for %llu lengths\n", ull(tests.scan->length),
                fixed(tests.scan->z, 2).c_str(), pValueText(tests.scan->adjusted).c_str(), ull(tests.scan->scanned));
  else
    out += "  largest residual: not tested, " + whyNotMade(fit, piece, LawTest::Scan) + "\n";
  return out;
}

// `text` right-aligned in `width` columns, a UTF-8 character a column.
std::string rightAligned(const std::string& text, size_t width) {
  // In UTF-8 the bytes after a character's first have the form 10xxxxxx, which the mask 0xC0 turns
  // into 0x80, so only first bytes are counted. The dash U+2014 is three bytes but one column: in
  // a width of 14 it gets 13 blanks, where printf's own padding would give 11.
  size_t columns = 0;
  for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // The comparison comes first because the subtraction is unsigned and would wrap for a text wider
  // than the column.
  return std::string(width > columns ? width - columns : 0, ' ') + text;
}

// A figure to the place of its standard error's third significant figure, in both tables.
std::string figureLine(const char* name, const Figure& f, int least) {
  // One number of decimals serves the whole row, so observed, expected and long run can be
  // compared digit by digit.
  int decimals = decimalsFor(f.standardError, least);
  return line("  %-20s %12s %12s %12s\n", name, fixedOr(f.observed, decimals).c_str(),
              fixedOr(f.expected, decimals).c_str(), fixedOr(f.longRun, decimals).c_str());
}

std::string distinctLine(const char* name, const Figure& f, int least) {
  int decimals = decimalsFor(f.standardError, least);
  return line("  %-20s %12s %12s %12s %8s\n", name, fixedOr(f.distinctObserved, decimals).c_str(),
              fixedOr(f.distinctExpected, decimals).c_str(), significantOr(f.standardError).c_str(),
              zText(f.z).c_str());
}

// Kaplan-Meier beside the law; "—" where no piece was at risk to estimate it from.
std::string survivalRows(const char* name, const LawFit& fit) {
  std::string out = line("  %-20s %14s %14s\n", name, "observed", "expected");
  for (const Survival& s : fit.survival) {
    std::string at = "n = " + std::to_string(s.length);
    // The observed figure is padded before it reaches printf, since the dash would be padded by
    // bytes there; the expected one is plain digits and can use %14s.
    std::string observed = survivalEstimated(fit, s) ? share(s.observed, 6) : "\u2014";
    out += line("  %-20s %s %14s\n", at.c_str(), rightAligned(observed, 14).c_str(), share(s.expected, 6).c_str());
  }
  return out;
}

std::string chainTable(const LawFit& fit) {
  std::string out = line("\n  %-20s %14s %14s %14s\n", "chain length", "ended", "cut off", "expected");
  // The law's lists run in parallel, and cell i stands for length first + i: with first 1, cell 2
  // is length 3. The cell at the bound gathers every greater length too, hence its name.
  for (size_t i = 0; i < fit.observed.size(); ++i) {
    size_t length = fit.first + i;
    std::string name = std::to_string(length) + (length == fit.bound ? " and longer" : "");
    out += line("  %-20s %14llu %14llu %14s\n", name.c_str(), ull(fit.observed[i]), ull(fit.cutAt[i]),
                fixed(fit.expected[i], 2).c_str());
  }
  out += survivalRows("P(chain >= n)", fit);
  // A chain's law has no single win chance, so false keeps the missing rate test from being
  // reported as not made.
  return out + testLines(fit, "chain", false);
}

std::string dryTable(const char* mode, const LawFit& fit) {
  std::string out = line("\n  dry spells, %s mode: win chance %s, %llu ended, %llu cut off, longest %llu\n", mode,
                         shortest(fit.chance).c_str(), ull(fit.ended), ull(fit.cut), ull(fit.longest));
  // Without survival points the heading would stand over no rows, so the table is dropped whole;
  // the tests still follow and say why they were not made.
  if (!fit.survival.empty()) out += survivalRows("P(dry spell >= n)", fit);
  return out + testLines(fit, "dry spell", true);
}

// The widths 18, 9, 8 and then 7 for each quantile repeat those of the "per run" heading in the
// study's block; change them together.
std::string spreadLine(const char* name, const Spread& s) {
  std::string out = line("  %-18s %9s %8s", name, fixed(s.mean, 2).c_str(), fixed(s.deviation, 2).c_str());
  for (uint64_t q : s.quantiles) out += line(" %7llu", ull(q));
  return out + "\n";
}

// The balance: what was asked, the nights in balls and in yen, what a night should bring, and
// the border.
std::string balanceLines(const NightBalance& b, const RunLimit& limit) {
  const BalanceAsked& a = b.asked;
  std::string out = line("\n  balance: %llu balls a jackpot, %llu a variation jackpot;\n"
                         "  %s spins for 1000 yen at %s yen a ball: %s balls a spin\n",
                         ull(a.balls), ull(a.variationBalls), shortest(a.rotation).c_str(), shortest(a.yenPerBall).c_str(),
                         fixed(b.ballsPerSpin, 4).c_str());
  out += line("  %-9s %10s %9s %8s %8s %8s %8s %8s\n", "per night", "mean", "sd", "1%", "5%", "50%", "95%", "99%");
  // The same row is written twice, in balls and then in yen. Mean, deviation and quantiles all
  // scale by the price of a ball, so at 4 yen a mean of -250 balls becomes -1000 yen.
  for (bool inYen : {false, true}) {
    const double scale = inYen ? a.yenPerBall : 1.0;
    out += line("  %-9s %10s %9s", inYen ? "yen" : "balls", fixed(scale * b.balls.mean, 1).c_str(),
                fixed(scale * b.balls.deviation, 1).c_str());
    for (double q : b.balls.quantiles) out += line(" %8s", fixed(scale * q, 0).c_str());
    out += "\n";
  }
  std::string sd = b.expectedDeviation ? ", sd " + fixed(*b.expectedDeviation, 1) : "";
  std::string longRun = b.longRun ? "; long run " + fixed(*b.longRun, 1) : "";
  out += line("  expected for a night: %s balls%s%s\n", fixed(b.expected, 1).c_str(), sd.c_str(), longRun.c_str());
  // This line is left open, without a newline, because the return adds either the long-run border
  // or the bare line end.
  out += line("  nights ahead: %s%%\n  border for a night of %s: %s spins for 1000 yen",
              fixed(100 * b.shareAhead, 2).c_str(), runLengthText(limit).c_str(), fixed(b.border, 2).c_str());
  return out + (b.longRunBorder ? line(", long run %s\n", fixed(*b.longRunBorder, 2).c_str()) : "\n");
}

// An ideal study's runs share no draw: each has a stream of its own, and only the pieces' cut is
// the machine's.
std::string idealOverlapLines(const StudyResult& s) {
  std::string out = "  generator: ideal (std::mt19937_64), a stream of its own for each seed\n";
  // A whole period is a single stream with no other run to meet, so the counts of cut runs below
  // would say nothing here.
  if (s.period)
    return out + line("  draws %llu from one stream: the spins that start within the machine's period less 3 draws\n",
                      ull(s.played.draws));
  return out + line("  draws %llu played, %llu counted: %llu of %llu runs cut where the machine's generator\n"
                    "  would meet another run's start, %s%% of the draws played left out\n",
                    ull(s.played.draws), ull(s.overlap.countedDraws), ull(s.overlap.runsMeetingAnother), ull(s.runs),
                    share(100 * s.overlap.repeatedDrawShare, 2).c_str());
}

// A piece is cut 3 draws before the next start along the cycle, whether its run reaches that
// start or stops within the 3; the draws past the cuts are left out of the tests.
std::string overlapLine(const StudyResult& s) {
  // The ideal generator is dealt with first, since its wording differs both for a whole period and
  // for separate runs.
  if (s.generator == Generator::Ideal) return idealOverlapLines(s);
  // The test before the subtraction keeps an unsigned difference from wrapping if the draws played
  // ever reach past the period.
  if (s.period)
    return line("  draws %llu: each draw of the 2^31-draw period once, but the %llu before its start\n", ull(s.played.draws),
                ull(kOutputPeriod > s.played.draws ? kOutputPeriod - s.played.draws : 0));
  return line("  draws %llu played, %llu counted once (%s%% of them left out);\n"
              "  %llu of %llu runs are cut 3 draws before another run's start\n",
              ull(s.played.draws), ull(s.overlap.countedDraws), share(100 * s.overlap.repeatedDrawShare, 2).c_str(),
              ull(s.overlap.runsMeetingAnother), ull(s.runs));
}

std::string study(const StudyResult& s, const RunLimit& limit) {
  std::string out = line("odds 1/%d, factor %d: %s\n", s.setting.odds, s.setting.factor, runsOfText(s.runs, limit).c_str());
  // The answers are whole sentences of varying length, so they are wrapped to the terminal's width
  // instead of going through the fixed-size buffer.
  out += filled(answersOf(s, limit), kTextColumns, "  ") + "\n";
  out += line("  spins %llu, jackpots %llu, variation jackpots %llu, chains begun %llu, finished %llu\n", ull(s.played.spins),
              ull(s.played.jackpots), ull(s.played.variations), ull(s.played.chainsBegun), ull(s.played.chainsFinished));
  out += overlapLine(s);
  out += line("\n  %-20s %12s %12s %12s\n", "as played", "observed", "expected", "long run");
  out += figureLine("spins per jackpot", s.spinsPerJackpot, 4);
  out += figureLine("variation share", s.variationShare, 4);
  out += figureLine("mean chain length", s.meanChainLength, 4);
  for (const Figure* f : {&s.spinsPerJackpot, &s.meanChainLength})
    if (!f->whyNone.empty()) out += "  (expected: " + f->whyNone + ")\n";
  out += line("\n  %-20s %12s %12s %12s %8s\n", "on distinct draws", "observed", "expected", "std error", "z");
  out += distinctLine("spins per jackpot", s.spinsPerJackpot, 4);
  out += distinctLine("variation share", s.variationShare, 4);
  out += distinctLine("mean chain length", s.meanChainLength, 4);
  out += "  (these z-scores stand alone, outside the tests the fairness line corrects)\n";
  if (s.lotteryShare)
    out += line("  lottery share: z %s, p-value %s\n", fixed(s.lotteryShare->z, 2).c_str(),
                pValueText(s.lotteryShare->p).c_str());
  out += chainTable(s.chainLength);
  out += dryTable("base", s.dry[kBase]);
  out += dryTable("raised", s.dry[kRaised]);
  if (s.balance) out += balanceLines(*s.balance, limit);
  if (s.runs < 2) return out;  // one run has no spread
  out += line("\n  %-18s %9s %8s %7s %7s %7s %7s %7s\n", "per run", "mean", "sd", "1%", "5%", "50%", "95%", "99%");
  out += spreadLine("jackpots", s.jackpotsPerRun);
  out += spreadLine("longest chain", s.maxChainPerRun);
  out += spreadLine("longest dry spell", s.longestDryPerRun);
  // The difference of two independent nights has twice the variance of one, so its deviation is
  // larger by the square root of 2: a deviation of 5 jackpots a night gives 7.07 between two
  // nights. Both expectations must exist for the line to be written.
  if (s.jackpotsPerRunExpected && s.jackpotsPerRunDeviation)
    out += line("  jackpots expected: mean %s, sd %s; two nights differ by sd %s expected, %s observed\n",
                fixed(*s.jackpotsPerRunExpected, 2).c_str(), fixed(*s.jackpotsPerRunDeviation, 2).c_str(),
                fixed(*s.jackpotsPerRunDeviation * 1.4142135623730951, 2).c_str(),
                fixed(s.jackpotsPerRun.deviation * 1.4142135623730951, 2).c_str());
  return out;
}

}  // namespace

std::string textFairness(const FairnessMap& map, const std::vector<Setting>& settings) {
  std::string out = line("\nfairness: %llu %s, Holm-corrected at 5%%: ", ull(map.tests.size()),
                         map.tests.size() == 1 ? "test" : "tests");
  if (map.failures == 0) return out + "none fails\n";
  out += line("%llu fail\n", ull(map.failures));
  for (const TestEntry& t : map.tests) {
    // The level is compared as a logarithm, and a p-value exactly at the level does not fail.
    // Failures keep the map's order; they are not sorted by size.
    if (t.adjusted.log10 >= std::log10(kFamilyLevel)) continue;
    const Setting& s = settings[t.study];
    // Tests that do not look at one length carry none, and the phrase is then left out.
    std::string where = t.length() ? ", length " + std::to_string(*t.length()) : "";
    out += line("  1/%d factor %d: %s, %s%s: p-value %s, adjusted %s\n", s.odds, s.factor, lawName(t.law), testName(t.test),
                where.c_str(), pValueText(t.p).c_str(), pValueText(t.adjusted).c_str());
  }
  return out;
}

std::string textComparisons(const std::vector<Comparison>& comparisons) {
  if (comparisons.empty()) return "";
  // The heading names one reference setting for the whole list, taken from the first comparison,
  // so all the comparisons passed in must be against that same study.
  const Setting& first = comparisons.front().against;
  std::string out = line("\nspins per jackpot against 1/%d factor %d (as played; expected for these runs; long run;"
                         " on distinct draws with its standard error and z):\n", first.odds, first.factor);
  for (const Comparison& c : comparisons) {
    // The places are fixed once per comparison from its standard error, so the differences on a
    // line share their precision. A plus sign is added by hand because the sign is the point of a
    // difference; a missing figure stays a plain dash without one.
    auto signedText = [places = decimalsFor(c.standardError, 2)](const std::optional<double>& v) {
      if (!v) return std::string("-");
      std::string text = fixed(*v, places);
      return text[0] == '-' ? text : "+" + text;
    };
    // The temporary strings behind these c_str() pointers, the one in the conditional included,
    // live until the end of the full statement, after the text has been copied out.
    out += line("  1/%d factor %d: %s; %s; %s; %s against %s, standard error %s, z %s%s\n", c.setting.odds,
                c.setting.factor, signedText(c.observed).c_str(), signedText(c.expected).c_str(),
                signedText(c.longRun).c_str(), signedText(c.distinctObserved).c_str(),
                signedText(c.distinctExpected).c_str(), significantOr(c.standardError).c_str(), zText(c.z).c_str(),
                c.correlation ? (", paired, correlation " + fixed(*c.correlation, 3)).c_str() : "");
  }
  return out;
}

std::string textStudy(const StudyResult& s, const RunLimit& limit) { return study(s, limit); }

std::string runLengthText(const RunLimit& limit) {
  // The order decides when several limits are set: a whole period wins, then a positive number of
  // jackpots, and spins are the fallback.
  if (limit.period) return "the whole period";
  return limit.jackpots > 0 ? std::to_string(limit.jackpots) + " jackpots" : std::to_string(limit.spins) + " spins";
}

std::string runsOfText(uint64_t runs, const RunLimit& limit) {
  return std::to_string(runs) + (runs == 1 ? " run of " : " runs of ") + runLengthText(limit);
}


}  // namespace study
