/*
 * Builds the whole report as one HTML string, with its style sheet and SVG charts inline.
 * htmlReport writes the head and introduction, then appends one section per study; a section puts
 * its counts first, then the table of figures, the table of tests and four charts. The helpers
 * each return a finished piece of markup and share nothing but the constants. The class names they
 * write must match the selectors in kStyle, and the cells of the row helpers must match the table
 * headers in section.
 */
#include "study/html_report.h"

#include <algorithm>
#include <cmath>

#include "study/number_text.h"
#include "study/writers.h"

namespace study {

namespace {

// The charts get their colours from these classes. The fill:none on .expected matters, because SVG
// would otherwise fill the area enclosed by the polyline.
const char* const kStyle = R"(<style>
body{font-family:system-ui,sans-serif;margin:0 auto;max-width:60rem;padding:1rem;color:#222;background:#fff}
h1{font-size:1.4rem}h2{font-size:1.2rem;border-bottom:1px solid #ccc;margin-top:2rem}
table{border-collapse:collapse;margin:.5rem 0;font-variant-numeric:tabular-nums}
th,td{padding:.2rem .6rem;text-align:right;border-bottom:1px solid #eee}th:first-child,td:first-child{text-align:left}
figure{margin:1rem 0}figcaption{font-size:.9rem;color:#555}svg{width:100%;height:auto;max-width:40rem;display:block}
.observed{fill:#1f5fbf}.expected{fill:none;stroke:#d04020;stroke-width:2}.bar{fill:#1f5fbf}
.axis{stroke:#888;stroke-width:1}text{font-size:12px;fill:#333}
@media print{body{max-width:none}section{break-inside:avoid-page}}
</style>)";

// The margins leave a plot 525 wide and 205 high, from x 60 to 585 and y 15 to 220. The viewBox
// and axis lines below spell out these numbers as literals, so a change here must be carried over
// to them.
constexpr double kWidth = 600, kHeight = 260, kLeft = 60, kRight = 15, kTop = 15, kBottom = 40;

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

std::string coordinate(double v) { return fixed(v, 1); }

// In SVG, y is the text's baseline, which is why labels beside the vertical axis are passed a y
// moved down by 4. The anchor is written as it stands and has to be a text-anchor value: start,
// middle or end.
std::string axisText(double x, double y, const std::string& text, const char* anchor) {
  return "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" text-anchor=\"" + anchor + "\">" +
         escaped(text) + "</text>";
}

// A length law on a log scale: observed counts per length as dots, the expectation as a line.
// Long laws are drawn in at most 150 groups of consecutive lengths, each summed.
std::string lawChart(const LawFit& fit, const std::string& title, const std::string& xLabel) {
  std::string svg = "<figure><svg viewBox=\"0 0 600 260\" role=\"img\" aria-label=\"" + escaped(title) +
                    "\" xmlns=\"http://www.w3.org/2000/svg\">";
  size_t n = fit.observed.size();
  // Rounded up, so that the groups never number more than 150: 150 lengths stay single, 151 are
  // paired into 76 groups, and 1000 go by sevens into 143.
  size_t group = std::max<size_t>(1, (n + 149) / 150);
  std::vector<double> observed, expected;
  for (size_t i = 0; i < n; i += group) {
    double o = 0, e = 0;
    // The last group may be shorter than the others, and its sums smaller for that reason alone.
    // The expectation is read with the same index, so fit.expected needs at least as many entries
    // as fit.observed.
    for (size_t j = i; j < std::min(n, i + group); ++j) {
      o += static_cast<double>(fit.observed[j]);
      e += fit.expected[j];
    }
    observed.push_back(o);
    expected.push_back(e);
  }
  // Starting from 1 keeps the logarithm below from going negative or being taken of 0 when the law
  // is empty or all its counts are small.
  double top = 1;
  for (size_t i = 0; i < observed.size(); ++i) top = std::max({top, observed[i], expected[i]});
  // The axis ends on a whole power of ten: a top of 2500 gives 4 decades, up to 1e4. At least one
  // decade is kept because yOf divides by this.
  double decades = std::max(1.0, std::ceil(std::log10(top)));
  double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
  // A lone point goes to the middle, as there is no span to divide by.
  auto xOf = [&](size_t i) { return kLeft + plotWidth * (observed.size() > 1 ? double(i) / double(observed.size() - 1) : 0.5); };
  // Counts below 1 are put on the baseline, since their logarithm would fall under the axis. With
  // 4 decades, a count of 100 lies halfway, at 15 + 205 * (1 - 2 / 4) = 117.5.
  auto yOf = [&](double count) {
    double level = count < 1 ? 0 : std::log10(count);
    return kTop + plotHeight * (1 - level / decades);
  };
  svg += "<line class=\"axis\" x1=\"60\" y1=\"220\" x2=\"585\" y2=\"220\"/><line class=\"axis\" x1=\"60\" y1=\"15\" x2=\"60\" y2=\"220\"/>";
  for (int d = 0; d <= static_cast<int>(decades); ++d)
    svg += axisText(kLeft - 5, yOf(std::pow(10.0, d)) + 4, d == 0 ? "1" : "1e" + std::to_string(d), "end");
  // With no cells there is no last length, and n - 1 would wrap around.
  if (n > 0) {
    svg += axisText(kLeft, kHeight - 20, std::to_string(fit.first), "start");
    svg += axisText(kWidth - kRight, kHeight - 20, std::to_string(fit.first + n - 1), "end");
  }
  svg += axisText(kLeft + plotWidth / 2, kHeight - 5, xLabel, "middle");
  // Groups expecting less than 1 add no point; the polyline runs straight from one remaining point
  // to the next.
  std::string line;
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i] >= 1) line += coordinate(xOf(i)) + "," + coordinate(yOf(expected[i])) + " ";
  if (!line.empty()) svg += "<polyline class=\"expected\" points=\"" + line + "\"/>";
  // A group with no observation gets no dot, as a log scale has no place for 0.
  for (size_t i = 0; i < observed.size(); ++i)
    if (observed[i] >= 1)
      svg += "<circle class=\"observed\" cx=\"" + coordinate(xOf(i)) + "\" cy=\"" + coordinate(yOf(observed[i])) + "\" r=\"2.5\"/>";
  svg += "</svg><figcaption>" + escaped(title) +
         (group > 1 ? " (lengths in groups of " + std::to_string(group) + ")" : std::string()) +
         ": dots observed, line expected, log scale.</figcaption></figure>\n";
  return svg;
}

// The jackpots per run across the seeds, as a histogram of at most 40 bars.
std::string spreadChart(const std::vector<uint64_t>& sorted) {
  std::string svg = "<figure><svg viewBox=\"0 0 600 260\" role=\"img\" aria-label=\"jackpots per run\" xmlns=\"http://www.w3.org/2000/svg\">";
  svg += "<line class=\"axis\" x1=\"60\" y1=\"220\" x2=\"585\" y2=\"220\"/>";
  // Without runs, only the axis and the captions are drawn. Otherwise the values must be in
  // ascending order, because the first and last are taken as the extremes and v - low is unsigned.
  if (!sorted.empty()) {
    uint64_t low = sorted.front(), high = sorted.back();
    // Adding 40 rather than 39 allows for both ends being counted: values from 0 to 40 are 41
    // different ones, which need width 2 and take 21 bars, where width 1 would take 41.
    uint64_t width = std::max<uint64_t>(1, (high - low + 40) / 40);
    size_t bars = static_cast<size_t>((high - low) / width + 1);
    std::vector<uint64_t> counts(bars, 0);
    for (uint64_t v : sorted) ++counts[static_cast<size_t>((v - low) / width)];
    // At least 1, because each value was counted in some bar, so the heights below can be divided
    // by it.
    uint64_t top = *std::max_element(counts.begin(), counts.end());
    double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
    double barWidth = plotWidth / static_cast<double>(bars);
    for (size_t i = 0; i < bars; ++i) {
      double h = plotHeight * static_cast<double>(counts[i]) / static_cast<double>(top);
      // SVG's y grows downwards, so a bar starts at the plot's bottom less its height. One unit of
      // the width is left free as a gap between neighbours.
      svg += "<rect class=\"bar\" x=\"" + coordinate(kLeft + barWidth * double(i)) + "\" y=\"" +
             coordinate(kTop + plotHeight - h) + "\" width=\"" + coordinate(std::max(1.0, barWidth - 1)) +
             "\" height=\"" + coordinate(h) + "\"/>";
    }
    // The vertical axis has this one label, the count of the tallest bar, which fills the plot's
    // height. The two below are the smallest and largest values, not the edges of bars.
    svg += axisText(kLeft - 5, kTop + 4, std::to_string(top), "end");
    svg += axisText(kLeft, kHeight - 20, std::to_string(low), "start");
    svg += axisText(kWidth - kRight, kHeight - 20, std::to_string(high), "end");
  }
  svg += axisText(kLeft + (kWidth - kLeft - kRight) / 2, kHeight - 5, "jackpots per run", "middle");
  svg += "</svg><figcaption>Jackpots per run across the seeds (runs per bar).</figcaption></figure>\n";
  return svg;
}

// One law's tests: the omnibus fit, the win chance where the law has one, the largest residual.
std::string fitRow(const std::string& name, const LawTests& tests) {
  // A refuted law has its reason in place of the figures, in one cell across the five columns
  // after the name. The name is inserted unescaped, so callers must pass text that is already
  // valid markup.
  if (tests.refuted) return "<tr><td>" + name + "</td><td colspan=\"5\">refuted: " + escaped(*tests.refuted) + "</td></tr>\n";
  const FitTest& test = tests.fit;
  // Without a p-value, the statistic and its degrees of freedom are shown as dashes, even though
  // the fields hold numbers.
  std::string chiSquare = test.pValue ? fixed(test.chiSquare, 2) : "-";
  std::string rate = tests.rate ? "z " + fixed(tests.rate->z, 2) + ", p " + pValueText(tests.rate->p) : "-";
  // The p-value shown is the adjusted one, and the number of lengths scanned is given beside it so
  // that the reader can see what it was adjusted for.
  std::string scan = tests.scan ? "length " + std::to_string(tests.scan->length) + ", z " + fixed(tests.scan->z, 2) +
                                      ", p " + pValueText(tests.scan->adjusted) + " adjusted for " +
                                      std::to_string(tests.scan->scanned)
                                : "not tested";
  return "<tr><td>" + name + "</td><td>" + chiSquare + "</td><td>" + (test.pValue ? std::to_string(test.freedom) : "-") +
         "</td><td>" + pValueText(test.pValue) + "</td><td>" + rate + "</td><td>" + scan + "</td></tr>\n";
}

// The six values follow the order of the headline table's header in section; a column added there
// needs its cell here.
std::string figureRow(const std::string& name, const Figure& f) {
  return "<tr><td>" + name + "</td><td>" + fixedOr(f.observed, 4) + "</td><td>" + fixedOr(f.expected, 4) + "</td><td>" +
         fixedOr(f.longRun, 4) + "</td><td>" + fixedOr(f.distinctObserved, 4) + "</td><td>" +
         fixedOr(f.standardError, 4) + "</td><td>" + fixedOr(f.z, 2) + "</td></tr>\n";
}

// The id is made of the odds and the factor, for example study-391-7, so it is unique only while
// no two studies share both.
std::string section(const StudyResult& s, const std::string& runLength) {
  std::string out = "<section class=\"study\" id=\"study-" + std::to_string(s.odds) + "-" + std::to_string(s.factor) + "\">\n";
  out += "<h2>Odds 1/" + std::to_string(s.odds) + ", factor " + std::to_string(s.factor) + "</h2>\n";
  out += "<p>" + std::to_string(s.runs) + " runs of " + runLength + ": " + std::to_string(s.spins) + " spins, " +
         std::to_string(s.jackpots) + " jackpots, " + std::to_string(s.variations) + " variation jackpots, " +
         std::to_string(s.chainsBegun) + " chains begun, " + std::to_string(s.chainsFinished) + " finished.</p>\n";
  // A run of the whole period has no other run to overlap with, so this sentence stands in for the
  // overlap figures.
  if (s.period)
    out += "<p>One run of the generator's whole output period: " + std::to_string(s.draws) + " draws, each once.</p>\n";
  else
    out += "<p>" + std::to_string(s.draws) + " draws played, " + std::to_string(s.overlap.countedDraws) +
           " counted once: " + std::to_string(s.overlap.runsMeetingAnother) + " of " + std::to_string(s.runs) +
           " runs meet another run's start on the generator's cycle, and " + fixed(100 * s.overlap.repeatedDrawShare, 2) +
           "% of the draws played repeat another run's. The tests count each draw once.</p>\n";
  out += "<table class=\"headline\"><tr><th></th><th>observed</th><th>expected</th><th>long run</th>"
         "<th>on distinct draws</th><th>standard error</th><th>z</th></tr>\n";
  out += figureRow("spins per jackpot", s.spinsPerJackpot);
  out += figureRow("variation share", s.variationShare);
  out += figureRow("mean chain length", s.meanChainLength);
  out += "</table>\n<table class=\"fits\"><tr><th>law</th><th>chi-square</th><th>degrees of freedom</th><th>p-value</th>"
         "<th>win chance</th><th>largest residual</th></tr>\n";
  out += fitRow("chain length", s.chainLength.tests);
  out += fitRow("dry spells, base mode", s.dry[kBase].tests);
  out += fitRow("dry spells, raised mode", s.dry[kRaised].tests);
  out += "</table>\n";
  out += lawChart(s.dry[kBase], "Dry spells in the base mode", "dry spell (spins)");
  out += lawChart(s.dry[kRaised], "Dry spells in the raised mode", "dry spell (spins)");
  out += lawChart(s.chainLength, "Chain lengths", "chain length (jackpots)");
  out += spreadChart(s.sortedJackpots);
  return out + "</section>\n";
}

}  // namespace

// The run length is put into words once, as one limit applies to all the studies. An empty list
// still gives a complete page, headed "0 studies" and without sections.
std::string htmlReport(const std::vector<StudyResult>& studies, const RunLimit& limit) {
  std::string runLength = runLengthText(limit);
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<title>dravo-study report</title>\n";
  out += kStyle;
  out += "\n</head><body>\n<h1>dravo-study: " + std::to_string(studies.size()) + (studies.size() == 1 ? " study" : " studies") +
         "</h1>\n<p>Every run is played by dravo's engine; expected figures come from the machine's laws. "
         "The tests are made on the runs' pieces that share no draw of the generator's cycle; pieces cut off "
         "by a stop or by another run's start count as at risk up to where they were cut.</p>\n";
  for (const StudyResult& s : studies) out += section(s, runLength);
  return out + "</body></html>\n";
}

}  // namespace study
