// The report's charts, each a <figure> with an inline SVG that carries its own title and a
// text alternative, or a sentence saying why there is nothing to draw. The page's style sheet
// (html_report.cpp) gives the classes their colours; the shapes differ as well, so that the
// charts read in grey and for every kind of colour vision.
#pragma once

#include <string>
#include <vector>

#include "study/html/report_summary.h"

namespace study {

// Every chart's width in the SVG's user units; the page draws a chart no wider in pixels.
inline constexpr double kChartWidth = 560;

// (O - E) / sqrt(V) of every length on a linear axis, the lengths the scan looked at (E >= 5)
// apart from the rest, and its worst length marked. When there are more lengths than columns,
// each column draws the extremes of its lengths, so that one length's spike stays in sight.
std::string residualChart(const LawSummary& law, const std::string& title, const std::string& lengthName);

// P(piece >= n) on a log scale: Kaplan-Meier with its Greenwood band against the law.
std::string survivalChart(const LawSummary& law, const std::string& title, const std::string& lengthName);

// Runs per bar of jackpots per run, with the normal curve of the expected mean and deviation
// over it when there is one.
std::string jackpotChart(const StudySummary& study);

// The overview of several studies: each one's headline figure on distinct draws as its
// relative deviation from the expectation with a 95% interval, and the fairness map's p-values.
std::string headlineStrip(const std::vector<StudySummary>& studies, const Figure StudySummary::*figure,
                          const std::string& title);
std::string fairnessStrip(const std::vector<StudySummary>& studies, const FairnessMap& map);

// "1/391 factor 7".
std::string settingName(const StudySummary& study);
// "1/391 ×7", where room is short: the axes and the tooltips.
std::string settingLabel(const StudySummary& study);

}  // namespace study
