/*
 * Checks how the text of a list or a number becomes values, or a message that quotes the faulty
 * part. Both parsers return a variant that holds either the result or a std::string with the
 * message. The tables pair an input with its expected outcome, and the loops ask which alternative
 * is held before they read it, because std::get throws on the other one.
 */
#include "study/command_line/list_parser.h"

#include <gtest/gtest.h>

namespace {

using study::parseList;
using study::parseNumber;

TEST(ListParser, ValuesAndRangesMakeASortedSet) {
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"391", {391}},
      {"352,371,391", {352, 371, 391}},
      {"1-10,20", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20}},
      {"20,3-5,4,20", {3, 4, 5, 20}},
      {"7-7", {7}},
      {"0-2,65533-65535", {0, 1, 2, 65533, 65534, 65535}},
  };
  for (const auto& [text, values] : cases) {
    auto parsed = parseList(text, 0, 65535);
    // The text after << is evaluated only when the assertion fails, which is when a message is
    // held; evaluated on success, that std::get would throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<int>>(parsed)) << text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<std::vector<int>>(parsed), values) << text;
  }
  EXPECT_EQ(std::get<std::vector<int>>(parseList("0-65535", 0, 65535)).size(), 65536u);
}

TEST(ListParser, MistakesAreNamed) {
  // A range is split at its first dash: '-5' has an empty lower end, and '5--6' leaves '-6' as the
  // upper one.
  const std::pair<const char*, const char*> cases[] = {
      {"", "the list is empty"},
      {",", "empty item in the list ','"},
      {"5,", "empty item in the list '5,'"},
      {"3", "'3' is not a whole number from 4 to 999"},
      {"4-1000", "'1000' is not a whole number from 4 to 999"},
      {"5-4", "the range '5-4' runs backwards"},
      {"-5", "'' is not a whole number from 4 to 999"},
      {"5--6", "'-6' is not a whole number from 4 to 999"},
      {"+5", "'+5' is not a whole number from 4 to 999"},
      {" 5", "' 5' is not a whole number from 4 to 999"},
      {"0x10", "'0x10' is not a whole number from 4 to 999"},
      {"99999999999999999999999", "'99999999999999999999999' is not a whole number from 4 to 999"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parseList(text, 4, 999);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_EQ(std::get<std::string>(parsed), message) << text;
  }
}

TEST(ListParser, NumbersUpToTheirBound) {
  EXPECT_EQ(std::get<uint64_t>(parseNumber("4294967296", 1, uint64_t{1} << 32)), uint64_t{1} << 32);
  EXPECT_EQ(std::get<std::string>(parseNumber("4294967297", 1, uint64_t{1} << 32)),
            "'4294967297' is not a whole number from 1 to 4294967296");
  // The largest 64-bit value is accepted, and one more is refused instead of wrapping to 0.
  EXPECT_EQ(std::get<uint64_t>(parseNumber("18446744073709551615", 0, UINT64_MAX)), UINT64_MAX);
  EXPECT_TRUE(std::holds_alternative<std::string>(parseNumber("18446744073709551616", 0, UINT64_MAX)));
  EXPECT_EQ(std::get<uint64_t>(parseNumber("007", 1, 10)), 7u);
}

}  // namespace
