/*
 * Writes the rarer figures of a log line: negative integers, and averages with a negative or zero
 * count. Averages are worked out on unsigned magnitudes, their whole part goes through the integer
 * writers, and ties or a zero divisor fall back to formatFixed. Stores may run past the returned
 * end, so the buffer needs slack.
 */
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

char* putNegative(char* out, uint32_t magnitude, unsigned width) {
  if (magnitude < 10000000u) {
    // At most seven digits: the sign takes the blank before the first one, in the same word.
    unsigned length = digitCount(magnitude) + 1;
    // Adding '-' - ' ' turns the blank just before the first digit into a minus: for 42, length is
    // 3 and byte 5 changes.
    uint64_t text = eightColumns(magnitude) + (uint64_t{'-' - ' '} << (8 * (8 - length)));
    return putEightColumns(out, text, width > length ? width : length);
  }
  // Eight to ten digits: the sign and the leading ones, then eight with their zeros.
  uint32_t high = magnitude / 100000000u;
  uint64_t low = eightDigitBytes(magnitude - high * 100000000u) + 0x3030303030303030ull;
  unsigned length = high == 0 ? 9 : high < 10 ? 10 : 11;
  unsigned size = width > length ? width : length;
  std::memcpy(out, "                ", 16);
  char head[3] = {'-', static_cast<char>('0' + high / 10), static_cast<char>('0' + high % 10)};
  // Only length - 8 bytes of head are copied, so a single leading digit must move up next to the
  // sign. 1234567890 gives "-12" then "34567890"; 100000000 gives "-1" then eight zeros.
  if (high < 10) head[1] = head[2];
  std::memcpy(out + size - length, head, length - 8);
  std::memcpy(out + size - 8, &low, 8);
  return out + size;
}

char* putAverageSigned(char* out, int32_t spinCount, int32_t jackpotCount, unsigned width) {
  if (jackpotCount == 0) return putAverageSlow(out, spinCount, jackpotCount, width);
  bool negative = (spinCount < 0) != (jackpotCount < 0);
  uint32_t s = static_cast<uint32_t>(spinCount), j = static_cast<uint32_t>(jackpotCount);
  // Negating as unsigned keeps -2^31 well defined, and 200 * 2^31 fits easily in 64 bits.
  uint64_t scaled = 200 * static_cast<uint64_t>(spinCount < 0 ? 0u - s : s);
  uint64_t divisor = jackpotCount < 0 ? 0u - j : j;
  uint64_t twice = scaled / divisor;
  // For -1 over 3, twice is 66 and rounded 33, which prints as -0.33.
  uint64_t rounded = (twice + 1) / 2;
  uint64_t whole = rounded / 100;  // at most 2^31
  // A positive whole part past INT32_MAX comes only from -2^31 spins over -1 jackpot.
  if ((twice * divisor == scaled && (twice & 1) != 0) || (!negative && whole > INT32_MAX))
    return putAverageSlow(out, spinCount, jackpotCount, width);
  uint64_t cents = rounded - whole * 100;
  // The point and two decimals take three columns.
  unsigned wholeWidth = width > 3 ? width - 3 : 0;
  out = negative ? putNegative(out, static_cast<uint32_t>(whole), wholeWidth)
                 : putInteger(out, static_cast<int32_t>(whole), wholeWidth);
  *out = '.';
  std::memcpy(out + 1, kDigitPairs + 2 * cents, 2);
  return out + 3;
}

char* putAverageSlow(char* out, int32_t spinCount, int32_t jackpotCount, unsigned width) {
  char body[kFixedMax];
  double average = static_cast<double>(spinCount) / static_cast<double>(jackpotCount);
  return padded(out, body, formatFixed(body, average, 2), width);
}
