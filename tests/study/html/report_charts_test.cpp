// The report's charts alarm only where a test looks: the lengths the scan leaves out never stand
// as tall as a scanned failure, and an axis that is cut says so.
#include "study/html/report_charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

// The values of `attribute` of the elements of class `cls`, in order.
std::vector<double> attributeOf(const std::string& svg, const std::string& cls, const std::string& attribute) {
  std::vector<double> values;
  std::regex element("<[a-z]+ class=\"" + cls + "\"[^>]*>"), value(attribute + "=\"([-0-9.]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    std::smatch m;
    std::string tag = it->str();
    if (std::regex_search(tag, m, value)) values.push_back(std::stod(m[1]));
  }
  return values;
}

// A dry-spell law: ten lengths that expect 50 each, the fourth far too often (z 10), then a tail
// of forty lengths that expect 0.02 each, where two single pieces ended (z 7 each alone).
study::LawSummary lawWithATail() {
  study::LawSummary law;
  law.first = 1;
  for (size_t i = 0; i < 50; ++i) {
    double h = 0.01, risk = i < 10 ? 5000 : 2;
    law.atRisk.push_back(static_cast<uint64_t>(risk));
    law.expected.push_back(h * risk);
    law.variance.push_back(h * (1 - h) * risk);
    law.observed.push_back(i == 3 ? 120 : i < 10 ? 50 : (i == 20 || i == 44) ? 1 : 0);
    law.cutAt.push_back(0);
  }
  study::ResidualScan scan;
  scan.length = 4;
  scan.z = 10;
  scan.scanned = 10;
  law.tests.scan = scan;
  law.tests.tested = 50;
  return law;
}

TEST(ReportCharts, LengthsTheScanLeavesOutArePooledAndNeverStandAsTallAsAFailure) {
  std::string svg = study::residualChart(lawWithATail(), "residuals", "dry spell (spins)");
  // The dashed lines at z 2 and -2 give the height of a z of 2.
  std::vector<double> refs = attributeOf(svg, "ref", "y1");
  ASSERT_EQ(refs.size(), 2u);
  std::vector<double> heights = attributeOf(svg, "pooled", "height");
  // Forty lengths of 0.02 expect 0.8 in all: one pool of the whole tail, its z (2 - 0.8) / 0.89.
  ASSERT_EQ(heights.size(), 1u) << svg;
  double heightOfTwo = (refs[1] - refs[0]) / 2;
  EXPECT_LE(heights[0], heightOfTwo + 0.1);
  EXPECT_NEAR(heights[0], heightOfTwo * (2 - 0.8) / std::sqrt(0.8 * 0.99) / 2, 0.2);
  EXPECT_EQ(svg.find("pooled-cut"), std::string::npos);

  // Pooled to 5 expected, a tail whose pieces all ended at one length is cut at 2, and says so.
  study::LawSummary heavy = lawWithATail();
  for (size_t i = 10; i < 50; ++i) heavy.atRisk[i] = 100, heavy.expected[i] = 1, heavy.variance[i] = 0.99, heavy.observed[i] = 1;
  heavy.observed[30] = 40;
  svg = study::residualChart(heavy, "residuals", "dry spell (spins)");
  heights = attributeOf(svg, "pooled", "height");
  ASSERT_EQ(heights.size(), 8u);  // 40 lengths of 1 expected, 5 to a pool
  for (double h : heights) EXPECT_LE(h, heightOfTwo + 0.1);
  EXPECT_NE(svg.find("class=\"pooled-cut\""), std::string::npos);
  EXPECT_NE(svg.find("a chevron marks 1 bar cut there"), std::string::npos);
}

TEST(ReportCharts, TheWorstLengthsLabelStandsBesideItsTriangle) {
  std::string svg = study::residualChart(lawWithATail(), "residuals", "dry spell (spins)");
  std::smatch triangle, label;
  ASSERT_TRUE(std::regex_search(svg, triangle, std::regex("class=\"worst\" d=\"M([0-9.]+) ")));
  ASSERT_TRUE(std::regex_search(svg, label, std::regex("<text x=\"([0-9.]+)\" y=\"[0-9.]+\" text-anchor=\"(start|end)\" class=\"worst-label\">4<")));
  // The triangle is 7 units either side of its tip.
  EXPECT_GE(std::fabs(std::stod(label[1]) - std::stod(triangle[1])), 10);
}

TEST(ReportCharts, TheFairnessMapsAxisStopsAt1e60AndSaysSo) {
  std::vector<study::StudySummary> studies(2);
  studies[0].setting.odds = 4, studies[1].setting.odds = 391;
  study::FairnessMap map;
  map.tests.emplace_back(0, study::Law::BaseDrySpells, study::TestKind::Fit, study::PValue{0, -27681.6}, study::PValue{0, -27680.9}, std::nullopt);
  map.tests.emplace_back(0, study::Law::BaseDrySpells, study::TestKind::Rate, study::PValue{1.6e-53, -52.8}, study::PValue{4.8e-53, -52.3}, std::nullopt);
  map.tests.emplace_back(1, study::Law::ChainLength, study::TestKind::Fit, study::PValue{0.4, -0.4}, study::PValue{0.4, -0.4}, std::nullopt);
  std::string svg = study::fairnessStrip(studies, map);
  EXPECT_NE(svg.find(">\u22641e-60</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("The axis stops at 1e-60: 1 p-value lies below it and is drawn on its bottom edge."), std::string::npos);
  map.tests.erase(map.tests.begin());
  svg = study::fairnessStrip(studies, map);
  EXPECT_EQ(svg.find("stops at"), std::string::npos);
  EXPECT_EQ(svg.find("\u2264"), std::string::npos);
}

}  // namespace
