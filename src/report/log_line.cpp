#include "report/log_line.h"

#include <cstring>

#include "report/format.h"

namespace {

char* padded(char* out, const char* body, size_t length, size_t width) {
  if (length < width) {
    std::memset(out, ' ', width - length);
    out += width - length;
  }
  std::memcpy(out, body, length);
  return out + length;
}

}  // namespace

char* putIntegerSlow(char* out, int32_t value, unsigned width) {
  char body[16];
  return padded(out, body, formatInteger(body, value), width);
}

char* putAverageSlow(char* out, int32_t spinCount, int32_t jackpotCount, unsigned width) {
  char body[kFixedMax];
  double average = static_cast<double>(spinCount) / static_cast<double>(jackpotCount);
  return padded(out, body, formatFixed(body, average, 2), width);
}
