// The printf-style formatter: 16-bit %d, 32-bit %ld, fixed-point figures rounded at sixteen
// significant digits and then half up, widths that pad and never cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "report/format.h"
#include "report/output_stream.h"

namespace {

// Builds the format text at run time, so a precision of 2 goes through formatTo as "%.2f" and each
// case exercises the parsing of the precision as well as the rounding.
std::string fixed(double value, int precision) {
  std::string format = "%." + std::to_string(precision) + "f";
  std::string out;
  formatTo(out, format, {value});
  return out;
}

// Two roundings decide each text. 2.675 is stored as 2.67499999999999982..., which becomes
// 2.675000000000000 at sixteen digits and then 2.68. 9.995 keeps 9.994999999999999 at sixteen
// digits, so its third decimal is 4 and it stays 9.99. Negative ties round away from zero,
// mirroring the positive ones.
TEST(FormatTest, FixedPointRoundsAtSixteenDigitsThenHalfUp) {
  struct Case {
    double value;
    int precision;
    // A std::string because the text of the largest double is assembled here: 16 digits and 293
    // zeros make its 309.
    std::string text;
  } cases[] = {
      {4.625, 2, "4.63"},                 // an exact tie goes up, where printf goes to even
      {0.145, 2, "0.15"},                 // the double lies just below 0.145
      {2.675, 2, "2.68"},                 // likewise below; printf gives 2.67
      {0.03125, 4, "0.0313"},
      {99.995, 2, "100.00"},              // 99.99499999999999744... carries into a new digit
      {0.995, 2, "1.00"},
      {9.995, 2, "9.99"},                 // 9.99499999999999921...: the sixteenth digit stays 9
      {99.999, 1, "100.0"},
      {21249.0 / 120, 2, "177.08"},       // 177.07499999999998863...
      {3677.0 / 8, 2, "459.63"},
      {1445.0 / 3, 2, "481.67"},
      {193.0 / 541, 4, "0.3567"},
      {4.0 / 9, 2, "0.44"},
      {0.0, 2, "0.00"},
      {0.0, 4, "0.0000"},
      {1.0, 0, "1"},
      {2.5, 0, "3"},
      {1e20, 2, "100000000000000000000.00"},
      {123456789012345678.0, 2, "123456789012345700.00"},  // digits past the sixteenth are 0
      {0.1 + 0.2, 17, "0.30000000000000000"},
      {1e-10, 2, "0.00"},
      {1e-10, 10, "0.0000000001"},
      {0.005, 2, "0.01"},
      {0.0049, 2, "0.00"},
      {-4.625, 2, "-4.63"},
      {-0.145, 2, "-0.15"},
      {-99.995, 2, "-100.00"},
      {1.7976931348623157e308, 0, "1797693134862316" + std::string(293, '0')},  // the largest double
  };
  for (const Case& c : cases) EXPECT_EQ(fixed(c.value, c.precision), c.text) << c.value << " to " << c.precision;
}

// The braces fix the argument's type, which has to match the conversion: int16_t for %d, int32_t
// for %ld. Zero padding goes after the sign, and the sign counts towards the width, so -5 in %03d
// gives -05.
TEST(FormatTest, ConversionsAndWidths) {
  struct Case {
    const char* format;
    FormatArg arg;
    const char* text;
  } cases[] = {
      {"%7.2f", 184.84, " 184.84"},
      {"%7.2f", 12345.678, "12345.68"},  // wider than its field: nothing is cut
      {"%7.2f", 40000.0, "40000.00"},
      {"%5.2f%%", 100.0, "100.00%"},
      {"%5.2f%%", 6.0 * 100 / 89, " 6.74%"},
      {"%6.4f", 0.0, "0.0000"},
      {"%4.2f", 408.0 / 89, "4.58"},
      {"%08.2f", -4.625, "-0004.63"},
      {"%-8.2f|", 4.625, "4.63    |"},
      {"%02d", int16_t{7}, "07"},
      {"%02d", int16_t{100}, "100"},
      {"%03d", int16_t{-5}, "-05"},
      {"%4d", int16_t{1234}, "1234"},
      {"%4d", int16_t{12345}, "12345"},
      {"%5d", int16_t{-32768}, "-32768"},
      {"%d", int16_t{32767}, "32767"},
      {"%5ld", int32_t{456}, "  456"},
      {"%5ld", int32_t{123456}, "123456"},
      {"%10ld", int32_t{INT32_MIN}, "-2147483648"},
      {"%8ld", int32_t{INT32_MAX}, "2147483647"},
      {"%ld", int32_t{0}, "0"},
      {"%s", "", ""},
      {"[%s]", "\x1b[0m", "[\x1b[0m]"},
  };
  for (const Case& c : cases) {
    std::string out;
    formatTo(out, c.format, {c.arg});
    EXPECT_EQ(out, c.text) << c.format;
  }
  std::string out;
  // Each %% takes no argument, so two arguments suffice; in %%%d the first pair is a literal
  // percent and the third sign starts the conversion.
  formatTo(out, "%% %s%%%d%%", {"a", int16_t{1}});
  EXPECT_EQ(out, "% a%1%");
}

TEST(FormatTest, PrintIsOneWriteOnTheStream) {
  std::string captured;
  OutputStream stream(&captured);
  print(stream, " :%8ld %10ld %7.2f\r\n", {int32_t{10}, int32_t{3798}, 379.8});
  print(stream, "plain");
  // Flushed before the comparison, so that text still held by the stream reaches the string.
  stream.flush();
  EXPECT_EQ(captured, " :      10       3798  379.80\r\nplain");
}

// EXPECT_DEATH runs each statement in a child process and matches its standard error, so an abort
// leaves this process and `out` untouched. The last two cases cover too few and too many
// arguments.
TEST(FormatDeathTest, ArgumentOfTheWrongWidthAborts) {
  std::string out;
  EXPECT_DEATH(formatTo(out, "%d", {int32_t{1}}), "wrong width");
  EXPECT_DEATH(formatTo(out, "%ld", {int16_t{1}}), "wrong width");
  EXPECT_DEATH(formatTo(out, "%5.2f", {int32_t{1}}), "real");
  EXPECT_DEATH(formatTo(out, "%s %s", {"one"}), "missing argument");
  EXPECT_DEATH(formatTo(out, "%s", {"one", "two"}), "unused argument");
}

}  // namespace
