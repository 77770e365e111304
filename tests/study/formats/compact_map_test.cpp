// A compact map's line a setting: its worst test after the correction, ties to the smallest
// p-value, and a setting without a test said so.
#include "study/formats/compact_map.h"

#include <gtest/gtest.h>

namespace {

using study::Law;
using study::PValue;
using study::TestKind;

TEST(CompactMap, EachSettingsWorstTestAndItsLine) {
  study::FairnessMap map;
  const PValue one{1, 0};
  map.tests.emplace_back(0, Law::ChainLength, TestKind::Fit, PValue{0.2, -0.69897}, one, std::nullopt);
  map.tests.emplace_back(0, Law::RaisedDrySpells, TestKind::LargestResidual, PValue{0.01, -2}, one, 304);  // ties at 1: the smaller p
  map.tests.emplace_back(0, Law::BaseDrySpells, TestKind::Rate, PValue{0.01, -2}, one, std::nullopt);  // the first of equal ones
  map.tests.emplace_back(2, Law::Lottery, TestKind::Share, PValue{1e-9, -9}, PValue{4e-9, -8.39794}, std::nullopt);
  map.tests.emplace_back(2, Law::BaseDrySpells, TestKind::Fit, PValue{1e-8, -8}, PValue{3e-8, -7.52288}, std::nullopt);
  std::vector<study::SettingWorst> worst = study::worstOfEach(map, 3);
  ASSERT_EQ(worst[0].test, &map.tests[1]);
  EXPECT_EQ(worst[0].tests, 3u);
  EXPECT_EQ(worst[0].failures, 0u);
  EXPECT_EQ(worst[1].test, nullptr);
  EXPECT_EQ(worst[2].test, &map.tests[3]);
  EXPECT_EQ(worst[2].failures, 2u);
  EXPECT_EQ(study::textCompactMap(map, {{4, 1}, {4, 0}, {999, 32}}, "1 run of the whole period"),
            "3 settings, each 1 run of the whole period: a line a setting, its worst\n"
            "adjusted p-value (Holm over all 5 tests) and the test that gave it\n"
            "  setting         adjusted  worst test\n"
            "  1/4 factor 1    1.000     raised dry spells, largest residual, length 304\n"
            "  1/4 factor 0    -         no test made\n"
            "  1/999 factor 32 4.0e-9    lottery, share\n");
}

}  // namespace
