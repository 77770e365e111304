/*
 * Turns doubles into text: the shortest form that reads back through to_chars, fixed and
 * significant digits through snprintf. The exponent after rounding, not before, sets the decimals
 * in both significant() and decimalsFor(), so a value that rounds up to the next power of ten gets
 * no digit too many.
 */
#include "study/formats/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace study {

std::string shortest(double value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // A tiny negative value rounds to "-0.00", which reads as a sign the value does not have.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string fixedOr(const std::optional<double>& value, int decimals, const char* none) {
  return value ? fixed(*value, decimals) : std::string(none);
}

namespace {

// The decimal exponent of `value` once rounded to `digits` significant figures (0.0009996 to 3
// is 0.00100, exponent -3).
int roundedExponent(double value, int digits) {
  // The value must be finite, as both callers ensure: an infinity prints without the 'e' searched
  // for here.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
  return std::atoi(std::strchr(buffer, 'e') + 1);
}

}  // namespace

std::string significant(double value, int digits) {
  if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : shortest(value);
  int exponent = roundedExponent(value, digits);
  // 38.4 has exponent 1 and gets one decimal; 1234 would get -1, raised to 0, and prints whole.
  if (exponent >= -4) return fixed(value, std::max(0, digits - 1 - exponent));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*fe%d", digits - 1, value / std::pow(10.0, exponent), exponent);
  return buffer;
}

std::string significantOr(const std::optional<double>& value, const char* none) {
  return value ? significant(*value) : std::string(none);
}

std::string share(double value, int decimals) {
  // With 6 decimals the threshold is 1e-4: 0.000897 stays fixed, 0.0000897 becomes "8.97e-5".
  if (value == 0 || std::fabs(value) >= std::pow(10.0, 2 - decimals)) return fixed(value, decimals);
  return significant(value);
}

int decimalsFor(const std::optional<double>& error, int least) {
  if (!error || !(*error > 0) || !std::isfinite(*error)) return least;
  // An error of 0.0234 has exponent -2 and gives 4 decimals. `least` must not exceed 15.
  return std::clamp(2 - roundedExponent(*error, 3), least, 15);
}

std::string pValueText(const std::optional<PValue>& p) {
  if (!p) return "not tested";
  if (std::isinf(p->log10)) return "0";
  char buffer[64];
  if (p->value >= 0.001) {
    // The '#' keeps trailing zeros: 0.05 prints as "0.05000".
    std::snprintf(buffer, sizeof buffer, "%#.4g", p->value);
    return buffer;
  }
  // Mantissa and exponent from the logarithm, which the double's underflow does not touch.
  double exponent = std::floor(p->log10);
  // A log10 of -411.38 splits into exponent -412 and mantissa 4.17, shown as "4.2e-412".
  double mantissa = std::round(std::pow(10.0, p->log10 - exponent) * 10.0) / 10.0;
  // A mantissa of 9.97 rounds to 10.0 and must carry into the exponent.
  if (mantissa >= 10.0) {
    mantissa = 1.0;
    exponent += 1.0;
  }
  std::snprintf(buffer, sizeof buffer, "%.1fe%d", mantissa, static_cast<int>(exponent));
  return buffer;
}

}  // namespace study
