// The atlas of a compact map: the whole plane of 31,872 settings stays a page of a few megabytes
// however many of them fail, the colours follow the worst adjusted p-value, each failing cell
// carries its test, and the lengths that fail at the most odds are named.
#include "study/html/report_atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "study/html/html_report.h"

namespace {

using study::Law;
using study::PValue;
using study::TestKind;

PValue pOf(double log10) { return {std::pow(10.0, log10), log10}; }

// Nine tests a setting, uniform p-values but where a setting is made to fail: the base-mode scan at
// 304 spins at every seventh odds, the raised-mode scan at a length of its own at every 13th.
study::ReportData wholePlane() {
  study::ReportData data;
  std::mt19937_64 random(35);
  std::uniform_real_distribution<double> uniform(-3, 0);
  std::vector<study::TestEntry> tests;
  for (int odds = 4; odds <= 999; ++odds)
    for (int factor = 1; factor <= 32; ++factor) {
      size_t index = data.settings.size();
      data.settings.push_back({odds, factor});
      for (Law law : {Law::ChainLength, Law::BaseDrySpells, Law::RaisedDrySpells})
        for (TestKind test : {TestKind::Fit, TestKind::LargestResidual})
          tests.emplace_back(index, law, test, pOf(uniform(random)), PValue{}, test == TestKind::Fit ? std::nullopt : std::optional<size_t>(odds));
      tests.emplace_back(index, Law::BaseDrySpells, TestKind::Rate, pOf(uniform(random)), PValue{}, std::nullopt);
      tests.emplace_back(index, Law::RaisedDrySpells, TestKind::Rate, pOf(uniform(random)), PValue{}, std::nullopt);
      tests.emplace_back(index, Law::Lottery, TestKind::Share, pOf(uniform(random)), PValue{}, std::nullopt);
      if (odds % 7 == 0) tests[tests.size() - 8] = {index, Law::BaseDrySpells, TestKind::LargestResidual, pOf(-15), {}, 304};
      if (odds % 13 == 0)
        tests[tests.size() - 6] = {index, Law::RaisedDrySpells, TestKind::LargestResidual, pOf(-20), {}, size_t(odds / 2)};
    }
  data.map = study::fairnessMapOf(std::move(tests));
  return data;
}

TEST(ReportAtlas, TheWholePlaneStaysAPageOfAFewMegabytes) {
  const study::ReportData data = wholePlane();
  ASSERT_EQ(data.settings.size(), 31872u);
  const std::string page = study::htmlReport(data, study::RunLimit{0, 0, true});
  EXPECT_LT(page.size(), 4'000'000u);
  EXPECT_NE(page.find("<title>1/7 \u00d71: base dry spells, largest residual, length 304, adjusted p "), std::string::npos);
  // 304 fails at every seventh odds; each raised length at one odds alone.
  EXPECT_NE(page.find("The lengths that fail at the most odds: 304 (at 142 odds), 6 (at 1 odds), "), std::string::npos);
  EXPECT_EQ(page.find("class=\"study\""), std::string::npos);  // no --detail: no section
}

TEST(ReportAtlas, CellsAreColouredByTheirWorstAdjustedPValueAndFailingOnesTitled) {
  std::vector<study::Setting> settings{{4, 1}, {4, 2}, {5, 1}, {5, 2}};
  std::vector<study::TestEntry> tests;
  tests.emplace_back(0, Law::ChainLength, TestKind::Fit, pOf(-0.1), PValue{}, std::nullopt);
  tests.emplace_back(1, Law::ChainLength, TestKind::Fit, pOf(-0.1), PValue{}, std::nullopt);
  tests.emplace_back(2, Law::RaisedDrySpells, TestKind::LargestResidual, pOf(-12), PValue{}, 213);
  tests.emplace_back(2, Law::RaisedDrySpells, TestKind::Fit, pOf(-11), PValue{}, std::nullopt);
  study::FairnessMap map = study::fairnessMapOf(std::move(tests));  // 5:2 has no test
  const std::string svg = study::atlasChart(settings, map, study::worstOfEach(map, settings.size()));
  // The passing cells of odds 4 are of the palest colour, a row each; 5:1's 4e-12 is in its bin's.
  EXPECT_NE(svg.find("<path class=\"cells\" fill=\"#fde725\" d=\"M104.0 54.0H545.0V94.0H104.0zM104.0 14.0H545.0V54.0H104.0z\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<path class=\"cells\" fill=\"#46327e\" d=\"M545.0 54.0H986.0V94.0H545.0z\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<path class=\"cells\" fill=\"#ffffff\""), std::string::npos);
  EXPECT_NE(svg.find("no test"), std::string::npos);
  EXPECT_NE(svg.find("<title>1/5 \u00d71: raised dry spells, largest residual, length 213, adjusted p 4.0e-12 (2 tests fail)</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("1 of the 4 settings fail."), std::string::npos);
}

}  // namespace
