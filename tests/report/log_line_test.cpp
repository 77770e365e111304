// The fast writer's pieces against the general formatter: averages on a large sample with many
// exact ties, integers of every width, and the compile-time split of formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "report/format.h"
#include "report/log_line.h"
#include "texts.h"

namespace {

std::string general(int32_t spinCount, int32_t jackpotCount, int precision) {
  char out[kFixedMax];
  double average = static_cast<double>(spinCount) / static_cast<double>(jackpotCount);
  return std::string(out, formatFixed(out, average, precision));
}

// The fast writer's average with two decimals and no padding.
std::string fast(int32_t spinCount, int32_t jackpotCount) {
  char out[64];
  return std::string(out, putAverage(out, spinCount, jackpotCount, 0));
}

// Small counts give ties in every range where the double of a tie lies below it (such as 8.665
// from 1733 / 200) and where it lies above; large ones the widths of long runs.
TEST(PutAverageTest, MatchesTheGeneralFormatter) {
  int ties = 0;
  for (int32_t jackpots = 1; jackpots <= 1000; ++jackpots) {
    for (int32_t spins = 0; spins <= 3000; ++spins) {
      if (200LL * spins % jackpots == 0 && (200LL * spins / jackpots) % 2 == 1) ++ties;
      ASSERT_EQ(fast(spins, jackpots), general(spins, jackpots, 2)) << spins << " / " << jackpots;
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
    ASSERT_EQ(fast(spins, jackpots), general(spins, jackpots, 2)) << spins << " / " << jackpots;
  }
}

// Counts the wrapping counters can reach, and no jackpot at all.
TEST(PutAverageTest, MatchesTheGeneralFormatterAtEveryCountTheCountersReach) {
  for (int32_t spins : {0, 1, 3677, INT32_MAX, -1, INT32_MIN, -3677})
    for (int32_t jackpots : {0, 1, 8, 120, INT32_MAX, -1, INT32_MIN, -8})
      EXPECT_EQ(fast(spins, jackpots), general(spins, jackpots, 2)) << spins << " / " << jackpots;
}

// Past 2^31 spins the spin count is negative, and so is the average. The expected texts were
// computed apart from the program (exact decimal arithmetic on the double quotient).
TEST(PutAverageTest, NegativeAveragesMatchTheGeneralFormatter) {
  struct Case {
    int32_t spins, jackpots;
    const char* expected;  // as %7.2f prints it
  } cases[] = {
      {-1, 1000, "  -0.00"},     // rounds to zero and keeps its sign
      {-4, 1000, "  -0.00"},
      {-5, 1000, "  -0.01"},     // an exact tie, whose double lies above it
      {-6, 1000, "  -0.01"},
      {0, -5, "  -0.00"},        // the double is -0
      {-1, INT32_MAX, "  -0.00"},
      {-1, 3, "  -0.33"},
      {-2, 3, "  -0.67"},
      {-1733, 200, "  -8.66"},   // a tie whose double lies below it, beyond the sixteenth digit
      {-1735, 200, "  -8.68"},   // a tie whose double lies below it, within the sixteenth digit
      {-99995, 10000, " -10.00"},  // the carry makes a new digit
      {-999999, 1000, "-1000.00"},
      {-99999949, 100000, "-1000.00"},
      {-2147000000, 5500000, "-390.36"},  // as a run just past 2^31 spins has it
      {-9999999, 1, "-9999999.00"},
      {-10000000, 1, "-10000000.00"},
      {-99999999, 1, "-99999999.00"},
      {-100000000, 1, "-100000000.00"},
      {-999999999, 7, "-142857142.71"},
      {-1000000000, 1, "-1000000000.00"},
      {-1100000000, 1, "-1100000000.00"},
      {INT32_MIN, 1, "-2147483648.00"},
      {INT32_MIN, 3, "-715827882.67"},
      {INT32_MIN, -1, "2147483648.00"},  // past 2^31 jackpots the jackpot count is negative too
      {INT32_MIN, INT32_MIN, "   1.00"},
      {INT32_MAX, INT32_MIN, "  -1.00"},
      {1, -1, "  -1.00"},
      {-1, -3, "   0.33"},
  };
  for (const Case& c : cases) {
    std::string expected;
    formatTo(expected, "%7.2f", {static_cast<double>(c.spins) / static_cast<double>(c.jackpots)});
    EXPECT_EQ(expected, c.expected) << c.spins << " / " << c.jackpots;
    for (unsigned width : {0u, 3u, 4u, 7u, 8u, 10u, 16u}) {
      char format[16];
      std::snprintf(format, sizeof format, "%%%u.2f", width);
      formatTo(expected.erase(), format, {static_cast<double>(c.spins) / static_cast<double>(c.jackpots)});
      char out[64 + kFastSlack];
      EXPECT_EQ(std::string(out, putAverage(out, c.spins, c.jackpots, width)), expected)
          << c.spins << " / " << c.jackpots << " in " << width;
    }
  }
  // Negative spin counts of every magnitude over jackpot counts of every magnitude and either
  // sign, and exact ties and their neighbours.
  uint64_t x = 0x2545F4914F6CDD1Dull;
  int ties = 0;
  for (int i = 0; i < 3000000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    int32_t spins = static_cast<int32_t>(static_cast<uint32_t>(x) | 0x80000000u) >> (x >> 59);
    uint32_t bound = i % 3 == 0 ? 1000u : i % 3 == 1 ? 10000000u : 0x7fffffffu;
    int32_t jackpots = static_cast<int32_t>((x >> 32) % bound) + 1;
    if (i % 4 == 0) {  // near a tie: 200 spins an odd multiple of jackpots, give or take one
      int64_t odd = 200 / std::gcd(jackpots, 200) * (2 * static_cast<int64_t>((x >> 40) % 5000) + 1);
      int64_t tie = -odd * jackpots / 200 + static_cast<int64_t>((x >> 20) % 3) - 1;
      if (tie >= INT32_MIN) spins = static_cast<int32_t>(tie);
    }
    if (200LL * spins % jackpots == 0 && (200LL * spins / jackpots) % 2 != 0) ++ties;
    if (i % 7 == 0) jackpots = -jackpots;
    ASSERT_EQ(fast(spins, jackpots), general(spins, jackpots, 2)) << spins << " / " << jackpots;
  }
  EXPECT_GT(ties, 10000);  // the sweep does reach the ties
}

}  // namespace

// Every value below 10^8 against plain division.
TEST(FastLinesTest, EightDigitBytesGivesEveryDigit) {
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
  char bytes[kGuard + 64 + kFastSlack];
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
    for (int64_t delta : {-1, 0, 1}) {
      values.push_back(static_cast<int32_t>(power + delta));
      values.push_back(static_cast<int32_t>(-power - delta));
    }
  for (int32_t value = 0; value < 20000; ++value) values.push_back(value);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    int32_t value = static_cast<int32_t>(static_cast<uint32_t>(x) >> (x >> 59));  // every magnitude
    values.push_back(value);
    values.push_back(value == INT32_MIN ? value : -value);
  }
  return values;
}

