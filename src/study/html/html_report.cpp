/*
 * Builds the HTML report as one string, with its style and charts inside the page. Full results
 * are first summarised, then the number of settings picks the page: an atlas for a compact map, or
 * an opening part followed by sections. On the second page a setting gets a full section when the
 * grid is small, when it was asked for by name or when one of its tests fails; the rest share one
 * table. Test entries hold an index, into the settings on the atlas page and into the studies on
 * the other, so those lists must keep the order the map was made in.
 */
#include "study/html/html_report.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/draw_count.h"
#include "study/formats/number_text.h"
#include "study/formats/compact_map.h"
#include "study/html/report_atlas.h"
#include "study/html/report_charts.h"
#include "study/html/report_summary.h"
#include "study/html/report_svg.h"
#include "study/formats/untested.h"

namespace study {

namespace {

using svg::escaped;

// Colours from a palette chosen to stay apart for the common colour-vision deficiencies; blue
// against black, dashed against solid, and the shapes of the markers keep them apart in grey.
// Chart text is in the SVG's user units: larger where the chart is drawn narrow, so that it
// stays at 11 px and more on a phone's 390 px.
std::string styleSheet() {
  // The rules hang on class names written by the sections and tables below, so a class has to be
  // renamed in both places. In print each study starts a page after an "overview" or another
  // study; "overview-single" is a different class, so a lone study follows its fairness line on
  // the same page. Print also hides the chain table and the notes inside a study's figures. The
  // raw string is split once to insert the chart width.
  return R"(<style>
body{font-family:system-ui,sans-serif;margin:0 auto;max-width:72rem;padding:1rem;color:#1a1a1a;background:#fff;line-height:1.4}
h1{font-size:1.5rem;margin:.2rem 0 .6rem}h2{font-size:1.25rem;border-bottom:2px solid #444;margin-top:2rem}h3{font-size:1.05rem;margin:1.2rem 0 .3rem}
p,li{max-width:48rem}.note{font-size:.9rem;color:#333;margin:.3rem 0}
.scroll{overflow-x:auto;max-width:100%}
table{border-collapse:collapse;margin:.4rem 0;font-variant-numeric:tabular-nums;font-size:.92rem}
th,td{padding:.15rem .5rem;text-align:right;border-bottom:1px solid #ddd;vertical-align:top}th:first-child,td:first-child{text-align:left}
th{font-weight:600;border-bottom:1px solid #888}
.charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,30rem),1fr));gap:.5rem 1.5rem}
figure{margin:.6rem 0;break-inside:avoid}.chart-title{font-weight:600;font-size:1rem}
svg{width:100%;height:auto;display:block;max-width:)" + std::to_string(static_cast<int>(kChartWidth)) + R"(px}
svg text{font-size:14px;fill:#1a1a1a}.worst-label{font-weight:700;fill:#a33c00;paint-order:stroke;stroke:#fff;stroke-width:4px;stroke-linejoin:round}
.axis{stroke:#444;stroke-width:1}.grid{stroke:#e3e3e3;stroke-width:1}.ref{stroke:#666;stroke-width:1;stroke-dasharray:3 3}
.needle{fill:none}.obs.needle{stroke:#0072b2}.pooled{fill:#b4b4b4;fill-opacity:.7}.pooled-cut{fill:none;stroke:#666;stroke-width:1.5}
.obs.line{fill:none;stroke:#0072b2;stroke-width:2}.obs.dot{fill:#0072b2}.obs.interval{stroke:#0072b2;stroke-width:1.5}
.obs.mark{fill:none;stroke:#0072b2;stroke-width:1.2}.band{fill:#0072b2;fill-opacity:.18}
.exp{fill:none;stroke:#000;stroke-width:2;stroke-dasharray:7 4}.bar{fill:#8cc4e8}
.worst{fill:#d55e00;stroke:#000;stroke-width:.8}
.fail{color:#a33c00;font-weight:600}
td{white-space:nowrap}td:first-child{white-space:normal}
@media (max-width:44rem){body{padding:.5rem}svg text{font-size:17px}table{font-size:.85rem}th,td{padding:.15rem .3rem}}
@media print{@page{size:A4;margin:10mm}body{max-width:none;padding:0;font-size:9pt;line-height:1.25}
h2{margin-top:0;font-size:13pt}h3{margin:.5rem 0 .1rem;font-size:10.5pt}.note{font-size:8pt;margin:.1rem 0}figure{margin:.2rem 0}
.chart-title{font-size:9pt}.tables{display:flex;flex-wrap:wrap;gap:0 1.5rem;align-items:flex-start}
.overview~.study,.study~.study,.study~.others{break-before:page}
.charts{grid-template-columns:1fr 1fr;gap:0 1rem}svg text{font-size:17px}h2,h3,.chart-title{break-after:avoid}
table{font-size:7.5pt;margin:.2rem 0}th,td{padding:0 .4rem}.scroll{overflow:visible}
.law-row{display:grid;grid-template-columns:minmax(0,1fr) minmax(0,1fr) auto;gap:0 .8rem;align-items:start}.law-row>.charts{display:contents}
table.chains,.study figure .note{display:none}p{margin:.2rem 0}ul.answers{margin:.2rem 0;padding-left:1rem;columns:2;column-gap:1.5rem}
th,td,td:first-child{white-space:nowrap}.law-row svg,.nights svg{max-height:26mm}
.law-row .chart-title{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}}
</style>)";
}

std::string count(uint64_t v) { return std::to_string(v); }



// A share in words: "1 in 3" style for what a reader counts in nights.
std::string plural(uint64_t n, const char* one, const char* many) { return count(n) + " " + (n == 1 ? one : many); }

// The section's id and the links to it are both made here, so they cannot drift apart: odds 437
// and factor 10 give "study-437-10".
std::string sectionId(const StudySummary& s) { return "study-" + std::to_string(s.setting.odds) + "-" + std::to_string(s.setting.factor); }

// Four cases, from the most special to the general one: ideal generator over a period, ideal
// generator with separate runs, the machine's whole period, and the machine's separate runs. Each
// returns, so the order of the tests matters.
std::string overlapText(const StudySummary& s) {
  if (s.generator == Generator::Ideal && s.period)
    return "<p>One run of the ideal generator's stream from the first seed: " + count(s.played.draws) +
           " draws, the spins that start within the machine's whole output period less 3 draws.</p>\n";
  if (s.generator == Generator::Ideal)
    return "<p>The runs drew " + count(s.played.draws) + " numbers, each run from its own stream of the ideal generator; "
           "the tests count " + count(s.overlap.countedDraws) + " of them, the runs' pieces cut at the same numbers of "
           "draws as the machine's generator cuts them (" + plural(s.overlap.runsMeetingAnother, "run", "runs") +
           " of " + count(s.runs) + " cut).</p>\n";
  // Taking the smaller of the two numbers first keeps the unsigned subtraction at 0 or above when
  // the draws played reach the period.
  if (s.period)
    return "<p>One run of the generator's whole output period: " + count(s.played.draws) +
           " draws, each draw of the 2<sup>31</sup>-draw cycle once but the " + count(kOutputPeriod - std::min(s.played.draws, kOutputPeriod)) +
           " before the run's own start, so every test uses all of them.</p>\n";
  std::string out = "<p>The runs drew " + count(s.played.draws) + " numbers from the generator; " + count(s.overlap.countedDraws) +
                    " of them are distinct draws of its 2<sup>31</sup>-draw cycle, and the tests count only those, each once. ";
  // The share left out is a fraction and is multiplied by 100 for the sentence, so 0.125 is given
  // as 12.5 percent. With no run cut there is nothing to give a share of, and a plain sentence
  // takes its place.
  if (s.overlap.runsMeetingAnother == 0)
    out += "No run reached another run's start on the cycle: nothing was left out.";
  else
    out += plural(s.overlap.runsMeetingAnother, "run", "runs") + " of " + count(s.runs) +
           " came within 3 draws of another run's start and were cut there, so " +
           share(100 * s.overlap.repeatedDrawShare, 2) +
           "% of the draws played are left out of the tests; a piece cut off there counts as at risk up to where it "
           "was cut.";
  return out + "</p>\n";
}

// A figure to the place of its standard error's third significant figure, in both tables.
std::string figureCells(const Figure& f, int least) {
  // The observed and expected figures take their decimals from the standard error, so they show no
  // more places than the data can tell apart; z keeps two places whatever the figure.
  int decimals = decimalsFor(f.standardError, least);
  return "<td>" + fixedOr(f.distinctObserved, decimals) + "</td><td>" + fixedOr(f.distinctExpected, decimals) + "</td><td>" +
         significantOr(f.standardError) + "</td><td>" + fixedOr(f.z, 2) + "</td>";
}

std::string headlineTables(const StudySummary& s) {
  struct Row {
    const char* name;
    const Figure* f;
  };
  // Both tables and the notes below walk this one list, so a figure added here appears in all of
  // them. The pointers lead into the summary passed in, which outlives the list.
  const Row rows[] = {{"spins per jackpot", &s.spinsPerJackpot},
                      {"variation share", &s.variationShare},
                      {"mean chain length", &s.meanChainLength}};
  std::string out = "<div class=\"tables\"><div class=\"scroll\"><table class=\"headline\"><tr><th>on distinct draws</th><th>observed</th>"
                    "<th>expected</th><th>std error</th><th>z</th></tr>\n";
  for (const Row& r : rows) out += "<tr><td>" + std::string(r.name) + "</td>" + figureCells(*r.f, 4) + "</tr>\n";
  out += "</table></div>\n<div class=\"scroll\"><table class=\"played\"><tr><th>as played</th><th>observed</th>"
         "<th>expected</th><th>long run</th></tr>\n";
  for (const Row& r : rows)
    out += "<tr><td>" + std::string(r.name) + "</td><td>" + fixedOr(r.f->observed, decimalsFor(r.f->standardError, 4)) +
           "</td><td>" + fixedOr(r.f->expected, decimalsFor(r.f->standardError, 4)) + "</td><td>" +
           fixedOr(r.f->longRun, decimalsFor(r.f->standardError, 4)) + "</td></tr>\n";
  out += "</table></div></div>\n<p class=\"note\">Each figure's z stands alone: it is not one of the tests corrected "
         "together below.</p>\n";
  // A figure without an expectation carries its reason, which is given once under the tables
  // instead of in a cell. It is escaped because it goes into the page as text.
  for (const Row& r : rows)
    if (!r.f->whyNone.empty()) out += "<p class=\"note\">Expected " + std::string(r.name) + ": none, " + escaped(r.f->whyNone) + ".</p>\n";
  if (s.lotteryShare)
    out += "<p class=\"note\">The lottery's share of variation jackpots against 1/3: z " + fixed(s.lotteryShare->z, 2) +
           ", p " + pValueText(s.lotteryShare->p) + ".</p>\n";
  else
    out += "<p class=\"note\">The lottery's share was not tested: no jackpot on distinct draws.</p>\n";
  return out;
}

// One law's tests in a sentence each; a test not made says why. `piece` names what ends, and
// `rate` whether the law has a rate test.
std::string testList(const std::string& name, const std::string& piece, bool rate, const LawSummary& law) {
  const LawTests& t = law.tests;
  // The counts come before any verdict, so a refuted law still shows how many pieces it was judged
  // on.
  std::string out = "<p class=\"note\"><b>" + escaped(name) + ":</b> " + count(law.ended) + " ended, " + count(law.cut) +
                    " cut off, longest " + count(law.longest) + ". ";
  if (t.refuted) return out + "<span class=\"fail\">Refuted: " + escaped(*t.refuted) + ".</span></p>\n";
  // When no piece was observed, or no length could be tested, the reason is the same for all three
  // tests, and whyNotMade gives it without looking at which one is asked about. It is then said
  // once; otherwise each missing test below gives its own reason.
  if (!t.fit.pValue && !t.rate && !t.scan && (law.observed.empty() || t.tested == 0))
    return out + "No test was made: " + whyNotMade(law, piece, LawTest::Fit) + ".</p>\n";
  if (t.fit.pValue)
    out += "Chi-square " + fixed(t.fit.chiSquare, 2) + " on " + std::to_string(t.fit.freedom) + " degrees of freedom, p " +
           pValueText(t.fit.pValue) + ". ";
  else
    out += "The chi-square fit was not made: " + whyNotMade(law, piece, LawTest::Fit) + ". ";
  // A missing rate test is mentioned only for a law that has one. For chains the silence is
  // deliberate, as there is no single win chance to test.
  if (t.rate) out += "Win chance: z " + fixed(t.rate->z, 2) + ", p " + pValueText(t.rate->p) + ". ";
  else if (rate) out += "The win chance was not tested: " + whyNotMade(law, piece, LawTest::Rate) + ". ";
  // Only the absence of the scan is told here: its result is not repeated in the sentence when it
  // was made.
  if (!t.scan) out += "The residual scan was not made: " + whyNotMade(law, piece, LawTest::Scan) + ". ";
  if (t.certain > 0) out += plural(t.certain, "length", "lengths") + " that the law makes certain left out. ";
  return out + "</p>\n";
}

std::string survivalTable(const char* what, const LawSummary& law) {
  if (law.survival.empty()) return "";
  // The curve brings the confidence band, and its points need not match the table's lengths one
  // for one, so each row below looks up its own length in it.
  SurvivalCurve curve = survivalCurve(law);
  std::string out = "<div class=\"scroll\"><table class=\"survival\"><tr><th>P(" + std::string(what) +
                    " &#8805; n)</th><th>observed</th><th>95% band</th><th>expected</th></tr>\n";
  for (const Survival& s : law.survival) {
    bool estimated = survivalEstimated(law, s);
    // Two marks for a missing band: the long dash says nothing was at risk to estimate from, the
    // hyphen that there is an estimate but the curve holds no point at that length. A point found
    // in the curve replaces either.
    std::string band = estimated ? "-" : "&#8212;";
    for (size_t i = 0; i < curve.length.size(); ++i)
      if (curve.length[i] == s.length) band = share(curve.lower[i], 6) + " to " + share(curve.upper[i], 6);
    out += "<tr><td>n = " + count(s.length) + "</td><td>" + (estimated ? share(s.observed, 6) : "&#8212;") + "</td><td>" +
           band + "</td><td>" + share(s.expected, 6) + "</td></tr>\n";
  }
  return out + "</table></div>\n";
}

std::string chainTable(const LawSummary& law) {
  // An empty law would leave a heading without rows, so a sentence stands in for the table.
  if (law.observed.empty()) return "<p class=\"note\">No chain ended or was cut off: no chain-length table.</p>\n";
  std::string out = "<div class=\"scroll\"><table class=\"chains\"><tr><th>chain length</th><th>ended</th><th>cut off</th>"
                    "<th>expected</th><th>z</th></tr>\n";
  for (size_t i = 0; i < law.observed.size(); ++i) {
    size_t length = law.first + i;
    // The distance from the expectation in standard deviations: 12 ended against 9 expected with
    // variance 9 gives 3 / 3 = 1.00. A length with zero variance gets a dash, since the division
    // has no meaning there.
    std::string z = law.variance[i] > 0
                        ? fixed((static_cast<double>(law.observed[i]) - law.expected[i]) / std::sqrt(law.variance[i]), 2)
                        : "-";
    out += "<tr><td>" + std::to_string(length) + (length == law.bound ? " and longer" : "") + "</td><td>" +
           count(law.observed[i]) + "</td><td>" + count(law.cutAt[i]) + "</td><td>" + fixed(law.expected[i], 2) +
           "</td><td>" + z + "</td></tr>\n";
  }
  return out + "</table></div>\n";
}

std::string spreadTable(const StudySummary& s) {
  // The order of these pointers is the order of the column headings below, and each row walks them
  // the same way.
  const Spread* spreads[3] = {&s.jackpotsPerRun, &s.maxChainPerRun, &s.longestDryPerRun};
  std::string out = "<div class=\"scroll\"><table class=\"spread\"><tr><th>across runs</th><th>jackpots</th>"
                    "<th>longest chain</th><th>longest dry spell</th></tr>\n<tr><td>mean</td>";
  for (const Spread* p : spreads) out += "<td>" + fixed(p->mean, 2) + "</td>";
  out += "</tr>\n<tr><td>standard deviation</td>";
  for (const Spread* p : spreads) out += "<td>" + fixed(p->deviation, 2) + "</td>";
  out += "</tr>\n";
  // Position q in kQuantiles and in each spread's own quantiles must mean the same share, since
  // the label comes from the one and the numbers from the other. A share of 0.05 is labelled 5%.
  for (size_t q = 0; q < kQuantiles.size(); ++q) {
    out += "<tr><td>" + svg::tickLabel(100 * kQuantiles[q]) + "% of runs at most</td>";
    for (const Spread* p : spreads) out += "<td>" + count(p->quantiles[q]) + "</td>";
    out += "</tr>\n";
  }
  return out + "</table></div>\n";
}

std::string nightsText(const StudySummary& s) {
  // With a single run there is no spread to describe, so its own figures are read from the middle
  // quantile.
  if (s.runs < 2)
    return "<p>One run: its longest chain was " + count(s.maxChainPerRun.quantiles[2]) + " jackpots and its longest dry spell " +
           count(s.longestDryPerRun.quantiles[2]) + " spins.</p>\n";
  const Spread& dry = s.longestDryPerRun;
  const Spread& chain = s.maxChainPerRun;
  // Positions 4, 3 and 2 are the 99%, 95% and 50% quantiles. What 99% of nights stay at or below
  // is reached or passed by about 1 in 100, which is how the upper quantiles turn into "at least"
  // here.
  std::string out = "<p>Of " + count(s.runs) + " nights, 1 in 100 has a dry spell of at least " + count(dry.quantiles[4]) +
                    " spins, 1 in 20 at least " + count(dry.quantiles[3]) + ", and half at least " + count(dry.quantiles[2]) +
                    ". 1 in 100 has a chain of at least " + count(chain.quantiles[4]) + " jackpots, and half at least " +
                    count(chain.quantiles[2]) + ".";
  // The deviation between two independent nights is that of one night times the square root of 2,
  // for the expected and the observed alike: 5 becomes 7.07. Without an expectation only the
  // observed half can be given.
  if (s.jackpotsPerRunExpected && s.jackpotsPerRunDeviation)
    out += " Two nights' jackpots differ by a standard deviation of " + fixed(*s.jackpotsPerRunDeviation * std::sqrt(2.0), 2) +
           " expected, " + fixed(s.jackpotsPerRun.deviation * std::sqrt(2.0), 2) + " observed (" +
           fixed(*s.jackpotsPerRunExpected, 2) + " jackpots a night expected, " + fixed(s.jackpotsPerRun.mean, 2) +
           " observed).";
  else
    out += " Two nights' jackpots differ by a standard deviation of " + fixed(s.jackpotsPerRun.deviation * std::sqrt(2.0), 2) +
           " observed; the theory gives none for runs of a fixed number of jackpots.";
  return out + " These figures are across the runs as played, repeated draws included.</p>\n";
}

std::string answersText(const std::vector<std::string>& sentences) {
  // No sentences means no list at all, so a caller may pass an empty set of answers without
  // leaving an empty element in the page.
  if (sentences.empty()) return "";
  std::string out = "<ul class=\"answers\">";
  for (const std::string& sentence : sentences) out += "<li>" + escaped(sentence) + "</li>";
  return out + "</ul>\n";
}

// The nights' balance in balls and in yen beside a night's expectation, the share ahead and
// the border.
std::string balanceBlock(const StudySummary& s, const RunLimit& limit) {
  if (!s.balance) return "";
  const NightBalance& b = *s.balance;
  const BalanceAsked& a = b.asked;
  // The sentence gives the terms of the balance before its results, because every figure in the
  // table depends on the prices and the rotation asked for.
  std::string out = "<h3>A night's balance</h3>\n<p>" + count(a.balls) + " balls a jackpot, " + count(a.variationBalls) +
                    " a variation jackpot; " + shortest(a.rotation) + " spins for 1000 yen at " + shortest(a.yenPerBall) +
                    " yen a ball, so a spin costs " + fixed(b.ballsPerSpin, 4) + " balls in either mode. " +
                    fixed(100 * b.shareAhead, 2) + "% of the nights end ahead; a night of " + runLengthText(limit) +
                    " breaks even on average at " + fixed(b.border, 2) + " spins for 1000 yen" +
                    (b.longRunBorder ? ", the long run at " + fixed(*b.longRunBorder, 2) : std::string()) + ".</p>\n";
  out += "<div class=\"scroll\"><table class=\"balance\"><tr><th>a night</th><th>balls</th><th>yen</th></tr>\n";
  // Each row is given in balls, and the yen are worked out from that number, so the two columns
  // cannot disagree: 250 balls at 4 yen are 1000 yen. A missing figure stays missing in both
  // columns instead of turning into zero.
  auto row = [&](const std::string& name, std::optional<double> balls, int decimals) {
    out += "<tr><td>" + name + "</td><td>" + fixedOr(balls, decimals) + "</td><td>" +
           fixedOr(balls ? std::optional<double>(*balls * a.yenPerBall) : std::nullopt, decimals) + "</td></tr>\n";
  };
  row("mean", b.balls.mean, 1);
  row("expected", b.expected, 1);
  row("long run", b.longRun, 1);
  row("standard deviation", b.balls.deviation, 1);
  row("expected standard deviation", b.expectedDeviation, 1);
  // Quantiles of the nights are written as whole balls and yen, while the means and deviations
  // above keep one decimal.
  for (size_t q = 0; q < kQuantiles.size(); ++q)
    row(svg::tickLabel(100 * kQuantiles[q]) + "% of nights at most", b.balls.quantiles[q], 0);
  return out + "</table></div>\n";
}

std::string lawBlock(const std::string& name, const char* piece, const std::string& lengthName, const LawSummary& law) {
  // The piece's name doubles as a switch: exactly "dry spell" marks a law with a rate test.
  // Rewording it at a call would silently drop the sentence about the win chance.
  std::string out = "<h3>" + escaped(name) + "</h3>\n" + testList(name, piece, std::string(piece) == "dry spell", law);
  // The charts sit in an inner block and the survival table beside it in the outer one, which
  // closes only after the table. The print style relies on this nesting to set two charts and the
  // table in one row.
  out += "<div class=\"law-row\"><div class=\"charts\">" + residualChart(law, name + ": residual of each length", lengthName) +
         survivalChart(law, name + ": survival", lengthName) + "</div>\n";
  return out + survivalTable(piece, law) + "</div>\n";
}

// The answers come first and their evidence after: what was played, what was counted, the headline
// figures, each law, and then the nights. The id on the opening tag is the target of the links in
// the failures table.
std::string section(const StudySummary& s, const RunLimit& limit) {
  std::string out = "<section class=\"study\" id=\"" + sectionId(s) + "\">\n";
  out += "<h2>Odds 1/" + std::to_string(s.setting.odds) + ", factor " + std::to_string(s.setting.factor) + "</h2>\n";
  out += answersText(s.answers);
  out += "<p>" + runsOfText(s.runs, limit) + ": " + count(s.played.spins) + " spins, " +
         count(s.played.jackpots) + " jackpots, " + count(s.played.variations) + " variation jackpots, " + count(s.played.chainsBegun) +
         " chains begun, " + count(s.played.chainsFinished) + " finished.</p>\n";
  out += overlapText(s);
  out += headlineTables(s);
  out += lawBlock("Dry spells, base mode", "dry spell", "dry spell (spins)", s.dry[kBase]);
  out += lawBlock("Dry spells, raised mode", "dry spell", "dry spell (spins)", s.dry[kRaised]);
  out += lawBlock("Chain lengths", "chain", "chain length (jackpots)", s.chainLength);
  // The chain table stands apart from the block of its law, so the print style can hide it without
  // touching that block's row.
  out += "<div class=\"tables\">" + chainTable(s.chainLength) + "</div>\n";
  out += "<h3>Nights</h3>\n" + nightsText(s) + "<div class=\"charts nights\">" + jackpotChart(s) +
         (s.runs > 1 ? spreadTable(s) : "") + "</div>\n";  // one run has no spread
  // The balance adds nothing when it was not asked for, so the call needs no condition.
  out += balanceBlock(s, limit);
  return out + "</section>\n";
}

// The failing tests, a row each, the setting named by `nameOf` its index (a link to its section
// where it has one).
std::string failuresText(const FairnessMap& map, const std::function<std::string(size_t)>& nameOf) {
  // The total is given even when nothing fails, since the correction depends on how many tests
  // were made together. An empty map has a sentence of its own, so that "none fails" is said only
  // where something was tested.
  std::string out = "<p>" + std::to_string(map.tests.size()) + " tests in all, corrected together by Holm's method at 5%: ";
  if (map.tests.empty()) return out + "no test could be made.</p>\n";
  if (map.failures == 0) return out + "<b>none fails</b>.</p>\n";
  out += "<b class=\"fail\">" + std::to_string(map.failures) + " fail</b>.</p>\n<div class=\"scroll\"><table class=\"failures\">"
         "<tr><th>setting</th><th>law</th><th>test</th><th>p</th><th>adjusted</th></tr>\n";
  for (const TestEntry& t : map.tests) {
    // This is the same comparison that gives a study its full section in htmlReport; if they
    // differed, a failing row could name a setting without a section to link to.
    if (!(t.adjusted.log10 < std::log10(kFamilyLevel))) continue;
    // The name goes in as ready markup, because it may be a link; whoever supplies nameOf answers
    // for its content.
    out += "<tr><td>" + nameOf(t.study) + "</td><td>" + lawName(t.law) + "</td><td>" + testName(t.test) +
           (t.length() ? ", length " + std::to_string(*t.length()) : "") + "</td><td>" + pValueText(t.p) + "</td><td>" +
           pValueText(t.adjusted) + "</td></tr>\n";
  }
  return out + "</table></div>\n";
}

// The passing settings of a large grid, a row each.
std::string othersTable(const ReportData& data, const std::vector<bool>& full, const std::string& runLength) {
  // Every study starts at p = 1, whose logarithm is 0, and with the mark "-" for no test yet.
  std::vector<PValue> least(data.studies.size(), PValue{1, 0});
  std::vector<std::string> which(data.studies.size(), "-");
  // The second condition lets a study's first test in even when its p-value is 1: a logarithm of 0
  // is not below the starting 0, and without it the study would be shown as not tested.
  for (const TestEntry& t : data.map.tests)
    if (t.p.log10 < least[t.study].log10 || which[t.study] == "-") {
      least[t.study] = t.p;
      which[t.study] = std::string(lawName(t.law)) + ", " + testName(t.test);
    }
  // The heading counts the studies without a full section, the same ones that the loop below does
  // not skip.
  size_t rows = 0;
  for (bool f : full) rows += f ? 0 : 1;
  std::string out = "<section class=\"others\"><h2>The other " + std::to_string(rows) +
                    " settings: no test fails</h2>\n<p>Each of " + runLength +
                    " a run; the smallest p-value of each setting before the correction. The z of spins per jackpot "
                    "stands alone, outside the corrected tests.</p>\n"
                    "<div class=\"scroll\"><table class=\"others\"><tr><th>setting</th><th>spins per jackpot</th><th>expected</th>"
                    "<th>z</th><th>smallest p</th></tr>\n";
  for (size_t i = 0; i < data.studies.size(); ++i) {
    if (full[i]) continue;
    const StudySummary& s = data.studies[i];
    // One study's observed and expected figures share their decimals, but rows may differ from
    // each other, as each follows its own standard error.
    int decimals = decimalsFor(s.spinsPerJackpot.standardError, 3);
    out += "<tr><td>" + settingName(s) + "</td><td>" + fixedOr(s.spinsPerJackpot.distinctObserved, decimals) + "</td><td>" +
           fixedOr(s.spinsPerJackpot.distinctExpected, decimals) + "</td><td>" + fixedOr(s.spinsPerJackpot.z, 2) + "</td><td>" +
           (which[i] == "-" ? std::string("not tested") : pValueText(least[i]) + " (" + escaped(which[i]) + ")") +
           "</td></tr>\n";
  }
  return out + "</table></div></section>\n";
}

// The page up to its first section: the style, the heading naming `what` was played, and what the
// runs are.
std::string pageOpening(const std::string& what, const std::string& runLength, Generator generator,
                        const std::string& extraStyle) {
  // The body is left open here; both pages append their sections and then close the body and the
  // document themselves.
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<title>dravo-study report</title>\n";
  // The extra style comes after the common sheet, so at equal weight its rules win. It has to
  // bring its own style element, since the sheet before it is already closed.
  out += styleSheet() + extraStyle;
  out += "\n</head><body>\n<header><h1>dravo-study: " + what + ", each run " + runLength + "</h1>\n";
  // The reader is told which generator played before any figure is shown, because the expected
  // figures come from the machine's laws in either case and only the source of the draws differs.
  if (generator == Generator::Ideal)
    out += "<p>Every run plays the machine's rules on an ideal generator (std::mt19937_64), a stream of its own for "
           "each seed, in place of the machine's, to show what chance alone gives at the same settings; the expected "
           "figures come from the machine's laws. The tests are made on the runs' pieces, cut at the same numbers of "
           "draws as under the machine's generator. A piece cut off by a stop or there counts as at risk up to where "
           "it was cut.</p></header>\n";
  else
    out += "<p>Every run is played by dravo's engine; the expected figures come from the "
           "machine's laws. The tests are made on distinct draws: the runs' pieces that share no draw of the "
           "generator's 2<sup>31</sup>-draw cycle. A piece cut off by a stop or by another run's start counts as at "
           "risk up to where it was cut.</p></header>\n";
  return out;
}

// A compact map's page (compact_map.h): the atlas, its failures (in a box of their own, which
// scrolls, so that thousands of them leave the next picture in reach), where they fall by
// length, and the sections of the settings named by --detail.
std::string atlasReport(const ReportData& data, const RunLimit& limit) {
  std::string out = pageOpening(plural(data.settings.size(), "setting", "settings"), runLengthText(limit), data.generator,
                                "<style>.atlas svg{max-width:none}"
                                ".key{list-style:none;padding:0;margin:.3rem 0;display:flex;flex-wrap:wrap;gap:.1rem 1.2rem;font-size:.9rem}"
                                ".key span{display:inline-block;width:1.1em;height:1.1em;vertical-align:-.2em;margin-right:.35em;"
                                "border:1px solid #888;print-color-adjust:exact;-webkit-print-color-adjust:exact}"
                                ".key .fails span{border-color:#000}"
                                ".atlas div.scroll{max-height:32rem;overflow-y:auto}"
                                ".atlas table.failures th{position:sticky;top:0;background:#fff}"
                                ".atlas table.failures :is(td,th):is(:nth-child(2),:nth-child(3)){text-align:left}"
                                "@media (max-width:44rem){.atlas svg text{font-size:30px}"
                                ".atlas table.failures td:nth-child(-n+3){white-space:normal}}"
                                "@media print{.atlas~.study{break-before:page}.key{font-size:8pt}.atlas div.scroll{max-height:none}}"
                                "</style>");
  // The index counts in data.settings here, not in data.studies, which holds the summaries that
  // get a section. The setting is therefore looked up by value among the summaries: found, it
  // becomes a link, otherwise a plain name.
  auto nameOf = [&](size_t i) {
    const Setting& s = data.settings[i];
    std::string name = "1/" + std::to_string(s.odds) + " factor " + std::to_string(s.factor);
    for (const StudySummary& d : data.studies)
      if (d.setting == s) return "<a href=\"#" + sectionId(d) + "\">" + name + "</a>";
    return name;
  };
  out += "<section class=\"atlas\"><h2>The atlas</h2>\n" +
         atlasChart(data.settings, data.map, worstOfEach(data.map, data.settings.size()));
  // The list of failures uses the same map as the atlas above and the chart of lengths after it,
  // so the three views agree.
  out += failuresText(data.map, nameOf) + failureLengthsChart(data.settings, data.map);
  out += answersText(data.pairs) + "</section>\n";
  // On this page each summary given gets its full section, with no limit on their number and no
  // table for the rest.
  for (const StudySummary& s : data.studies) out += section(s, limit);
  return out + "</body></html>\n";
}

bool named(const std::vector<Setting>& detail, const StudySummary& s) {
  // Compared by the whole setting, so naming one factor of some odds does not open the sections of
  // the other factors.
  return std::find(detail.begin(), detail.end(), s.setting) != detail.end();
}

}  // namespace

std::string htmlReport(const std::vector<StudyResult>& studies, const RunLimit& limit) {
  // The full results are reduced to summaries, and the other overload then does all the writing,
  // so both entries give the same page.
  return htmlReport(summarise(studies, limit), limit);
}

std::string htmlReport(const ReportData& data, const RunLimit& limit) {
  // The choice rests on the number of settings, not of summaries.
  if (compactMap(data.settings.size())) return atlasReport(data, limit);
  std::string runLength = runLengthText(limit);
  // Three steps decide who gets a section, and each can only add: all of them when the studies
  // number at most kFullSections, then those named for detail, then those with a failing test. All
  // three must be done before the links and the table of others read the result.
  std::vector<bool> full(data.studies.size(), data.studies.size() <= kFullSections);
  for (size_t i = 0; i < data.studies.size(); ++i) full[i] = full[i] || named(data.detail, data.studies[i]);
  // The index in a test entry points straight into the studies on this page, so there must be a
  // summary for every study of the map.
  for (const TestEntry& t : data.map.tests)
    if (t.adjusted.log10 < std::log10(kFamilyLevel)) full[t.study] = true;
  auto nameOf = [&](size_t i) {
    const StudySummary& s = data.studies[i];
    // Only a study with a section is linked, since a row in the table of others has no id to jump
    // to.
    return full[i] ? "<a href=\"#" + sectionId(s) + "\">" + settingName(s) + "</a>" : settingName(s);
  };
  // An empty list of studies has no first one to ask for its generator, so the machine's is
  // assumed. Otherwise the first study speaks for the whole page, which describes a single
  // generator.
  std::string out = pageOpening(plural(data.studies.size(), "study", "studies"), runLength,
                                data.studies.empty() ? Generator::Machine : data.studies.front().generator, "");
  // The strips set studies side by side and say nothing for a single one, which gets the fairness
  // line alone.
  if (data.studies.size() > 1) {
    out += "<section class=\"overview\"><h2>Overview</h2>\n<div class=\"charts\">";
    out += headlineStrip(data.studies, &StudySummary::spinsPerJackpot, "Spins per jackpot, observed against expected");
    out += headlineStrip(data.studies, &StudySummary::variationShare, "Variation share, observed against expected");
    out += headlineStrip(data.studies, &StudySummary::meanChainLength, "Mean chain length, observed against expected");
    out += fairnessStrip(data.studies, data.map);
    out += "</div>\n" + failuresText(data.map, nameOf);
    out += answersText(data.pairs);
    out += "</section>\n";
  } else {
    out += "<section class=\"overview-single\">" + failuresText(data.map, nameOf) + "</section>\n";
  }
  // Sections keep the order of the studies, whichever of the three reasons brought them in.
  for (size_t i = 0; i < data.studies.size(); ++i)
    if (full[i]) out += section(data.studies[i], limit);
  // The table is written only when at least one study was left without a section, so its heading
  // never announces zero other settings.
  if (std::find(full.begin(), full.end(), false) != full.end()) out += othersTable(data, full, runLength);
  return out + "</body></html>\n";
}

}  // namespace study
