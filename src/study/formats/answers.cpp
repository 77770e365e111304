/*
 * Turns a study's figures into English sentences, one builder for each question. A builder whose
 * question does not apply returns an empty string, which answersOf drops, so the order of its list
 * is the order of the text. The sentences on dry spells and chains share survivalList, which asks
 * survivalAt for the chance of reaching each length and passes on a hazard function for lengths
 * the cells do not cover. The verdict names the tests below the family level through failureText.
 * pairsAnswers stands apart: it compares each later setting with the first.
 */
#include "study/formats/answers.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "study/formats/number_text.h"
#include "study/statistics/theory.h"
#include "study/statistics/verdict.h"
#include "study/formats/writers.h"

namespace study {

namespace {

// A share in percent to three significant digits: "7.93%", "5.20%", "0.0391%", "100%".
std::string percent(double share) {
  double value = 100 * share;
  char buffer[32];
  // Zero is written apart because the format below would give it as 0.00.
  if (value == 0) return "0%";
  // Below 0.001 percent the text turns to an exponent: a share of 0.000001 becomes 1.00e-04%.
  if (std::fabs(value) < 0.001) std::snprintf(buffer, sizeof buffer, "%.2e", value);
  else std::snprintf(buffer, sizeof buffer, "%#.3g", value);
  std::string text = buffer;
  // The # flag keeps the zeros of 5.20 but also leaves a bare point on three whole digits: 100 is
  // printed as "100." and loses it here.
  if (text.back() == '.') text.pop_back();
  return text + "%";
}

std::string percentOr(const std::optional<double>& share) { return share ? percent(*share) : "none"; }

// The chance of a win is the same at each spin, so the length is ignored; the parameter is there
// to match the signature survivalAt calls.
double dryHazard(const LawFit& law, size_t) { return law.chance; }
double chainHazard(const LawFit&, size_t length) { return chainEndHazard(length); }

std::string jackpotSentence(const StudyResult& s) {
  const Figure& f = s.spinsPerJackpot;
  if (!f.observed) return "No jackpot was won.";
  std::string out = "A jackpot comes every " + fixed(*f.observed, 2) + " spins on average";
  if (f.expected) out += " (" + fixed(*f.expected, 2) + " expected for these runs";
  // The long run joins the bracket opened for the expected value, or opens its own when there is
  // none; the last line closes it in either case.
  if (f.longRun) out += std::string(f.expected ? ", " : " (") + fixed(*f.longRun, 2) + " in the long run";
  return out + (f.expected || f.longRun ? ")." : ".");
}

// "lasts 500 spins or more 7.93% of the time (7.86% expected), ..." at each length.
std::string survivalList(const LawFit& law, const std::vector<size_t>& lengths, const char* unit,
                         double (*beyond)(const LawFit&, size_t)) {
  std::string out;
  for (size_t i = 0; i < lengths.size(); ++i) {
    SurvivalAt at = survivalAt(law, lengths[i], beyond);
    out += i == 0 ? "" : i + 1 == lengths.size() ? " and " : ", ";
    out += std::to_string(lengths[i]) + (i == 0 ? std::string(" ") + unit + " or more " : " or more ");
    // An unknown observed share is not a share of 0, so it gets words of its own and only the
    // law's figure.
    if (!at.observed) out += "(none seen uncut; " + percent(at.expected) + " expected)";
    else out += percent(*at.observed) + (i == 0 ? " of the time (" : " (") + percent(at.expected) + (i == 0 ? " expected)" : ")");
  }
  return out;
}

std::string drySentence(const StudyResult& s) {
  const LawFit& base = s.dry[kBase];
  // With no piece, ended or cut off, there is no length to speak of.
  if (base.ended + base.cut == 0) return "";
  return "A dry spell in the base mode lasts " + survivalList(base, {500, 1000, 2000}, "spins", dryHazard) + ".";
}

std::string chainSentence(const StudyResult& s) {
  if (!s.meanChainLength.whyNone.empty()) {
    std::string why = s.meanChainLength.whyNone + ".";
    // The reason is stored as a clause and becomes a sentence of its own. The cast is needed
    // because toupper is undefined for a negative char, and the check above makes sure there is a
    // first character.
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return why;
  }
  if (s.chainLength.ended + s.chainLength.cut == 0) return "No chain began.";
  return "A chain reaches " + survivalList(s.chainLength, {5, 10, 20}, "jackpots", chainHazard) + ".";
}

std::string nightSentences(const StudyResult& s, const RunLimit& limit) {
  // A period has no nights, and a difference between nights needs two runs.
  if (s.period || s.runs < 2) return "";
  std::string out = "Two nights of " + runLengthText(limit) + " are on average " +
                    fixed(meanPairDifference(s.sortedJackpots), 1) + " jackpots apart (the difference's standard "
                    "deviation " + fixed(s.jackpotsPerRun.deviation * std::sqrt(2.0), 2);
  // The difference of two independent nights has sqrt(2) times the deviation of one: 3.00 jackpots
  // a night gives 4.24. The observed figure above is scaled the same way, so the two can be
  // compared.
  if (s.jackpotsPerRunDeviation) out += ", " + fixed(*s.jackpotsPerRunDeviation * std::sqrt(2.0), 2) + " expected";
  const Spread& dry = s.longestDryPerRun;
  return out + "). The longest dry spell of a night is " + std::to_string(dry.quantiles[2]) +
         " spins at the median, and " + std::to_string(dry.quantiles[4]) +
         " or more one night in 100 (as observed: no law is claimed for it).";
}

std::string balanceSentence(const StudyResult& s, const RunLimit& limit) {
  if (!s.balance) return "";
  const NightBalance& b = *s.balance;
  const double yen = b.asked.yenPerBall;
  // Gives gains an explicit plus; a negative number brings its own minus.
  auto balls = [](double v) {
    std::string text(v >= 0 ? "+" : "");
    return text.append(fixed(v, 0));
  };
  std::string out = "A night of " + runLengthText(limit) + " ends " + balls(b.balls.mean) + " balls (" +
                    balls(yen * b.balls.mean) + " yen) on average, " + balls(b.expected) + " expected";
  if (b.expectedDeviation) out += " with a standard deviation of " + fixed(*b.expectedDeviation, 0);
  if (b.longRun) out += " (" + balls(*b.longRun) + " in the long run)";
  out += "; " + percent(b.shareAhead) + " of the nights end ahead. Such a night breaks even on average at " +
         fixed(b.border, 2) + " spins for 1000 yen";
  if (b.longRunBorder) out += " (" + fixed(*b.longRunBorder, 2) + " in the long run)";
  return out + ".";
}

// Only the laws of lengths have a fit to point to. Others give null, so failureText has to deal
// with the lottery before it dereferences the result.
const LawFit* lawNamed(const StudyResult& s, Law law) {
  if (law == Law::ChainLength) return &s.chainLength;
  if (law == Law::BaseDrySpells) return &s.dry[kBase];
  if (law == Law::RaisedDrySpells) return &s.dry[kRaised];
  return nullptr;
}

// "22.4% more often than they should".
std::string moreOrLess(double observed, double expected) {
  // Written as a negation so that a NaN is caught together with zero, before the division.
  // Otherwise 153 observed against 125 expected is a ratio of 1.224, hence "22.4% more".
  if (!(expected > 0)) return "where none is expected";
  double change = observed / expected - 1;
  return percent(std::fabs(change)) + (change >= 0 ? " more" : " less") + " often than they should";
}

// A failed test in words: what departs, by how much, and its adjusted p-value.
std::string failureText(const StudyResult& s, const TestEntry& t) {
  const std::string adjusted = "adjusted p-value " + pValueText(t.adjusted);
  if (t.law == Law::Lottery) {
    const std::optional<double>& share = s.variationShare.distinctObserved;
    return "variation jackpots are " + percentOr(share) + " of the jackpots, against 33.3% (" + adjusted + ")";
  }
  const LawFit& law = *lawNamed(s, t.law);
  const bool chains = t.law == Law::ChainLength;
  const std::string what = chains ? "chains" : t.law == Law::BaseDrySpells ? "base-mode dry spells" : "raised-mode dry spells";
  const std::optional<size_t> worst = t.length();
  // A length below the law's first would wrap round in the unsigned subtraction that follows; such
  // a test falls through to the general sentence at the end.
  if (t.test == TestKind::LargestResidual && worst && *worst >= law.first) {
    size_t i = *worst - law.first;
    // The cell at the bound gathers the longer lengths too, hence "or more".
    std::string length = std::to_string(*worst) + (*worst == law.bound ? " or more " : " ");
    return what + " of exactly " + length + (chains ? "jackpots come " : "spins come ") +
           moreOrLess(static_cast<double>(law.observed[i]), law.expected[i]) + " (" + std::to_string(law.observed[i]) +
           " against " + fixed(law.expected[i], 1) + " expected, " + adjusted + ")";
  }
  if (t.test == TestKind::Rate) {
    // The wins expected over all lengths are the sum of the cells, set against the pieces that
    // ended.
    double expected = 0;
    for (double e : law.expected) expected += e;
    return what + " end in a win " + moreOrLess(static_cast<double>(law.ended), expected) + " (" + adjusted + ")";
  }
  return "the lengths of " + what + " do not follow their law as a whole (" + adjusted + ")";
}

std::string verdictSentence(const StudyResult& s) {
  Verdict v = verdictOf(s);
  std::string tests = std::to_string(v.tests) + (v.tests == 1 ? " test" : " tests");
  if (v.tests == 0) return "No test could be made.";
  if (v.failures == 0)
    return "It passes " + std::string(v.tests == 1 ? "its test" : "every one of its " + tests) +
           ", Holm-corrected at 5% (" + (v.tests == 1 ? "" : "the smallest ") + "adjusted p-value " +
           pValueText(v.worstAdjusted) + ").";
  std::string out = "Of its " + tests + ", " + std::to_string(v.failures) + (v.failures == 1 ? " fails" : " fail") +
                    ", Holm-corrected at 5%: ";
  size_t said = 0;
  for (const TestEntry& t : v.map.tests) {
    // Compared as logarithms, which still tell p-values apart when they are too small for a
    // double.
    if (t.adjusted.log10 >= std::log10(kFamilyLevel)) continue;
    out += (said++ == 0 ? "" : "; ") + failureText(s, t);
  }
  return out + ".";
}

}  // namespace

// Multiplies the chances of getting past each length from the first up to length - 1. With 100
// pieces at risk at length 1 and 20 ending there, then 80 at risk and 8 ending at length 2, the
// observed chance of reaching 3 is 0.8 * 0.9 = 0.72. The expected chance uses the same numbers at
// risk with the expected endings. A length at or below the law's first gives 1 for both.
SurvivalAt survivalAt(const LawFit& law, size_t length, double (*beyond)(const LawFit&, size_t)) {
  SurvivalAt at;
  double observed = 1;
  bool known = true;
  for (size_t n = law.first; n < length; ++n) {
    size_t i = n - law.first;
    // The cell at the bound holds many lengths together, so its ratio is not the hazard of one
    // length; from there on the law's own hazard is used.
    bool inCells = i < law.observed.size() && !(law.bound > 0 && n >= law.bound);
    double r = inCells ? static_cast<double>(law.atRisk[i]) : 0;
    if (r > 0) {
      observed *= 1 - static_cast<double>(law.observed[i]) / r;
      at.expected *= 1 - law.expected[i] / r;
    } else {
      // No piece at risk: the observed survival is known only where it has reached 0.
      known = known && observed == 0;
      at.expected *= 1 - beyond(law, n);
    }
  }
  // Zero is final, since no later factor can raise it.
  if (known || observed == 0) at.observed = observed;
  return at;
}

// The values must be in ascending order. One pass then replaces the loop over pairs: for 1, 4, 6
// the weights are -2, 0, 2 and the sum is 10, the same as 3 + 5 + 2, which over 3 pairs gives
// 3.33.
double meanPairDifference(const std::vector<uint64_t>& sorted) {
  // Sorted, each value is above the i before it and below the n - 1 - i after it.
  const size_t n = sorted.size();
  if (n < 2) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i)
    sum += static_cast<double>(sorted[i]) * (2.0 * static_cast<double>(i) - static_cast<double>(n - 1));
  return sum / (static_cast<double>(n) * static_cast<double>(n - 1) / 2);
}

