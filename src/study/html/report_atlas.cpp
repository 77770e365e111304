#include "study/html/report_atlas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "study/formats/number_text.h"
#include "study/html/report_svg.h"

namespace study {

namespace {

using svg::coordinate;
using svg::escaped;

// Room for the text at the phone's size, 30 units (the style sheet's), where the picture is drawn
// at 390 px: the tick labels' baseline 34 below the plot, the axis's name 72.
constexpr double kLeft = 104, kRight = 14, kTop = 14, kTickText = 34, kAxisName = 72, kBelow = 84;
constexpr double kPlotLeft = kLeft, kPlotRight = kAtlasWidth - kRight;

// The colours of the worst adjusted p-value, decades apart below the level: viridis, which stays
// ordered in grey and for every common colour-vision deficiency, light where a setting passes.
struct Bin {
  double from;  // log10 of the bin's least p-value
  const char* label;
  const char* colour;
  bool fails;
};
const Bin kBins[] = {{-0.30103, "0.5 to 1", "#fde725", false},
                     {-1, "0.1 to 0.5", "#a0da39", false},
                     {std::log10(kFamilyLevel), "0.05 to 0.1", "#4ac16d", false},
                     {-2, "0.01 to 0.05", "#1fa187", true},
                     {-4, "1e-4 to 0.01", "#277f8e", true},
                     {-8, "1e-8 to 1e-4", "#365c8d", true},
                     {-16, "1e-16 to 1e-8", "#46327e", true},
                     {-std::numeric_limits<double>::infinity(), "below 1e-16", "#440154", true}};
constexpr size_t kBinCount = sizeof kBins / sizeof kBins[0];
constexpr size_t kUntested = kBinCount;  // a setting without a test
const char* const kUntestedColour = "#ffffff";

size_t binOf(const SettingWorst& w) {
  if (!w.test) return kUntested;
  size_t bin = 0;
  while (bin + 1 < kBinCount && w.test->adjusted.log10 < kBins[bin].from) ++bin;
  return bin;
}

std::string textAt(double x, double y, const std::string& content, const char* anchor) {
  return "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" text-anchor=\"" + anchor + "\">" +
         escaped(content) + "</text>";
}

std::string openSvg(double height, const std::string& title, const std::string& description) {
  return "<svg viewBox=\"0 0 " + coordinate(kAtlasWidth) + " " + coordinate(height) + "\" role=\"img\" aria-label=\"" +
         escaped(title) + "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + escaped(title) + "</title><desc>" +
         escaped(description) + "</desc>";
}

// A picture with what follows it (its key), and its caption.
std::string figure(const std::string& title, const std::string& body, const std::string& after, const std::string& caption) {
  return "<figure class=\"atlas\"><figcaption class=\"chart-title\">" + escaped(title) + "</figcaption>" + body + "</svg>" +
         after + "<p class=\"note\">" + caption + "</p></figure>\n";
}

// The distinct values, ascending, and each value's place among them.
struct Axis {
  std::vector<int> values;
  std::map<int, size_t> place;
};
Axis axisOf(const std::vector<Setting>& settings, int Setting::*member) {
  Axis axis;
  for (const Setting& s : settings) axis.place[s.*member] = 0;
  for (auto& [value, place] : axis.place) {
    place = axis.values.size();
    axis.values.push_back(value);
  }
  return axis;
}

// The places to label: every one when there are few, else those nearest round values.
std::vector<size_t> labelled(const std::vector<int>& values, int most) {
  std::vector<size_t> places;
  if (values.size() <= static_cast<size_t>(most)) {
    for (size_t i = 0; i < values.size(); ++i) places.push_back(i);
    return places;
  }
  for (double v : svg::niceTicks(values.front(), values.back(), most)) {
    size_t at = static_cast<size_t>(std::lower_bound(values.begin(), values.end(), static_cast<int>(v)) - values.begin());
    if (at < values.size() && (places.empty() || places.back() != at)) places.push_back(at);
  }
  return places;
}

// A rectangle in a path, from its corners, so that neighbours meet without a seam however the
// coordinates round.
std::string rectPath(double left, double top, double right, double bottom) {
  return "M" + coordinate(left) + " " + coordinate(top) + "H" + coordinate(right) + "V" + coordinate(bottom) + "H" +
         coordinate(left) + "z";
}

std::string settingTitle(const Setting& s, const SettingWorst& w) {
  std::string out = "1/" + std::to_string(s.odds) + " \u00d7" + std::to_string(s.factor) + ": " + testText(*w.test) +
                    ", adjusted p " + pValueText(w.test->adjusted);
  return w.failures > 1 ? out + " (" + std::to_string(w.failures) + " tests fail)" : out;
}

// The key, in the page's text so that it wraps on a phone: a swatch and a label for each bin.
std::string atlasKey(bool untested) {
  std::string out = "<ul class=\"key\"><li>worst adjusted p:</li>";
  for (const Bin& b : kBins)
    out += std::string("<li") + (b.fails ? " class=\"fails\"" : "") + "><span style=\"background:" + b.colour + "\"></span>" +
           b.label + (b.fails ? " (fails)" : "") + "</li>";
  if (untested) out += std::string("<li><span style=\"background:") + kUntestedColour + "\"></span>no test</li>";
  return out + "</ul>";
}

// The grid of cells: distinct odds across, distinct factors up, each row's runs of one bin a
// rectangle of that bin's path.
struct Grid {
  Axis odds, factors;
  double cellWidth, cellHeight, plotBottom;
  double x(size_t column) const { return kPlotLeft + cellWidth * static_cast<double>(column); }
  double y(size_t factorPlace) const {  // the top of the row, the largest factor on top
    return kTop + cellHeight * static_cast<double>(factors.values.size() - 1 - factorPlace);
  }
};

Grid gridOf(const std::vector<Setting>& settings) {
  Grid g{axisOf(settings, &Setting::odds), axisOf(settings, &Setting::factor), 0, 0, 0};
  g.cellWidth = (kPlotRight - kPlotLeft) / static_cast<double>(g.odds.values.size());
  g.cellHeight = std::clamp(480.0 / static_cast<double>(g.factors.values.size()), 12.0, 40.0);
  g.plotBottom = kTop + g.cellHeight * static_cast<double>(g.factors.values.size());
  return g;
}

std::string cellPaths(const Grid& g, const std::vector<Setting>& settings, const std::vector<SettingWorst>& worst,
                      bool& untested) {
  const size_t rows = g.factors.values.size(), columns = g.odds.values.size();
  std::vector<int> cells(rows * columns, -1);  // each cell's bin, row by row from the bottom; -1 where none was played
  for (size_t i = 0; i < settings.size(); ++i) {
    size_t bin = binOf(worst[i]);
    untested = untested || bin == kUntested;
    cells[g.factors.place.at(settings[i].factor) * columns + g.odds.place.at(settings[i].odds)] = static_cast<int>(bin);
  }
  std::string paths[kBinCount + 1];
  for (size_t row = 0; row < rows; ++row)
    for (size_t c = 0, end; c < columns; c = end) {
      const int bin = cells[row * columns + c];
      for (end = c + 1; end < columns && cells[row * columns + end] == bin;) ++end;
      if (bin >= 0) paths[bin] += rectPath(g.x(c), g.y(row), g.x(end), g.y(row) + g.cellHeight);
    }
  std::string out;
  for (size_t b = 0; b <= kBinCount; ++b)
    if (!paths[b].empty())
      out += "<path class=\"cells\" fill=\"" + std::string(b == kBinCount ? kUntestedColour : kBins[b].colour) + "\" d=\"" + paths[b] + "\"/>";
  return out;
}

// Each failing cell with its title: outlined in white within the cell where cells are wide enough
// to show it, and beside that a tick above the plot at each odds with a failing setting.
std::string failingMarks(const Grid& g, const std::vector<Setting>& settings, const std::vector<SettingWorst>& worst) {
  const bool outlined = g.cellWidth >= 6;
  std::string marks, ticks;
  std::vector<bool> ticked(g.odds.values.size(), false);
  for (size_t i = 0; i < settings.size(); ++i) {
    if (worst[i].failures == 0) continue;
    const size_t column = g.odds.place.at(settings[i].odds);
    const double inset = outlined ? 1.5 : 0;
    marks += "<rect x=\"" + coordinate(g.x(column) + inset) + "\" y=\"" +
             coordinate(g.y(g.factors.place.at(settings[i].factor)) + inset) + "\" width=\"" +
             coordinate(g.cellWidth - 2 * inset) + "\" height=\"" + coordinate(g.cellHeight - 2 * inset) + "\"><title>" +
             escaped(settingTitle(settings[i], worst[i])) + "</title></rect>";
    if (ticked[column]) continue;
    ticked[column] = true;
    double x = g.x(column) + g.cellWidth / 2;
    ticks += "M" + coordinate(x) + " " + coordinate(kTop - 9) + "V" + coordinate(kTop - 2);
  }
  if (marks.empty()) return "";
  std::string stroke = outlined ? "stroke=\"#fff\" stroke-width=\"1.5\"" : "stroke=\"none\"";
  return "<g class=\"failing\" fill=\"#000\" fill-opacity=\"0\" " + stroke + ">" + marks + "</g>" +
         "<path class=\"failing-odds\" stroke=\"#000\" stroke-width=\"" + coordinate(std::max(1.0, std::min(3.0, g.cellWidth))) +
         "\" d=\"" + ticks + "\"/>";
}

std::string gridAxes(const Grid& g) {
  std::string out;
  for (size_t at : labelled(g.odds.values, 10)) {
    double x = g.x(at) + g.cellWidth / 2;
    out += "<line class=\"axis\" x1=\"" + coordinate(x) + "\" y1=\"" + coordinate(g.plotBottom) + "\" x2=\"" +
           coordinate(x) + "\" y2=\"" + coordinate(g.plotBottom + 5) + "\"/>" +
           textAt(x, g.plotBottom + kTickText, std::to_string(g.odds.values[at]), "middle");
  }
  // Labels 36 units apart at least, clear of each other at the phone's size.
  const double plotHeight = g.plotBottom - kTop;
  for (size_t at : labelled(g.factors.values, std::clamp(static_cast<int>(plotHeight / 36), 2, 8)))
    out += textAt(kPlotLeft - 8, g.y(at) + g.cellHeight / 2 + 5, std::to_string(g.factors.values[at]), "end");
  out += textAt((kPlotLeft + kPlotRight) / 2, g.plotBottom + kAxisName, "odds 1/N", "middle");
  return out + "<text transform=\"translate(30 " + coordinate((kTop + g.plotBottom) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">factor</text>";
}

}  // namespace

std::string atlasChart(const std::vector<Setting>& settings, const FairnessMap& map,
                       const std::vector<SettingWorst>& worst) {
  const std::string title = "The atlas: each setting's worst adjusted p-value";
  const Grid g = gridOf(settings);
  bool untested = false;
  std::string body = openSvg(g.plotBottom + kBelow, title,
                             std::to_string(settings.size()) + " settings, odds across and factor up, each coloured by the "
                             "smallest of its p-values after Holm's correction over all " +
                             std::to_string(map.tests.size()) + " tests; " + std::to_string(map.failures) +
                             " tests fail at 5%, their settings marked.");
  body += cellPaths(g, settings, worst, untested) + failingMarks(g, settings, worst) + gridAxes(g);
  size_t failing = 0;
  for (const SettingWorst& w : worst) failing += w.failures > 0 ? 1 : 0;
  std::string caption = "Each cell is a setting, coloured by the smallest adjusted p-value of its tests (a log scale, in "
                        "bins of decades below the level). ";
  caption += g.cellWidth >= 6 ? "A failing cell is outlined in white" : "A tick above the plot marks each odds with a failing setting";
  caption += ", and each failing cell's title names its worst test. ";
  caption += failing == 0 ? std::string("No setting fails.")
                          : std::to_string(failing) + " of the " + std::to_string(settings.size()) + " settings fail.";
  return figure(title, body, atlasKey(untested), caption);
}

namespace {

// A failing scan's mark: the setting's odds and the law, with the factors that fail there.
struct LengthMark {
  size_t length;
  int odds;
  Law law;
  std::vector<int> factors;
};

std::vector<LengthMark> lengthMarks(const std::vector<Setting>& settings, const FairnessMap& map) {
  std::map<std::tuple<size_t, int, Law>, std::vector<int>> found;
  for (const TestEntry& t : map.tests)
    if (t.fails() && t.test == TestKind::LargestResidual && t.law != Law::ChainLength && t.length())
      found[{*t.length(), settings[t.study].odds, t.law}].push_back(settings[t.study].factor);
  std::vector<LengthMark> marks;
  for (auto& [key, factors] : found) marks.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), factors});
  return marks;
}

