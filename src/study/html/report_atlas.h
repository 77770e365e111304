// The pictures of a compact map (compact_map.h), drawn from the fairness map and the settings
// alone: the atlas, odds against factor coloured by each setting's worst adjusted p-value, and
// where the failing residual scans fall by dry-spell length. Cells are binned by colour and each
// row's run of one colour drawn as one rectangle, so that 31,872 settings stay a small picture;
// only a failing cell is drawn on its own, outlined, with a title naming its test.
#pragma once

#include <string>
#include <vector>

#include "study/formats/compact_map.h"
#include "study/statistics/fairness_map.h"

namespace study {

// The atlas's user units: wider than the other charts, it is the page's first picture.
inline constexpr double kAtlasWidth = 1000;

std::string atlasChart(const std::vector<Setting>& settings, const FairnessMap& map,
                       const std::vector<SettingWorst>& worst);

// The failing residual scans of the dry spells: length against odds, a mark for each length and
// odds that fail at some factor, and the lengths that fail at the most odds named.
std::string failureLengthsChart(const std::vector<Setting>& settings, const FairnessMap& map);

}  // namespace study