std::vector<std::string> answersOf(const StudyResult& s, const RunLimit& limit) {
  std::vector<std::string> out;
  // Each sentence is taken by value because the elements of an initializer list are const and
  // could not be moved from.
  for (std::string sentence : {jackpotSentence(s), drySentence(s), chainSentence(s), nightSentences(s, limit),
                               balanceSentence(s, limit), verdictSentence(s)})
    if (!sentence.empty()) out.push_back(std::move(sentence));
  return out;
}

std::vector<std::string> pairsAnswers(const std::vector<PairedFigure>& figures) {
  std::vector<std::string> out;
  auto name = [](const Setting& s) { return "1/" + std::to_string(s.odds) + " factor " + std::to_string(s.factor); };
  const std::vector<Comparison> comparisons = comparisonsOf(figures);
  for (size_t i = 1; i < figures.size(); ++i) {
    const Figure &a = figures[i].figure, &b = figures[0].figure;
    // The first setting has no comparison with itself, so the comparisons lag the figures by one
    // place.
    const Comparison& c = comparisons[i - 1];
    // A pair without both figures on distinct draws is left out rather than compared on other
    // figures.
    if (!a.distinctObserved || !b.distinctObserved) continue;
    double difference = *a.distinctObserved - *b.distinctObserved;
    bool first = difference > 0;  // the first setting needs fewer spins a jackpot
    std::string sentence = name(first ? figures[0].setting : figures[i].setting) + " pays a jackpot more often than " +
                           name(first ? figures[i].setting : figures[0].setting) + ": every " +
                           fixed(std::min(*a.distinctObserved, *b.distinctObserved), 2) + " spins against " +
                           fixed(std::max(*a.distinctObserved, *b.distinctObserved), 2) + " on distinct draws, " +
                           fixed(std::fabs(difference), 2) + " spins fewer";
    if (c.standardError) sentence += ", with a standard error of " + fixed(*c.standardError, 2);
    if (c.distinctExpected)
      sentence += " (" + fixed(std::fabs(*c.distinctExpected), 2) + " expected" + (c.z ? ", z " + fixed(*c.z, 2) : "") + ")";
    out.push_back(sentence + ".");
  }
  return out;
}

}  // namespace study