// The lengths that fail at the most odds, at most five, in words.
std::string recurring(const std::vector<LengthMark>& marks) {
  std::map<size_t, std::vector<int>> oddsOf;
  for (const LengthMark& m : marks)
    if (oddsOf[m.length].empty() || oddsOf[m.length].back() != m.odds) oddsOf[m.length].push_back(m.odds);
  std::vector<std::pair<size_t, size_t>> byCount;  // odds, length
  for (auto& [length, odds] : oddsOf) byCount.push_back({odds.size(), length});
  std::stable_sort(byCount.begin(), byCount.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::string out;
  for (size_t i = 0; i < byCount.size() && i < 5; ++i)
    out += (i == 0 ? "" : ", ") + std::to_string(byCount[i].second) + " (at " + std::to_string(byCount[i].first) +
           " odds)";
  return out;
}

constexpr double kLengthsHeight = 420, kLengthsBottom = kLengthsHeight - kBelow;

// The lengths' axis in decades along the bottom, the odds up the side.
std::string lengthAxes(const svg::Scale& x, const svg::Scale& y, int lowDecade, int highDecade, int lowOdds, int highOdds) {
  std::string out;
  for (double v : svg::niceTicks(lowOdds, highOdds, 6))
    out += "<line class=\"grid\" x1=\"" + coordinate(kPlotLeft) + "\" y1=\"" + coordinate(y(v)) + "\" x2=\"" +
           coordinate(kPlotRight) + "\" y2=\"" + coordinate(y(v)) + "\"/>" + textAt(kPlotLeft - 8, y(v) + 5, svg::tickLabel(v), "end");
  for (int e : svg::decadeTicks(lowDecade, highDecade, 8)) {
    // A label at the right edge ends there, as it would run past it at the phone's size.
    const bool last = x(e) > kPlotRight - 40;
    out += "<line class=\"axis\" x1=\"" + coordinate(x(e)) + "\" y1=\"" + coordinate(kLengthsBottom) + "\" x2=\"" +
           coordinate(x(e)) + "\" y2=\"" + coordinate(kLengthsBottom + 5) + "\"/>" +
           textAt(last ? kAtlasWidth - 2 : x(e), kLengthsBottom + kTickText, svg::decadeLabel(e), last ? "end" : "middle");
  }
  out += "<line class=\"axis\" x1=\"" + coordinate(kPlotLeft) + "\" y1=\"" + coordinate(kLengthsBottom) + "\" x2=\"" +
         coordinate(kPlotRight) + "\" y2=\"" + coordinate(kLengthsBottom) + "\"/>";
  out += textAt((kPlotLeft + kPlotRight) / 2, kLengthsBottom + kAxisName, "worst dry-spell length (spins)", "middle");
  return out + "<text transform=\"translate(30 " + coordinate((kTop + kLengthsBottom) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">odds 1/N</text>";
}

// A square for the base mode, a triangle for the raised, larger the more factors fail there,
// titled with them.
std::string lengthMark(const LengthMark& m, double px, double py) {
  double size = std::min(7.0, 2.5 + 1.2 * std::sqrt(static_cast<double>(m.factors.size())));
  std::string where;
  for (size_t i = 0; i < m.factors.size(); ++i) where += (i == 0 ? "" : ", ") + std::to_string(m.factors[i]);
  std::string tip = "length " + std::to_string(m.length) + " at 1/" + std::to_string(m.odds) + ": " + lawName(m.law) +
                    ", at factor " + where;
  std::string shape = m.law == Law::BaseDrySpells
                          ? "<rect class=\"obs dot\" x=\"" + coordinate(px - size) + "\" y=\"" + coordinate(py - size) +
                                "\" width=\"" + coordinate(2 * size) + "\" height=\"" + coordinate(2 * size) + "\"/>"
                          : "<path class=\"worst\" d=\"M" + coordinate(px) + " " + coordinate(py - size) + "L" +
                                coordinate(px + size) + " " + coordinate(py + size * 0.8) + "H" + coordinate(px - size) + "Z\"/>";
  return "<g><title>" + escaped(tip) + "</title>" + shape + "</g>";
}

}  // namespace

std::string failureLengthsChart(const std::vector<Setting>& settings, const FairnessMap& map) {
  const std::string title = "Where the failures fall: dry-spell length against odds";
  const std::vector<LengthMark> marks = lengthMarks(settings, map);
  if (marks.empty())
    return "<figure class=\"empty\"><figcaption class=\"chart-title\">" + escaped(title) +
           "</figcaption><p class=\"note\">No residual scan of the dry spells fails: there is no length to show.</p></figure>\n";
  size_t shortest = marks.front().length, longest = shortest;
  int lowOdds = settings.front().odds, highOdds = lowOdds;
  for (const LengthMark& m : marks) shortest = std::min(shortest, m.length), longest = std::max(longest, m.length);
  for (const Setting& s : settings) lowOdds = std::min(lowOdds, s.odds), highOdds = std::max(highOdds, s.odds);
  // Lengths on a log scale, whole decades.
  int lowDecade = static_cast<int>(std::floor(std::log10(static_cast<double>(std::max<size_t>(shortest, 1)))));
  int highDecade = static_cast<int>(std::ceil(std::log10(static_cast<double>(longest) + 1)));
  if (highDecade <= lowDecade) highDecade = lowDecade + 1;
  svg::Scale x{static_cast<double>(lowDecade), static_cast<double>(highDecade), kPlotLeft, kPlotRight};
  svg::Scale y{static_cast<double>(lowOdds) - 0.5, static_cast<double>(highOdds) + 0.5, kLengthsBottom, kTop};
  std::string body = openSvg(kLengthsHeight, title, "Each failing residual scan of the dry spells at its worst length "
                                                    "(log scale) and its setting's odds, the factors that fail there in its title.");
  body += lengthAxes(x, y, lowDecade, highDecade, lowOdds, highOdds);
  for (const LengthMark& m : marks) body += lengthMark(m, x(std::log10(static_cast<double>(m.length))), y(m.odds));
  std::string caption = "Squares: base-mode dry spells; triangles: raised-mode dry spells; the more factors fail at a "
                        "length and odds, the larger the mark. A length that recurs across odds stands as a column. "
                        "The lengths that fail at the most odds: " + recurring(marks) + ".";
  return figure(title, body, "", caption);
}

}  // namespace study