TEST(FastLinesTest, PutIntegerWritesWhatPrintWrites) {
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
TEST(FastLinesTest, PutAverageWritesWhatPrintWrites) {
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

// Shapes the fast writer cannot copy are refused, so that a text edited into such a shape fails
// the build (the log's static_assert) instead of being written slowly.
TEST(FastLinesTest, FastFormsOnlyForShapesThatFit) {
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
      {"%17ld", "l", false},                       // wider than a fast field
      {"%5s", "s", false},                         // a padded text
      {"%05ld", "l", false},                       // zeros for padding
      {"%-5ld", "l", false},                       // padded on the right
      {"%5d", "l", false},                         // a 16-bit figure
      {"0123456789abcdefg%ld", "l", false},        // seventeen bytes of literal
      {"0123456789abcdef%ld0123456789abcdef", "l", true},
  };
  for (const Case& c : cases) EXPECT_EQ(fastFormOf(c.format, c.signature).usable, c.fits) << c.format;
  constexpr FastForm form = fastFormOf(" :%8ld %10ld %7.2f\n", "llf");
  static_assert(form.usable && form.conversions == 3 && form.widths[1] == 10);
  EXPECT_EQ(form.literals[0].view(), " :");
  EXPECT_EQ(form.literals[2].view(), " ");
  EXPECT_EQ(form.literals[3].view(), "\n");
}
