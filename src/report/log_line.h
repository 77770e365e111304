// The pieces of the jackpot log's fast writer: a format is split into literal runs and
// conversions once, at compile time (FastForm), and every line is then written straight into the
// stream's buffer with hand-made digits. The bytes are those of print() with the same format.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "report/format_pieces.h"

// The log's lines written with whole-word stores: every piece below writes up to kFastSlack
// bytes from where it starts, whatever its length, so the buffer needs that much room past the
// line's end. The rare cases (negative counts, which the counters wrap into past 2^31) are written
// out of line, and averages at an exact tie or over no jackpot by the general formatter.
inline constexpr size_t kFastSlack = 32;
inline constexpr unsigned kFastWidthMax = 16;

// Up to 16 bytes, copied as one 16-byte block; aligned so that arrays of them index by a shift.
struct alignas(32) FastText {
  static constexpr size_t kMax = 16;
  char bytes[kMax] = {};
  uint8_t size = 0;

  // Adds text at the end; false, changing nothing, when the whole would not fit.
  constexpr bool append(std::string_view text) {
    if (text.size() > kMax - size) return false;
    for (char c : text) bytes[size++] = c;
    return true;
  }
  constexpr std::string_view view() const { return {bytes, size}; }
};

inline char* putText(char* out, const FastText& text) {
  std::memcpy(out, text.bytes, FastText::kMax);
  return out + text.size;
}

// A format as literal runs between its conversions: literals[0], conversion 0, literals[1], ...,
// literals[conversions]; a run may be empty. widths[i] is the field width of conversion i.
struct FastForm {
  static constexpr int kMaxConversions = 6;
  bool usable = false;  // the format has the shape its writer expects (fastFormOf)
  FastText literals[kMaxConversions + 1];
  uint8_t widths[kMaxConversions] = {};
  int conversions = 0;
};

// The format as a FastForm when its conversions are `signature`, one letter each ('s' for %s,
// 'l' for %ld, 'f' for %f with two decimals), no %s has a width or a flag, no figure a flag,
// every width is at most kFastWidthMax and every literal run fits a FastText; else not usable.
constexpr FastForm fastFormOf(std::string_view format, std::string_view signature) {
  FastForm form;
  size_t next = 0;  // the next letter of the signature
  FormatPiece piece;
  for (size_t i = 0; i < format.size();) {
    i = readPiece(format, i, piece);
    using Kind = FormatPiece::Kind;
    if (piece.kind == Kind::Literal) {
      // Runs of literal text are never split, so each one fills its slot alone.
      if (!form.literals[form.conversions].append(piece.literal)) return FastForm{};
      continue;
    }
    if (next == signature.size() || form.conversions == FastForm::kMaxConversions || piece.left || piece.zeros ||
        piece.width > static_cast<int>(kFastWidthMax))
      return FastForm{};
    char letter = signature[next++];
    // A text is copied as it is, so it may not be padded.
    bool matches = (letter == 's' && piece.kind == Kind::Text && piece.width == 0 && piece.precision < 0) ||
                   (letter == 'l' && piece.kind == Kind::Int32 && piece.precision < 0) ||
                   (letter == 'f' && piece.kind == Kind::Fixed && piece.precision == 2);
    if (!matches) return FastForm{};
    form.widths[form.conversions++] = static_cast<uint8_t>(piece.width);
  }
  form.usable = next == signature.size();
  return form;
}

