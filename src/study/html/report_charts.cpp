/*
 * Turns study summaries and the fairness map into HTML figures, each holding an inline SVG chart
 * as a string. A public chart function first checks whether there is anything to plot and returns
 * nothingToDraw if not. Otherwise it derives axis ranges from the data, builds svg::Scale objects
 * mapping values to user units, and appends openSvg, axes and marks in painting order, since later
 * SVG elements cover earlier ones. It ends with figure, which closes the svg element that openSvg
 * left open. The functions share no mutable state; they share the plot rectangle constants and the
 * small string builders at the top.
 */
#include "study/html/report_charts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "study/formats/number_text.h"
#include "study/html/report_svg.h"

namespace study {

namespace {

using svg::coordinate;
using svg::escaped;

// User units of every chart. The text is sized by the style sheet, larger on narrow screens,
// where the chart is drawn smaller; the margins leave room for the larger size.
constexpr double kWidth = kChartWidth, kHeight = 300, kLeft = 84, kRight = 16, kTop = 16, kBottom = 62;
// SVG y grows downward, so kPlotBottom (300 - 62 = 238) is larger than kPlotTop (16). The y scales
// take kPlotBottom as the image of their low end, which puts larger values higher up.
constexpr double kPlotLeft = kLeft, kPlotRight = kWidth - kRight, kPlotTop = kTop, kPlotBottom = kHeight - kBottom;

// The content is escaped here, so callers pass plain text. The anchor and class go into the markup
// as they are and must be literals that need no escaping. y is the text's baseline, not its
// middle.
std::string text(double x, double y, const std::string& content, const char* anchor, const char* cls = nullptr) {
  std::string out = "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" text-anchor=\"" + anchor + "\"";
  if (cls) out += std::string(" class=\"") + cls + "\"";
  return out + ">" + escaped(content) + "</text>";
}

// The class alone sets the line's look, so a new kind of line needs a matching rule in the style
// sheet.
std::string lineElement(double x1, double y1, double x2, double y2, const char* cls) {
  return "<line class=\"" + std::string(cls) + "\" x1=\"" + coordinate(x1) + "\" y1=\"" + coordinate(y1) + "\" x2=\"" +
         coordinate(x2) + "\" y2=\"" + coordinate(y2) + "\"/>";
}

// Returns an unclosed svg element: the caller appends its marks and must hand the whole to figure,
// which writes the closing tag. Title and description are escaped here.
std::string openSvg(const std::string& title, const std::string& description) {
  return "<svg viewBox=\"0 0 " + coordinate(kWidth) + " " + coordinate(kHeight) + "\" role=\"img\" aria-label=\"" +
         escaped(title) + "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + escaped(title) + "</title><desc>" +
         escaped(description) + "</desc>";
}

// The caption is inserted as HTML, because the callers put tags and entities such as &#177; in it.
// A caption part that may hold markup characters must be escaped by the caller; the title is
// escaped here.
std::string figure(const std::string& title, const std::string& svgBody, const std::string& caption) {
  return "<figure><figcaption class=\"chart-title\">" + escaped(title) + "</figcaption>" + svgBody +
         "</svg><p class=\"note\">" + caption + "</p></figure>\n";
}

// Takes the place of a whole figure and contains no svg, so it must not be passed on to figure.
// Unlike a caption, the reason is plain text and is escaped.
std::string nothingToDraw(const std::string& title, const std::string& why) {
  return "<figure class=\"empty\"><figcaption class=\"chart-title\">" + escaped(title) + "</figcaption><p class=\"note\">" +
         escaped(why) + "</p></figure>\n";
}

// The frame: the plot's left and bottom edges, y grid lines with labels, x ticks with labels,
// and the axes' names.
struct Tick {
  // Already in user units: the tick builders have put the value through the scale, so axes needs
  // no scale of its own.
  double at;
  std::string label;
};
// Grid lines come first in the string, so that the axis lines and the marks appended later are
// painted over them. Both names and the tick labels are plain text and are escaped on the way out.
std::string axes(const std::vector<Tick>& xTicks, const std::vector<Tick>& yTicks, const std::string& xName,
                 const std::string& yName) {
  std::string out;
  for (const Tick& t : yTicks) {
    out += lineElement(kPlotLeft, t.at, kPlotRight, t.at, "grid");
    out += text(kPlotLeft - 6, t.at + 5, t.label, "end");
  }
  for (const Tick& t : xTicks) {
    out += lineElement(t.at, kPlotBottom, t.at, kPlotBottom + 5, "axis");
    // A label centred on a tick near the right edge would run past it at the phone's larger type
    // (17 units, a digit about 10 wide): it ends at the edge instead.
    double half = 5.3 * static_cast<double>(t.label.size());
    // For example, a label of 6 characters has a half width of 31.8 units, so it is moved when its
    // tick lies less than 33.8 units from the chart's right side. It then ends 2 units inside that
    // side.
    if (t.at + half > kWidth - 2) out += text(kWidth - 2, kPlotBottom + 27, t.label, "end");
    else out += text(t.at, kPlotBottom + 27, t.label, "middle");
  }
  out += lineElement(kPlotLeft, kPlotBottom, kPlotRight, kPlotBottom, "axis");
  out += lineElement(kPlotLeft, kPlotTop, kPlotLeft, kPlotBottom, "axis");
  out += text((kPlotLeft + kPlotRight) / 2, kHeight - 8, xName, "middle");
  // The turn is about the point given by translate, so the name reads upward, centred on the
  // middle of the plot's height.
  out += "<text transform=\"translate(16 " + coordinate((kPlotTop + kPlotBottom) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">" + escaped(yName) + "</text>";
  return out;
}

// Ticks on a length axis: round lengths, or the first and last when the range is too short.
std::vector<Tick> linearTicks(const svg::Scale& scale, double low, double high, int most) {
  std::vector<Tick> ticks;
  for (double v : svg::niceTicks(low, high, most)) ticks.push_back({scale(v), svg::tickLabel(v)});
  return ticks;
}

// The scale must be one over exponents, not over probabilities: decade -3 is placed by scale(-3)
// and labelled as a power of ten.
std::vector<Tick> logTicks(const svg::Scale& scale, int lowDecade, int highDecade, int most) {
  std::vector<Tick> ticks;
  for (int e : svg::decadeTicks(lowDecade, highDecade, most)) ticks.push_back({scale(e), svg::decadeLabel(e)});
  return ticks;
}

// Indices of points worth drawing on a line across `width` user units: the last in each unit.
std::vector<size_t> thinned(const std::vector<double>& xs) {
  // The first and last points are kept too, so the line spans its full range. With xs of 84, 84.3,
  // 84.9, 85.2 and 86 the indices 0, 2, 3 and 4 stay. Only neighbours are compared, so the xs must
  // be in order for this to thin to about one point a unit.
  std::vector<size_t> keep;
  for (size_t i = 0; i < xs.size(); ++i)
    if (i + 1 == xs.size() || std::floor(xs[i + 1]) != std::floor(xs[i]) || i == 0) keep.push_back(i);
  return keep;
}

// xs and ys are parallel, and keep holds indices into both, so thinning drops the same points from
// each.
std::string polyline(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<size_t>& keep,
                     const char* cls) {
  std::string points;
  for (size_t i : keep) points += coordinate(xs[i]) + "," + coordinate(ys[i]) + " ";
  // Each point leaves a space behind it; the last one is removed. With nothing kept the string is
  // empty and must not be popped.
  if (!points.empty()) points.pop_back();
  return "<polyline class=\"" + std::string(cls) + "\" points=\"" + points + "\"/>";
}

// The point (x, y) lies inside the shape, not at its tip: with size 7 the tip is 7 units above y
// and the base 5.6 below it.
std::string triangle(double x, double y, double size, const char* cls) {
  return "<path class=\"" + std::string(cls) + "\" d=\"M" + coordinate(x) + " " + coordinate(y - size) + "L" +
         coordinate(x + size) + " " + coordinate(y + size * 0.8) + "H" + coordinate(x - size) + "Z\"/>";
}
// Here size is half the side, so that it compares with a circle's radius: size 5 draws a square 10
// units wide.
std::string square(double x, double y, double size, const char* cls) {
  return "<rect class=\"" + std::string(cls) + "\" x=\"" + coordinate(x - size) + "\" y=\"" + coordinate(y - size) +
         "\" width=\"" + coordinate(2 * size) + "\" height=\"" + coordinate(2 * size) + "\"/>";
}
std::string circle(double x, double y, double r, const char* cls) {
  return "<circle class=\"" + std::string(cls) + "\" cx=\"" + coordinate(x) + "\" cy=\"" + coordinate(y) + "\" r=\"" +
         coordinate(r) + "\"/>";
}
std::string diamond(double x, double y, double size, const char* cls) {
  return "<path class=\"" + std::string(cls) + "\" d=\"M" + coordinate(x) + " " + coordinate(y - size) + "L" +
         coordinate(x + size) + " " + coordinate(y) + "L" + coordinate(x) + " " + coordinate(y + size) + "L" +
         coordinate(x - size) + " " + coordinate(y) + "Z\"/>";
}

// A mark with its tooltip: an SVG <title> names what the mark stands for.
std::string titled(const std::string& title, const std::string& marks) {
  return "<g><title>" + escaped(title) + "</title>" + marks + "</g>";
}

// Zero counts as positive and gets the plus sign. The value is already in percent and is not
// multiplied here.
std::string signedPercent(double value) {
  std::string out(value >= 0 ? "+" : "");
  out += fixed(value, 2);
  return out + "%";
}

// The constant is the square root of 2 pi. The deviation must not be zero; jackpotChart calls this
// for the theory curve only after checking that it is positive.
double normalDensity(double x, double mean, double deviation) {
  double u = (x - mean) / deviation;
  return std::exp(-0.5 * u * u) / (deviation * 2.5066282746310002);
}

}  // namespace

// The form in words: odds of 200 and a factor of 3 give "1/200 factor 3".
std::string settingName(const StudySummary& s) {
  return "1/" + std::to_string(s.setting.odds) + " factor " + std::to_string(s.setting.factor);
}

// The short form for axis ticks and tooltips, with a multiplication sign in place of the word.
std::string settingLabel(const StudySummary& s) {
  return "1/" + std::to_string(s.setting.odds) + " \u00d7" + std::to_string(s.setting.factor);
}

namespace {

// The lengths the scan leaves out (expected fewer than 5 times), pooled: each run of such lengths
// is cut into groups that expect 5 or more together, the rest joining the group before it, so
// that a length with a fraction of a piece expected cannot throw a z of 10 with one piece.
struct Pool {
  // Both ends are inclusive. A length without variance between them adds nothing to the sums, yet
  // the bar drawn from first to last spans it.
  size_t first, last;  // indices of the law's cells
  double observed = 0, expected = 0, variance = 0;
};
// Works in two passes: the first fills pools from left to right, the second folds in short
// remainders. With expected counts 4, 3, 2, 1 and then a scanned length, the first pass makes
// pools of 7 and 3, and the second joins them into one of 10. A run that expects less than 5 in
// total keeps its single short pool.
std::vector<Pool> pooledUnscanned(const LawSummary& law, const std::vector<bool>& scanned) {
  std::vector<Pool> pools;
  bool open = false;  // the last pool may still grow: no scanned length since it began
  for (size_t i = 0; i < law.observed.size(); ++i) {
    if (scanned[i]) open = false;
    // Lengths without variance are skipped without closing the pool. Since only positive variances
    // are added, a pool's variance is positive, and pooledBar relies on that when it divides by
    // its root.
    if (scanned[i] || !(law.variance[i] > 0)) continue;
    // The test is on the pool before this length is added, so a pool stops growing once it has
    // reached 5. The || order matters: open is true only after a pool was pushed, so back() is not
    // called on an empty vector.
    if (!open || pools.back().expected >= 5) pools.push_back({i, i});
    open = true;
    Pool& pool = pools.back();
    pool.last = i;
    pool.observed += static_cast<double>(law.observed[i]);
    pool.expected += law.expected[i];
    pool.variance += law.variance[i];
  }
  // A short last group of a run joins the one before it in the same run.
  for (size_t k = pools.size(); k-- > 1;) {
    // Walking backwards means that erasing pool k moves only pools already visited. At k = 1 the
    // loop has done its last pair, and with one pool or none it does not start.
    Pool &pool = pools[k], &before = pools[k - 1];
    bool sameRun = true;
    for (size_t i = before.last + 1; i < pool.first && sameRun; ++i) sameRun = !scanned[i];
    // Without the sameRun test a short pool would merge across a scanned length, and its grey bar
    // would then cover that length's column.
    if (pool.expected < 5 && sameRun) {
      before.last = pool.last;
      before.observed += pool.observed;
      before.expected += pool.expected;
      before.variance += pool.variance;
      pools.erase(pools.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  return pools;
}

// The pooled lengths are not scanned: drawn no further than this, so that none stands as tall as
// a length the scan finds failing.
constexpr double kPooledReach = 2;

// (O - E) / sqrt(V) of every length that has a variance, and which of them the scan looked at.
struct Residuals {
  std::vector<double> z;
  std::vector<bool> scanned;
  double worstScanned = 0;  // the largest |z| of a scanned length
  bool any = false;         // some length has a variance
};
// A length without variance keeps z 0 and stays unscanned, even if it is expected 5 times or more.
// For the others, 12 observed against 8 expected with a variance of 4 gives z = 2, and the length
// counts as scanned.
Residuals residualsOf(const LawSummary& law) {
  size_t n = law.observed.size();
  Residuals r{std::vector<double>(n, 0), std::vector<bool>(n, false)};
  for (size_t i = 0; i < n; ++i) {
    // The negated comparison also turns away NaN, which a plain <= 0 would let through to the
    // division.
    if (!(law.variance[i] > 0)) continue;
    r.any = true;
    r.z[i] = (static_cast<double>(law.observed[i]) - law.expected[i]) / std::sqrt(law.variance[i]);
    // This threshold and the 5 in pooledUnscanned belong together: what is not scanned here is
    // what gets pooled there, and the captions state the same number.
    r.scanned[i] = law.expected[i] >= 5;
    if (r.scanned[i]) r.worstScanned = std::max(r.worstScanned, std::fabs(r.z[i]));
  }
  return r;
}

struct ResidualFrame {
  double reach;  // of the z axis, either way
  double firstLength, lastLength;
  svg::Scale x, y;
  bool grouped;   // more lengths than user units: a column draws several
  double stroke;  // of a column
};
// Needs at least one length, because lastLength is computed as first + n - 1. residualChart
// ensures it by returning early when no length has a variance.
ResidualFrame residualFrame(const LawSummary& law, double worstScanned) {
  size_t n = law.observed.size();
  ResidualFrame f{};
  // The axis covers the scanned lengths, which it never cuts.
  f.reach = std::ceil(std::max(4.0, worstScanned * 1.08));
  // The range is symmetric, so z = 0 lies at mid-height. A worst |z| of 5 gives 5.4 and so a reach
  // of 6; anything up to about 3.7 leaves it at 4, which keeps the reference lines at 2 and -2
  // inside the plot.
  f.y = svg::Scale{-f.reach, f.reach, kPlotBottom, kPlotTop};
  f.firstLength = static_cast<double>(law.first);
  f.lastLength = static_cast<double>(law.first + n - 1);
  // Half a length of room on either side centres a column on its length, and keeps the scale from
  // having zero width when there is just one length.
  f.x = svg::Scale{f.firstLength - 0.5, f.lastLength + 0.5, kPlotLeft, kPlotRight};
  double plotWidth = kPlotRight - kPlotLeft;
  f.grouped = static_cast<double>(n) > plotWidth;
  // A column takes 60% of its length's share of the plot, held between 1 and 8 units: a share of
  // 10 units gives a stroke of 6.
  f.stroke = f.grouped ? 1.0 : std::clamp(plotWidth / static_cast<double>(n) * 0.6, 1.0, 8.0);
  return f;
}

// Per column (a user unit when grouped, else a length): the extremes of the scanned lengths' z.
struct Column {
  double x, low, high;
};
// Lengths go up with i, so those sharing a column come one after another and comparing with the
// last column is enough.
std::vector<Column> residualColumns(const LawSummary& law, const Residuals& r, const ResidualFrame& f) {
  std::vector<Column> columns;
  for (size_t i = 0; i < r.z.size(); ++i) {
    if (!r.scanned[i]) continue;
    double at = f.x(static_cast<double>(law.first + i));
    // Snapping to the middle of the unit gives lengths in one unit the very same x, which the
    // exact comparison below depends on.
    if (f.grouped) at = std::floor(at) + 0.5;
    if (!columns.empty() && columns.back().x == at) {
      columns.back().low = std::min(columns.back().low, r.z[i]);
      columns.back().high = std::max(columns.back().high, r.z[i]);
    } else {
      // Starting from 0 ties the column to the zero line: a z of 3 gives 0 to 3, and a later z of
      // -1.5 in the same column widens it to -1.5 to 3.
      columns.push_back({at, std::min(0.0, r.z[i]), std::max(0.0, r.z[i])});
    }
  }
  return columns;
}

// A pool's bar, cut at kPooledReach; `cut` says whether it was.
std::string pooledBar(const LawSummary& law, const Pool& pool, const ResidualFrame& f, bool& cut) {
  // The bar runs from half a length before the pool's first length to half a length after its
  // last, so neighbouring pools meet without overlap. Its sign and height come from the pooled
  // sums, not from an average of the lengths' z.
  const svg::Scale &x = f.x, &y = f.y;
  double value = (pool.observed - pool.expected) / std::sqrt(pool.variance);
  double drawn = std::clamp(value, -kPooledReach, kPooledReach);
  double x0 = x(static_cast<double>(law.first + pool.first) - 0.5), x1 = x(static_cast<double>(law.first + pool.last) + 0.5);
  // y(drawn) is above y(0) for a surplus and below it for a deficit, so the smaller of the two is
  // the top. The minimum height keeps a pool with z near 0 visible.
  double top = std::min(y(drawn), y(0)), height = std::max(1.0, std::fabs(y(drawn) - y(0)));
  std::string out = "<rect class=\"pooled\" x=\"" + coordinate(x0) + "\" y=\"" + coordinate(top) + "\" width=\"" +
                    coordinate(std::max(1.0, x1 - x0)) + "\" height=\"" + coordinate(height) + "\"/>";
  cut = drawn != value;
  if (!cut) return out;
  // A chevron at the cut end, pointing on.
  double mid = (x0 + x1) / 2, tip = y(drawn) + (value > 0 ? -5 : 5), back = y(drawn) + (value > 0 ? 1 : -1);
  return out + "<path class=\"pooled-cut\" d=\"M" + coordinate(mid - 5) + " " + coordinate(back) + "L" + coordinate(mid) +
         " " + coordinate(tip) + "L" + coordinate(mid + 5) + " " + coordinate(back) + "\"/>";
}

// The scanned lengths' columns, one path for them all.
std::string needles(const std::vector<Column>& columns, const ResidualFrame& f) {
  if (columns.empty()) return "";
  std::string d;
  for (const Column& c : columns) {
    double top = f.y(c.high), bottom = f.y(c.low);
    // The larger z has the smaller y, so top is at or above bottom and the difference is not
    // negative.
    if (bottom - top < 1) bottom = top + 1;  // a z of about 0 still shows as a tick
    d.append("M").append(coordinate(c.x)).append(" ").append(coordinate(top)).append("V").append(coordinate(bottom));
  }
  return "<path class=\"obs needle\" style=\"stroke-width:" + coordinate(f.stroke) + "\" d=\"" + d + "\"/>";
}

// The scan's worst length: a triangle over its column, with its length beside it.
std::string worstMark(const LawSummary& law, const ResidualScan& scan, const Residuals& r, const ResidualFrame& f) {
  // An index past the cells gives the mark a z of 0 rather than reading outside the vector; the
  // triangle then sits at the zero line.
  size_t index = scan.length - law.first;
  double value = index < r.z.size() ? std::clamp(r.z[index], -f.reach, f.reach) : 0;
  double at = f.x(static_cast<double>(scan.length)), mark = f.y(value);
  // The triangle stands 9 units beyond the end of the column, above it for a positive z and below
  // it for a negative one, so that it does not cover the value.
  double centre = value >= 0 ? mark - 9 : mark + 9;
  std::string out = triangle(at, centre, 7, "worst");
  // Beside the triangle, on the side with room, so that the label never covers it.
  bool left = at > kPlotRight - 70;
  return out + text(left ? at - 11 : at + 11, std::clamp(centre + 5, kPlotTop + 12, kPlotBottom - 4),
                    std::to_string(scan.length), left ? "end" : "start", "worst-label");
}

// Builds HTML, not plain text, as figure expects. The parts depend on each other: the sentence
// about blue lengths is left open and ended either at once, when there are no pools, or after the
// sentence on the grey bars.
std::string residualCaption(const LawTests& tests, bool grouped, bool pooled, size_t cutPools) {
  std::string caption;
  if (tests.scan) {
    const ResidualScan& scan = *tests.scan;
    caption = "Worst length " + std::to_string(scan.length) + " (triangle): z " + fixed(scan.z, 2) + ", p " +
              pValueText(scan.p) + ", adjusted for the " + std::to_string(scan.scanned) + " lengths scanned: <b>p " +
              pValueText(scan.adjusted) + "</b>.";
    if (scan.refuted) caption += " " + escaped(*scan.refuted) + ".";
  } else {
    caption = "No length was expected 5 or more times: the residual scan was not made.";
  }
  caption += " Blue: the lengths scanned (expected 5 or more times)";
  caption += grouped ? ", a column drawing its lengths' extremes" : "";
  if (!pooled) return caption + ".";
  caption += "; grey bars: the other lengths, not scanned, pooled until a bar expects 5 or more (the last of a run may "
             "expect fewer), and drawn to &#177;" + svg::tickLabel(kPooledReach) + " at most";
  caption += cutPools > 0 ? " (a chevron marks " + std::to_string(cutPools) + (cutPools == 1 ? " bar" : " bars") + " cut there)." : ".";
  return caption;
}

}  // namespace

// The scan result is taken from law.tests, while the columns are computed again here from the
// law's counts. The frame must come after the residuals, since its reach depends on the worst
// scanned z.
std::string residualChart(const LawSummary& law, const std::string& title, const std::string& lengthName) {
  const Residuals r = residualsOf(law);
  if (!r.any)
    return nothingToDraw(title, law.observed.empty()
                                    ? "No piece reached the law's first length: there is no residual to draw."
                                    : "No length had any chance left to end or go on: there is no residual to draw, "
                                      "and the law of this kind of piece was not tested here.");
  const ResidualFrame f = residualFrame(law, r.worstScanned);
  const svg::Scale& y = f.y;
  size_t n = law.observed.size();
  std::string body = openSvg(title, "Standardized residual (observed minus expected over the standard deviation) of every " +
                                        lengthName + " the scan looked at, from " + std::to_string(law.first) + " to " +
                                        std::to_string(law.first + n - 1) + "; the others pooled, and drawn to " +
                                        svg::tickLabel(kPooledReach) + " at most.");
  std::vector<Tick> yTicks = linearTicks(y, -f.reach, f.reach, 7);
  body += axes(linearTicks(f.x, f.firstLength, f.lastLength, 6), yTicks, lengthName, "z = (O - E) / sd");
  body += lineElement(kPlotLeft, y(0), kPlotRight, y(0), "axis");
  body += lineElement(kPlotLeft, y(2), kPlotRight, y(2), "ref");
  body += lineElement(kPlotLeft, y(-2), kPlotRight, y(-2), "ref");
  size_t cutPools = 0;
  const std::vector<Pool> pools = pooledUnscanned(law, r.scanned);
  // Pools are painted before the columns and the triangle after both, so the scanned lengths stay
  // readable where the marks touch.
  for (const Pool& pool : pools) {
    bool cut = false;
    body += pooledBar(law, pool, f, cut);
    cutPools += cut ? 1 : 0;
  }
  body += needles(residualColumns(law, r, f), f);
  if (law.tests.scan) body += worstMark(law, *law.tests.scan, r, f);
  return figure(title, body, residualCaption(law.tests, f.grouped, !pools.empty(), cutPools));
}

// Needs two points for a line and an x range that is not zero. All y values go through yOf, which
// holds them at the axis's lowest decade, so a probability of 0 is drawn on the bottom edge
// instead of having its logarithm taken.
std::string survivalChart(const LawSummary& law, const std::string& title, const std::string& lengthName) {
  SurvivalCurve curve = survivalCurve(law);
  if (curve.length.size() < 2)
    return nothingToDraw(title, law.observed.empty() ? "No piece reached the law's first length: no survival to draw."
                                                     : "Every piece ended at length " + std::to_string(law.first) +
                                                           ": the survival falls to 0 at once, which a log scale cannot draw.");
  // Finds the smallest value the axis should reach. Where nothing is left observed, the band's
  // lower edge is not counted, and an expected 0 is not either, so that zeros at the tail do not
  // stretch the axis.
  double lowest = 1;
  for (size_t i = 0; i < curve.length.size(); ++i) {
    if (curve.observed[i] > 0) lowest = std::min(lowest, curve.lower[i]);
    if (curve.expected[i] > 0) lowest = std::min(lowest, curve.expected[i]);
  }
  // The inner limit keeps the logarithm finite. A lowest value of 0.003 has a log10 of about
  // -2.52, so the axis starts at decade -3; the -1 leaves at least one decade when the curve
  // hardly falls.
  int bottomDecade = std::min(-1, static_cast<int>(std::floor(std::log10(std::max(lowest, 1e-300)))));
  bool floored = lowest < 1e-300;
  svg::Scale y{static_cast<double>(bottomDecade), 0, kPlotBottom, kPlotTop};
  auto yOf = [&](double p) { return y(std::log10(std::max(p, std::pow(10.0, bottomDecade)))); };
  double firstLength = static_cast<double>(curve.length.front()), lastLength = static_cast<double>(curve.length.back());
  svg::Scale x{firstLength, lastLength, kPlotLeft, kPlotRight};
  std::vector<double> xs, observed, lower, upper, expected;
  for (size_t i = 0; i < curve.length.size(); ++i) {
    xs.push_back(x(static_cast<double>(curve.length[i])));
    observed.push_back(yOf(curve.observed[i]));
    lower.push_back(yOf(curve.lower[i]));
    upper.push_back(yOf(curve.upper[i]));
    expected.push_back(yOf(curve.expected[i]));
  }
  // One list of indices serves the band and both curves, so they are thinned at the same points.
  std::vector<size_t> keep = thinned(xs);
  std::string body = openSvg(title, "P(" + lengthName + " at least n) against n on a log scale, from " +
                                        svg::tickLabel(firstLength) + " to " + svg::tickLabel(lastLength) +
                                        ": observed (Kaplan-Meier) with its 95% band, and the law's.");
  body += axes(linearTicks(x, firstLength, lastLength, 6), logTicks(y, bottomDecade, 0, 7), "n, " + lengthName,
               "P(at least n)");
  std::string band;
  for (size_t i : keep) band += coordinate(xs[i]) + "," + coordinate(upper[i]) + " ";
  // The lower edge is walked from right to left, so the polygon's outline goes out along the top
  // and back along the bottom without crossing itself.
  for (auto it = keep.rbegin(); it != keep.rend(); ++it) band += coordinate(xs[*it]) + "," + coordinate(lower[*it]) + " ";
  band.pop_back();
  body += "<polygon class=\"band\" points=\"" + band + "\"/>";
  body += polyline(xs, observed, keep, "obs line");
  // With more points than this only the line is drawn, without dots.
  if (keep.size() <= 40)
    for (size_t i : keep) body += circle(xs[i], observed[i], 3.5, "obs dot");
  body += polyline(xs, expected, keep, "exp");
  std::string caption = "Solid: observed (Kaplan-Meier), shaded its 95% band (Greenwood); dashed: the law.";
  if (law.bound > 0 && law.longest >= law.bound)
    caption += " Lengths from " + std::to_string(law.bound) + " on are pooled in one bin, so the curve stops there.";
  if (floored) caption += " The axis stops at 1e-300: what lies below is drawn on its bottom edge.";
  return figure(title, body, caption);
}

// Bar i counts the runs whose jackpots lie from low + i * width up to, but not including, low + (i
// + 1) * width. The normal curve is scaled to the same unit, runs per bar, so that both can share
// one y axis.
std::string jackpotChart(const StudySummary& s) {
  const std::string title = "Jackpots per night across the seeds";
  const JackpotHistogram& h = s.jackpotHistogram;
  if (s.runs < 2 || h.runs.empty())
    return nothingToDraw(title, s.runs == 1 ? "One run only: there is no spread across runs to draw."
                                            : "No run: nothing to draw.");
  // The order of the tests matters, as the deviation is read only after it is known to be there.
  // It must also be positive, because normalDensity divides by it.
  bool theory = s.jackpotsPerRunExpected && s.jackpotsPerRunDeviation && *s.jackpotsPerRunDeviation > 0;
  double low = static_cast<double>(h.low), width = static_cast<double>(h.width);
  double high = low + width * static_cast<double>(h.runs.size());
  double top = static_cast<double>(*std::max_element(h.runs.begin(), h.runs.end()));
  double mean = theory ? *s.jackpotsPerRunExpected : 0, deviation = theory ? *s.jackpotsPerRunDeviation : 1;
  // Makes room for the curve's peak, which can stand above the tallest bar. With 1,000 runs, bars
  // 2 wide and a deviation of 20, the peak is about 1000 * 2 * 0.01995 = 39.9 runs.
  if (theory) top = std::max(top, static_cast<double>(s.runs) * width * normalDensity(mean, mean, deviation));
  std::vector<double> yValues = svg::niceTicks(0, top * 1.05, 6);
  // Uses the last tick if it lies above the 5% of headroom, so that its grid line stays inside the
  // plot.
  double yTop = std::max(top * 1.05, yValues.back());
  svg::Scale x{low, high, kPlotLeft, kPlotRight};
  svg::Scale y{0, yTop, kPlotBottom, kPlotTop};
  std::string body = openSvg(title, "Histogram of the jackpots of each of the " + std::to_string(s.runs) + " runs, " +
                                        std::to_string(h.width) + " jackpots a bar" +
                                        (theory ? ", with the expected normal curve." : "."));
  std::vector<Tick> yTicks;
  for (double v : yValues) if (v <= yTop) yTicks.push_back({y(v), svg::tickLabel(v)});
  body += axes(linearTicks(x, low, high, 6), yTicks, "jackpots in a night", "runs per bar");
  for (size_t i = 0; i < h.runs.size(); ++i) {
    if (h.runs[i] == 0) continue;
    double x0 = x(low + width * static_cast<double>(i)), x1 = x(low + width * static_cast<double>(i + 1));
    double y0 = y(static_cast<double>(h.runs[i]));
    // The 0.8 taken off leaves a gap between bars; the lower limit keeps a narrow bar from getting
    // a zero or negative width.
    body += "<rect class=\"bar\" x=\"" + coordinate(x0) + "\" y=\"" + coordinate(y0) + "\" width=\"" +
            coordinate(std::max(0.8, x1 - x0 - 0.8)) + "\" height=\"" + coordinate(kPlotBottom - y0) + "\"/>";
  }
  std::string caption = "Bars: runs with " + std::to_string(h.width) + (h.width == 1 ? " value" : " values") + " of jackpots each.";
  if (theory) {
    // The bar of jackpots a to a + w - 1 expects about runs * w * density at its middle value,
    // drawn half a jackpot on, where that value's bar middle is.
    std::vector<double> xs, ys;
    for (int step = 0; step <= 200; ++step) {
      double v = low + (high - low) * step / 200.0;
      xs.push_back(x(v));
      // For a bar of the values 10 to 13, drawn from 10 to 14, the middle is at 12 and the mean of
      // its values is 11.5, hence the 0.5 taken off.
      ys.push_back(y(static_cast<double>(s.runs) * width * normalDensity(v - 0.5, mean, deviation)));
    }
    std::vector<size_t> all(xs.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    body += polyline(xs, ys, all, "exp");
    caption += " Dashed: a normal curve with the exact mean " + fixed(mean, 2) + " and standard deviation " +
               fixed(deviation, 2) + " of a run of that many spins; the exact law is not normal, but near it at these counts.";
  } else {
    caption += " No expected distribution is drawn: the theory gives none for runs of a fixed number of jackpots.";
  }
  return figure(title, body, caption);
}

namespace {

// The settings axis: every setting named when there are few; otherwise a few, at round positions.
std::vector<Tick> settingTicks(const std::vector<StudySummary>& studies, const svg::Scale& x) {
  std::vector<Tick> ticks;
  std::vector<double> at;
  if (studies.size() <= 6) {
    for (size_t i = 0; i < studies.size(); ++i) at.push_back(static_cast<double>(i));
  } else {
    at = svg::niceTicks(0, static_cast<double>(studies.size()) - 1, 5);
  }
  for (double v : at) {
    // The bound guards the lookup, since the tick values are computed from a range and not taken
    // from the studies.
    size_t i = static_cast<size_t>(v);
    if (i < studies.size()) ticks.push_back({x(v), settingLabel(studies[i])});
  }
  return ticks;
}

}  // namespace

// The member pointer picks which Figure of each study is drawn, so one function serves several
// headline figures. Settings without a usable figure are skipped but keep their place on the axis,
// because index remembers their position.
std::string headlineStrip(const std::vector<StudySummary>& studies, const Figure StudySummary::*member,
                          const std::string& title) {
  std::vector<double> centre, low, high;
  std::vector<size_t> index;
  double reach = 0;
  for (size_t i = 0; i < studies.size(); ++i) {
    const Figure& f = studies[i].*member;
    if (!f.distinctObserved || !f.distinctExpected || !f.standardError || *f.distinctExpected == 0) continue;
    double scale = 100 / *f.distinctExpected;
    // With 105 observed, 100 expected and a standard error of 2, the deviation is 5% and the
    // interval 1.08% to 8.92%. The standard error is in the figure's own unit and is scaled to
    // percent together with the difference.
    double c = (*f.distinctObserved - *f.distinctExpected) * scale, e = 1.96 * *f.standardError * scale;
    index.push_back(i);
    centre.push_back(c);
    low.push_back(c - e);
    high.push_back(c + e);
    reach = std::max({reach, std::fabs(c - e), std::fabs(c + e)});
  }
  if (index.empty()) return nothingToDraw(title, "No study had this figure on distinct draws with a standard error.");
  // If all deviations and errors are 0, the axis would have no height; 1% either way is used
  // instead.
  if (!(reach > 0)) reach = 1;
  std::vector<double> values = svg::niceTicks(-reach, reach, 7);
  // Ticks that reach past the data widen the axis, and the same reach on both sides keeps the zero
  // line at mid-height.
  reach = std::max({reach, std::fabs(values.front()), std::fabs(values.back())});
  svg::Scale y{-reach, reach, kPlotBottom, kPlotTop};
  double count = static_cast<double>(studies.size());
  svg::Scale x{-0.5, count - 0.5, kPlotLeft, kPlotRight};
  std::vector<Tick> xTicks = settingTicks(studies, x);
  std::vector<Tick> yTicks;
  for (double v : values) yTicks.push_back({y(v), svg::tickLabel(v)});
  std::string body = openSvg(title, "For each of the " + std::to_string(studies.size()) +
                                        " settings, in order, the observed figure's deviation from the expected in "
                                        "percent, with its 95% interval.");
  body += axes(xTicks, yTicks, "setting (odds \u00d7 factor, in the order run)", "deviation (%)");
  body += lineElement(kPlotLeft, y(0), kPlotRight, y(0), "exp zero");
  // Dots keep a radius of 4.5 up to 40 settings, shrink as more are added, and stop at 1.2 from
  // 150 on.
  double r = std::clamp(180.0 / count, 1.2, 4.5);
  for (size_t k = 0; k < index.size(); ++k) {
    double px = x(static_cast<double>(index[k]));
    std::string tip = settingLabel(studies[index[k]]) + ": " + signedPercent(centre[k]) + " (95% interval " +
                      signedPercent(low[k]) + " to " + signedPercent(high[k]) + ")";
    body += titled(tip, lineElement(px, y(high[k]), px, y(low[k]), "obs interval") + circle(px, y(centre[k]), r, "obs dot"));
  }
  std::string caption = "Dots: the observed figure on distinct draws, in percent above or below the expected one for "
                        "the same pieces; bars: &#177;1.96 standard errors. Dashed: no deviation.";
  if (index.size() < studies.size())
    caption += " " + std::to_string(studies.size() - index.size()) + " settings had no such figure.";
  return figure(title, body, caption);
}

namespace {

// The axis stops at 1e-60, so that a p of 1e-27682 leaves the rest readable; it says so.
constexpr int kFairnessFloor = -60;

// The lowest decade of the p axis: the smallest finite p-value's and Holm's first level's, one
// below 1% at least, and no lower than the floor.
int fairnessBottom(const FairnessMap& map, double holmFirst) {
  double least = 0;  // the most negative finite log10 p
  for (const TestEntry& t : map.tests)
    if (std::isfinite(t.p.log10)) least = std::min(least, t.p.log10);
  // With 32 tests at a level of 0.05 Holm's first level has a log10 of about -2.81, so the axis
  // reaches at least -3. A smallest p of 10 to the -5.2 takes it to -6.
  return std::max(kFairnessFloor, static_cast<int>(std::floor(std::min({least, holmFirst, -2.0}))));
}

// A test's shape tells its law, colour aside: circle, square, triangle, diamond in the laws' order.
std::string lawMark(int lane, double x, double y, double size, const char* cls) {
  return lane == 0   ? circle(x, y, size, cls)
         : lane == 1 ? square(x, y, size * 0.85, cls)
         : lane == 2 ? triangle(x, y, size, cls)
                     : diamond(x, y, size * 1.1, cls);
}

struct FairnessFrame {
  svg::Scale x, y;
  int bottom;
  double count;  // of settings
  double size;   // of a mark
};

// One test's mark with its tooltip; `fails` says whether Holm's correction fails it.
std::string fairnessMark(const std::vector<StudySummary>& studies, const TestEntry& t, const FairnessFrame& f,
                         bool& fails) {
  // Comparing logarithms keeps p-values too small for a double apart from 0. The comparison is
  // strict: an adjusted value equal to the level passes.
  fails = t.adjusted.log10 < std::log10(kFamilyLevel);
  // Four laws jitter apart within a setting's column.
  int lane = static_cast<int>(t.law);  // the laws in their order: chains, base, raised, lottery
  // The offsets are -1.5, -0.5, 0.5 and 1.5 times the step. The step is 0.15 for up to 11 settings
  // and 0.05 at 100, so the outer laws lie at most 0.225 from the centre and stay in their own
  // column.
  double px = f.x(static_cast<double>(t.study) + (lane - 1.5) * std::min(0.15, 0.5 / std::sqrt(f.count)));
  // A p-value below the axis is lifted to its bottom edge; the tooltip still gives the real one.
  double py = f.y(std::max(t.p.log10, static_cast<double>(f.bottom)));
  std::string mark = lawMark(lane, px, py, f.size, fails ? "worst" : "obs mark");
  std::string where = t.length() ? " at length " + std::to_string(*t.length()) : "";
  std::string tip = settingLabel(studies[t.study]) + ", " + lawName(t.law) + ", " + testName(t.test) + where + ": p-value " +
                    pValueText(t.p) + ", adjusted " + pValueText(t.adjusted) + (fails ? ", fails" : "");
  return titled(tip, mark);
}

std::string fairnessCaption(const FairnessMap& map, int bottom, size_t belowFloor) {
  std::string caption = "Circles: chain length; squares: base-mode dry spells; triangles: raised-mode dry spells; "
                        "diamonds: the lottery's share. Filled red: fails after Holm's correction over all " +
                        std::to_string(map.tests.size()) + " tests at 5%. Dashed: 0.05 / " +
                        std::to_string(map.tests.size()) + ", below which the smallest p-value fails.";
  if (belowFloor > 0)
    caption += " The axis stops at " + svg::decadeLabel(bottom) + ": " + std::to_string(belowFloor) +
               (belowFloor == 1 ? " p-value lies below it and is" : " p-values lie below it and are") +
               " drawn on its bottom edge.";
  return caption;
}

}  // namespace

// The map's tests refer to settings by index, so studies must be the same list, in the same order,
// that the map was built from.
std::string fairnessStrip(const std::vector<StudySummary>& studies, const FairnessMap& map) {
  const std::string title = "Fairness map: every test's p-value across the settings";
  if (map.tests.empty()) return nothingToDraw(title, "No test could be made: there is no p-value to draw.");
  double m = static_cast<double>(map.tests.size());
  double holmFirst = std::log10(kFamilyLevel / m);
  FairnessFrame f{};
  f.bottom = fairnessBottom(map, holmFirst);
  size_t belowFloor = 0;
  // As the axis goes down to the smallest finite p-value unless the floor stops it, this counts
  // the marks held at the floor and those whose p-value is 0.
  for (const TestEntry& t : map.tests) belowFloor += t.p.log10 < f.bottom ? 1 : 0;
  f.y = svg::Scale{static_cast<double>(f.bottom), 0, kPlotBottom, kPlotTop};
  f.count = static_cast<double>(studies.size());
  f.x = svg::Scale{-0.5, f.count - 0.5, kPlotLeft, kPlotRight};
  std::vector<Tick> xTicks = settingTicks(studies, f.x);
  std::string body = openSvg(title, std::to_string(map.tests.size()) + " tests over " + std::to_string(studies.size()) +
                                        " settings, p-values on a log scale; " + std::to_string(map.failures) +
                                        " fail after Holm's correction at 5%.");
  std::vector<Tick> yTicks = logTicks(f.y, f.bottom, 0, 7);
  // The lowest tick then stands for that decade and whatever lies below it. The label is compared
  // first, because the thinned ticks need not include the bottom decade.
  if (belowFloor > 0 && !yTicks.empty() && yTicks.front().label == svg::decadeLabel(f.bottom))
    yTicks.front().label = "\u2264" + yTicks.front().label;
  body += axes(xTicks, yTicks, "setting (odds \u00d7 factor, in the order run)", "p-value");
  body += lineElement(kPlotLeft, f.y(holmFirst), kPlotRight, f.y(holmFirst), "ref holm");
  // Marks have size 5 for up to 32 settings and size 2 from 80 on.
  f.size = std::clamp(160.0 / f.count, 2.0, 5.0);
  // Two strings sort the marks in one pass; joining them in this order keeps a failing mark from
  // being hidden under a passing one.
  std::string drawn[2];  // passing, then failing on top
  for (const TestEntry& t : map.tests) {
    bool fails = false;
    std::string mark = fairnessMark(studies, t, f, fails);
    drawn[fails ? 1 : 0] += mark;
  }
  body += drawn[0] + drawn[1];
  return figure(title, body, fairnessCaption(map, f.bottom, belowFloor));
}

}  // namespace study
