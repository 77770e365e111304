// The geometry of the report's charts: scales from data to the SVG's user units, axis ticks at
// round numbers, and coordinates printed the same way on every run.
#pragma once

#include <string>
#include <vector>

namespace study::svg {

// A linear map from [low, high] in data to [from, to] in user units; to < from for a y axis,
// which grows upwards. A range of no width maps everything to the middle.
struct Scale {
  double low = 0, high = 1;
  double from = 0, to = 1;
  double operator()(double value) const;
};

// Round values (1, 2 or 5 times a power of ten) in [low, high], at most `most` of them, at
// least two when the range has width.
std::vector<double> niceTicks(double low, double high, int most);

// Integer decades in [low, high] (log10 of the values), a step of whole decades so that there
// are at most `most`.
std::vector<int> decadeTicks(int low, int high, int most);

// A coordinate with one decimal ("12.5", never "-0.0").
std::string coordinate(double value);
// A tick label: up to 4 significant digits without trailing zeros ("0.05", "2500", "-4").
std::string tickLabel(double value);
// A power of ten as a label: "1", "10", "1000", "0.01", "1e-5", "1e6".
std::string decadeLabel(int exponent);
// Text made safe inside an element or a quoted attribute.
std::string escaped(const std::string& text);

}  // namespace study::svg
