/*
 * Does the arithmetic and text formatting behind the charts' axes. The tick functions choose
 * values, a Scale turns a value into a position, and the label and coordinate functions turn the
 * numbers into text. Nothing here keeps state between calls.
 */
#include "study/html/report_svg.h"

#include <cmath>
#include <cstdio>

namespace study::svg {

// Values outside [low, high] are extrapolated, not clamped.
double Scale::operator()(double value) const {
  if (high == low) return (from + to) / 2;
  return from + (to - from) * (value - low) / (high - low);
}

// From 0 to 7 with at most 5 ticks, the rough step is 1.75, which rounds up to 2 and gives 0, 2,
// 4, 6.
std::vector<double> niceTicks(double low, double high, int most) {
  std::vector<double> ticks;
  if (!(high > low) || most < 2) {
    ticks.push_back(low);
    return ticks;
  }
  double rough = (high - low) / (most - 1);
  double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= rough) break;
  }
  // Steps counted as integers, so that 0.1 + 0.2 never drifts off a round value.
  long long first = static_cast<long long>(std::ceil(low / step - 1e-9));
  // The 1e-9 slack keeps an end tick whose quotient lands a hair off a whole number.
  long long last = static_cast<long long>(std::floor(high / step + 1e-9));
  for (long long i = first; i <= last; ++i) ticks.push_back(static_cast<double>(i) * step);
  return ticks;
}

// From -12 to 0 with at most 5 ticks, steps 1 and 2 give too many, so step 5 yields -10, -5, 0.
std::vector<int> decadeTicks(int low, int high, int most) {
  std::vector<int> ticks;
  int span = high - low;
  int step = 1;
  while (most > 1 && span / step + 1 > most) step = step < 2 ? 2 : step < 5 ? 5 : step < 10 ? 10 : step * 2;
  // Multiples of the step, so that 1 (exponent 0) is among them whenever it is in range.
  int first = static_cast<int>(std::ceil(static_cast<double>(low) / step)) * step;
  for (int e = first; e <= high; e += step) ticks.push_back(e);
  // Reached only when high is below low; the result still has one tick.
  if (ticks.empty()) ticks.push_back(low);
  return ticks;
}

std::string coordinate(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  // A small negative such as -0.04 rounds to "-0.0".
  return text == "-0.0" ? "0.0" : text;
}

std::string tickLabel(double value) {
  if (std::fabs(value) < 1e-12) return "0";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return buffer;
}

std::string decadeLabel(int exponent) {
  std::string label;
  if (exponent >= 0 && exponent <= 4) return label.append("1").append(static_cast<size_t>(exponent), '0');
  if (exponent < 0 && exponent >= -3) return label.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append("1");
  return label.append("1e").append(std::to_string(exponent));
}

// Works a character at a time, so the ampersand of an entity just written is not escaped again.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

}  // namespace study::svg
