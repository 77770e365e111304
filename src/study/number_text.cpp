#include "study/number_text.h"

#include <charconv>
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

}  // namespace study
