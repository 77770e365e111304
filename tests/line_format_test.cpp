// The log's hand-made lines against the general formatter: averages on a large sample with many
// exact ties, and every log format with arguments across their ranges.
#include <gtest/gtest.h>

#include <string>

#include "format.h"
#include "line_format.h"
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
    if (i % 5 == 0) spins = jackpots / 200 * 200 * (1 + static_cast<int32_t>(x % 9)) + jackpots / 2;  // near ties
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