// The eight decimal digits of value (below 10^8) as bytes 0 to 9, the leading digit in the
// lowest byte, so that a little-endian store writes them in reading order.
inline uint64_t eightDigitBytes(uint32_t value) {
  uint64_t x = (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
  uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;  // each 32-bit half / 100
  x = hundreds | ((x - hundreds * 100) << 16);
  uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Full;  // each 16-bit quarter / 10
  return tens | ((x - tens * 10) << 8);
}

// "00" to "99".
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Only where words are stored little-endian do the stores below write the digits in order.
inline constexpr bool kFastLinesSupported = std::endian::native == std::endian::little;

// A minus and the digits of `magnitude` right-aligned in `width` (at most kFastWidthMax) columns,
// as %<width>ld prints minus magnitude.
char* putNegative(char* out, uint32_t magnitude, unsigned width);

// Every bit below the lowest set bit of digits. Digit bytes hold at most 9, so the bits at 4 of
// the leading zero bytes are set in it, and that of the first non-zero digit is not.
template <typename Word>
inline Word belowFirstDigit(Word digits) {
  return (digits & (Word{0} - digits)) - 1;
}

// The ASCII digits of value (below 10^8) with its leading zeros as blanks, the last digit kept.
inline uint64_t eightColumns(uint32_t value) {
  uint64_t digits = eightDigitBytes(value);
  return digits + 0x3030303030303030ull - (0x1010101010101010ull & belowFirstDigit(digits | (1ull << 56)));
}

// The number of digits of value (below 10^8).
inline unsigned digitCount(uint32_t value) {
  uint64_t digits = eightDigitBytes(value) | (1ull << 56);
  return 8 - static_cast<unsigned>(std::countr_zero(digits)) / 8;
}

// The four decimal digits of value (below 10^4) as ASCII with leading zeros as blanks, the last
// digit kept, the leading digit in the lowest byte.
inline uint32_t fourColumns(uint32_t value) {
  uint32_t hundreds = (value * 10486) >> 20;
  uint32_t x = hundreds | ((value - hundreds * 100) << 16);
  uint32_t tens = ((x * 103) >> 10) & 0x000F000Fu;
  uint32_t digits = tens | ((x - tens * 10) << 8);
  return digits + 0x30303030u - (0x10101010u & belowFirstDigit(digits | (1u << 24)));
}

// Below these a value fills a field of each width exactly and in at most eight digits, so the
// field's end is known before its digits are.
inline constexpr uint32_t kFitsWidth[kFastWidthMax + 1] = {
    0, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 100000000, 100000000,
    100000000, 100000000, 100000000, 100000000, 100000000, 100000000};

// `text` (a number in eight columns, blanks before it, as eightColumns gives it) right-aligned in
// `size` columns (as many as its digits or more, at most 16); returns the end.
inline char* putEightColumns(char* out, uint64_t text, unsigned size) {
  if (size <= 8) {
    text >>= 8 * (8 - size);  // drops leading blanks only
    std::memcpy(out, &text, 8);
  } else {
    std::memcpy(out, "                ", 16);
    std::memcpy(out + size - 8, &text, 8);
  }
  return out + size;
}

// value right-aligned in `width` (at most kFastWidthMax) columns, as %<width>ld prints it.
inline char* putInteger(char* out, int32_t value, unsigned width) {
  uint32_t v = static_cast<uint32_t>(value);
  if (v < kFitsWidth[width]) {
    if (width <= 4) {  // such as the whole part of an average
      uint32_t text = fourColumns(v) >> (8 * (4 - width));
      std::memcpy(out, &text, 4);
      return out + width;
    }
    return putEightColumns(out, eightColumns(v), width);
  }
  if (value < 0) return putNegative(out, 0u - v, width);
  if (v >= 100000000u) {
    // Nine or ten digits: one or two, then eight with their zeros.
    uint32_t high = v / 100000000u;
    uint64_t low = eightDigitBytes(v - high * 100000000u) + 0x3030303030303030ull;
    unsigned length = high < 10 ? 9 : 10;
    unsigned size = width > length ? width : length;
    std::memcpy(out, "                ", 16);
    if (high < 10) {
      out[size - 9] = static_cast<char>('0' + high);
    } else {
      char pair[2] = {static_cast<char>('0' + high / 10), static_cast<char>('0' + high % 10)};
      std::memcpy(out + size - 10, pair, 2);
    }
    std::memcpy(out + size - 8, &low, 8);
    return out + size;
  }
  // Wider than its field, below 10^8.
  unsigned length = digitCount(v);
  return putEightColumns(out, eightColumns(v), width > length ? width : length);
}

// spinCount / jackpotCount with two decimals right-aligned in `width` columns, as %<width>.2f
// prints the double quotient: by the general formatter.
char* putAverageSlow(char* out, int32_t spinCount, int32_t jackpotCount, unsigned width);

// The same where either count is negative or there is no jackpot: as putAverage below, for the
// quotient's magnitude, with a minus before it when the double quotient is negative (also when
// it rounds to zero, or is -0 from no spins over a negative count); by the general formatter
// at an exact tie or over no jackpot.
char* putAverageSigned(char* out, int32_t spinCount, int32_t jackpotCount, unsigned width);

// The same, rounded in integers: twice the quotient in hundredths, and an odd whole number there
// is an exact tie, where the double lies a little to one side and the general rule follows it.
// Away from ties the double, and its 16 significant digits, are far too close to the quotient to
// cross a rounding boundary, so rounding the exact quotient half up gives the same digits.
inline char* putAverage(char* out, int32_t spinCount, int32_t jackpotCount, unsigned width) {
  if (spinCount < 0 || jackpotCount <= 0) return putAverageSigned(out, spinCount, jackpotCount, width);
  uint64_t scaled = 200 * static_cast<uint64_t>(spinCount);
  uint64_t j = static_cast<uint64_t>(jackpotCount);
  uint64_t twice = scaled / j;
  if (twice * j == scaled && (twice & 1) != 0) return putAverageSlow(out, spinCount, jackpotCount, width);
  uint64_t rounded = (twice + 1) / 2;
  uint64_t whole = rounded / 100;
  uint64_t cents = rounded - whole * 100;
  out = putInteger(out, static_cast<int32_t>(whole), width > 3 ? width - 3 : 0);
  *out = '.';
  std::memcpy(out + 1, kDigitPairs + 2 * cents, 2);
  return out + 3;
}
