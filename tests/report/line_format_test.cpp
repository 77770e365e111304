// The log's hand-made lines against the general formatter: averages on a large sample with many
// exact ties, and every log format with arguments across their ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "report/format.h"
#include "report/line_format.h"
#include "texts.h"

namespace {

std::string general(int32_t spinCount, int32_t jackpotCount, int precision) {
  char out[kFixedMax];
  double average = static_cast<double>(spinCount) / static_cast<double>(jackpotCount);
  return std::string(out, formatFixed(out, average, precision));
}

std::string fast(int32_t spinCount, int32_t jackpotCount, int precision) {
  char out[kFixedMax];
  return std::string(out, formatAverage(out, spinCount, jackpotCount, precision));
}

// Small counts give ties in every range where the double of a tie lies below it (such as 8.665
// from 1733 / 200) and where it lies above; large ones the widths of long runs.
TEST(FormatAverageTest, MatchesTheGeneralFormatter) {
  int ties = 0;
  for (int32_t jackpots = 1; jackpots <= 1000; ++jackpots) {
    for (int32_t spins = 0; spins <= 3000; ++spins) {
      if (200LL * spins % jackpots == 0 && (200LL * spins / jackpots) % 2 == 1) ++ties;
      ASSERT_EQ(fast(spins, jackpots, 2), general(spins, jackpots, 2)) << spins << " / " << jackpots;
    }
  }
  EXPECT_GT(ties, 10000);  // the sample does reach the ties
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 3000000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    int32_t spins = static_cast<int32_t>(x & 0x7fffffff);
    int32_t jackpots = static_cast<int32_t>((x >> 32) % (i % 3 == 0 ? 1000u : i % 3 == 1 ? 100000u : 0x7fffffffu)) + 1;
    if (i % 5 == 0)  // near ties, wrapping where the product passes 2^31 as the counters would
      spins = static_cast<int32_t>(static_cast<uint32_t>(jackpots / 200 * 200) * (1u + static_cast<uint32_t>(x % 9)) +
                                   static_cast<uint32_t>(jackpots / 2));
    ASSERT_EQ(fast(spins, jackpots, 2), general(spins, jackpots, 2)) << spins << " / " << jackpots;
  }
}

// Counts the wrapping counters can reach, other precisions, and no jackpot at all.
TEST(FormatAverageTest, LeavesUnusualCountsToTheGeneralFormatter) {
  for (int32_t spins : {0, 1, 3677, INT32_MAX, -1, INT32_MIN, -3677})
    for (int32_t jackpots : {0, 1, 8, 120, INT32_MAX, -1, INT32_MIN, -8})
      for (int precision : {0, 1, 2, 4, 6, 7})
        EXPECT_EQ(fast(spins, jackpots, precision), general(spins, jackpots, precision))
            << spins << " / " << jackpots << " ." << precision;
}

// Each log text written both ways, with colours, negative and overwide counts and ties.
TEST(LineFormatTest, WritesWhatPrintWrites) {
  const std::string_view colour = "\x1b[32;4m", reset = "\x1b[0m";
  const int32_t counts[] = {0, 1, 39, 456, 99999, 100000, 3677, 2147483647, -1, -2147483647 - 1};
  const int32_t jackpots[] = {1, 8, 1000, 0, -5, 2147483647};
  for (int32_t a : counts) {
    for (int32_t j : jackpots) {
      for (std::string_view c : {colour, std::string_view()}) {
        double average = static_cast<double>(a) / static_cast<double>(j);
        std::string expected, got;
        auto check = [&](std::string_view format, std::initializer_list<FormatArg> general,
                         std::initializer_list<LineArg> line) {
          expected.clear();
          formatTo(expected, format, general);
          LineFormat compiled(format);
          got.assign(compiled.maxBytes(line), '\0');
          got.resize(static_cast<size_t>(compiled.writeTo(got.data(), line) - got.data()));
          EXPECT_EQ(got, expected) << format << " with " << a << ", " << j;
        };
        check(texts::tableCell, {c, a, reset}, {c, a, reset});
        check(texts::listCell, {c, a, reset}, {c, a, reset});
        check(texts::listCount, {a}, {a});
        check(texts::listEnd, {}, {});
        check(texts::listRunning, {a, average}, {a, LineArg::average(a, j)});
        check(texts::tableRowEnd, {j, a, average}, {j, a, LineArg::average(a, j)});
        check(texts::briefLine, {j, a, average}, {j, a, LineArg::average(a, j)});
      }
    }
  }
}

}  // namespace

// Every value below 10^8 against plain division.
TEST(ShortLinesTest, EightDigitBytesGivesEveryDigit) {
  for (uint32_t value = 0; value < 100000000u; ++value) {
    uint64_t bytes = eightDigitBytes(value);
    uint64_t expected = 0;
    uint32_t rest = value;
    for (int i = 7; i >= 0; --i, rest /= 10) expected |= static_cast<uint64_t>(rest % 10) << (8 * i);
    ASSERT_EQ(bytes, expected) << value;
  }
}

