/*
 * Formats doubles and p-values through small stack buffers, with a fallback text where an optional
 * is empty.
 */
#include "study/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace study {

std::string shortest(double value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string fixedOr(const std::optional<double>& value, int decimals, const char* none) {
  return value ? fixed(*value, decimals) : std::string(none);
}

std::string pValueText(const std::optional<PValue>& p) {
  if (!p) return "not tested";
  if (std::isinf(p->log10)) return "0";
  char buffer[64];
  if (p->value >= 0.001) {
    // The # flag keeps trailing zeros, so 0.5 prints as 0.5000.
    std::snprintf(buffer, sizeof buffer, "%#.4g", p->value);
    return buffer;
  }
  // Mantissa and exponent from the logarithm, which the double's underflow does not touch.
  double exponent = std::floor(p->log10);
  // One decimal: a log10 of -11.48 has exponent -12 and mantissa 10^0.52, giving 3.3e-12.
  double mantissa = std::round(std::pow(10.0, p->log10 - exponent) * 10.0) / 10.0;
  // Rounding can reach 10: 9.97e-5 rounds to 10.0e-5 and is shown as 1.0e-4.
  if (mantissa >= 10.0) {
    mantissa = 1.0;
    exponent += 1.0;
  }
  std::snprintf(buffer, sizeof buffer, "%.1fe%d", mantissa, static_cast<int>(exponent));
  return buffer;
}

}  // namespace study