// The output buffer of one piece, with guards before it so that a store in front of the piece
// shows; the bytes after the piece's end are the slack it may scribble on.
struct PieceBuffer {
  static constexpr size_t kGuard = 16;
  char bytes[kGuard + 64 + kShortSlack];
  PieceBuffer() { std::memset(bytes, '#', sizeof bytes); }
  char* start() { return bytes + kGuard; }
  std::string piece(char* end) {
    EXPECT_EQ(std::string(bytes, kGuard), std::string(kGuard, '#')) << "a store before the piece";
    return std::string(start(), end);
  }
};

// "%<width><conversion>", such as "%10ld".
std::string withWidth(unsigned width, const char* conversion) {
  char format[16];
  std::snprintf(format, sizeof format, "%%%u%s", width, conversion);
  return format;
}

std::vector<int32_t> sampleIntegers() {
  std::vector<int32_t> values = {INT32_MAX, INT32_MIN, INT32_MIN + 1, -1, -99999999, -100000000};
  for (int64_t power = 1; power <= 1000000000; power *= 10)
    for (int64_t delta : {-1, 0, 1}) values.push_back(static_cast<int32_t>(power + delta));
  for (int32_t value = 0; value < 20000; ++value) values.push_back(value);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    values.push_back(static_cast<int32_t>(static_cast<uint32_t>(x) >> (x >> 59)));  // every magnitude
  }
  return values;
}

TEST(ShortLinesTest, PutIntegerWritesWhatPrintWrites) {
  std::vector<int32_t> values = sampleIntegers();
  for (unsigned width : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 16u}) {
    std::string format = withWidth(width, "ld");
    for (int32_t value : values) {
      std::string expected;
      formatTo(expected, format, {value});
      PieceBuffer buffer;
      ASSERT_EQ(buffer.piece(putInteger(buffer.start(), value, width)), expected) << format << " " << value;
    }
  }
}

// The large sample of the average test, and negative and zero counts, at the log's widths.
TEST(ShortLinesTest, PutAverageWritesWhatPrintWrites) {
  auto check = [](int32_t spins, int32_t jackpots, unsigned width) {
    std::string expected;
    formatTo(expected, withWidth(width, ".2f"), {static_cast<double>(spins) / static_cast<double>(jackpots)});
    PieceBuffer buffer;
    ASSERT_EQ(buffer.piece(putAverage(buffer.start(), spins, jackpots, width)), expected)
        << spins << " / " << jackpots << " in " << width;
  };
  for (int32_t jackpots = 1; jackpots <= 400; ++jackpots)
    for (int32_t spins = 0; spins <= 3000; ++spins) check(spins, jackpots, 7);
  for (int32_t spins : {0, 1, 3677, INT32_MAX, -1, INT32_MIN})
    for (int32_t jackpots : {0, 1, 8, 120, INT32_MAX, -1, INT32_MIN})
      for (unsigned width : {0u, 3u, 4u, 7u, 16u}) check(spins, jackpots, width);
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 1000000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    int32_t spins = static_cast<int32_t>(x & 0x7fffffff) >> (x >> 59);
    int32_t jackpots = static_cast<int32_t>((x >> 32) % (i % 2 == 0 ? 100000u : 0x7fffffffu)) + 1;
    if (i % 3 == 0) {  // an exact tie: 200 spins = an odd multiple of jackpots
      jackpots = jackpots % 1000000 / 8 * 8 + 8;
      int64_t odd = 200 / std::gcd(jackpots, 200) * (2 * static_cast<int64_t>(x % 5000) + 1);
      spins = static_cast<int32_t>(odd * jackpots / 200);
    }
    check(spins, jackpots, i % 4 == 0 ? 10 : 7);
  }
}

// Shapes the short writers cannot copy are refused, so that such a text is written the general way.
TEST(ShortLinesTest, ShortFormsOnlyForShapesThatFit) {
  struct Case {
    std::string_view format, signature;
    bool fits;
  } cases[] = {
      {texts::tableCell, "sls", true},
      {texts::tableRowEnd, "llf", true},
      {texts::briefLine, "llf", true},
      {texts::listRunning, "lf", true},
      {texts::listEnd, "", true},
      {"%s%5ld%s", "sl", false},                   // a conversion more than the signature
      {"%s%5ld", "sls", false},                    // one less
      {"%5ld%s%s", "sls", false},                  // another order
      {"%7.3f", "f", false},                       // three decimals
      {"%17ld", "l", false},                       // wider than a short field
      {"%5s", "s", false},                         // a padded text
      {"0123456789abcdefg%ld", "l", false},        // seventeen bytes of literal
      {"0123456789abcdef%ld0123456789abcdef", "l", true},
  };
  for (const Case& c : cases) {
    ShortForm form;
    EXPECT_EQ(LineFormat(c.format).toShortForm(c.signature, form), c.fits) << c.format;
  }
  ShortForm form;
  ASSERT_TRUE(LineFormat(" :%8ld %10ld %7.2f\n").toShortForm("llf", form));
  EXPECT_EQ(form.conversions, 3);
  EXPECT_EQ(std::string(form.literals[0].bytes, form.literals[0].size), " :");
  EXPECT_EQ(std::string(form.literals[2].bytes, form.literals[2].size), " ");
  EXPECT_EQ(std::string(form.literals[3].bytes, form.literals[3].size), "\n");
  EXPECT_EQ(form.widths[1], 10);
}
