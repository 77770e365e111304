// The program's texts as built: the exact bytes of the encoding the build chose, with CR LF line
// ends. In Shift_JIS a full-width character is two bytes, a half-width katakana one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_support.h"
#include "texts.h"

namespace {

bool shiftJis() { return texts::encodingName == "CP932"; }

TEST(TextsTest, BuildEncodingIsOneOfTwo) {
  EXPECT_TRUE(texts::encodingName == "CP932" || texts::encodingName == "UTF-8") << texts::encodingName;
}

TEST(TextsTest, ExactBytes) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view shiftJisBytes;
    std::string_view utf8Bytes;
  } cases[] = {
      {"tableHeadingLabels", texts::tableHeadingLabels,
       "  \x91\xe5\x93\x96\x82\xe8\x90\x94   \x8e\x8e\x8d\x73\x89\xf1\x90\x94 \x95\xbd\x8b\xcf\xca\xcf\xd8\r\n",
       "  大当り数   試行回数 平均ﾊﾏﾘ\r\n"},
      {"settingsLine", texts::settingsLine,
       "%s\x90\xdd\x92\xe8\x8a\x6d\x97\xa6\x81\x81%s1/%d%s  "
       "\x8a\x6d\x97\xa6\x95\xcf\x93\xae\x8e\x9e\x82\x74\x82\x6f\x94\x7b\x97\xa6\x81\x81%s%d%s\r\n\r\n",
       "%s設定確率＝%s1/%d%s  確率変動時ＵＰ倍率＝%s%d%s\r\n\r\n"},
      {"closingMessage", texts::closingMessage,
       "\r\n\a%s\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd.%s\r\n", "\r\n\a%s終了しました.%s\r\n"},
      // 表 has the trail byte 0x5C, the backslash, which must not be taken for an escape.
      {"usageTable", texts::usageTable,
       "    l : \x95\x5c\x8c\x60\x8e\xae\x82\xc5\x95\x5c\x8e\xa6\x81\x69\x82\xb1\x82\xcc\x8f\xea\x8d\x87"
       "-m, -i, -b\x82\xcc\x8e\x77\x92\xe8\x82\xcd\x96\xb3\x8c\xf8\x81\x6a\r\n",
       "    l : 表形式で表示（この場合-m, -i, -bの指定は無効）\r\n"},
      {"progressLine", texts::progressLine,
       "\x81\x40%s\x91\xe5\x93\x96\x82\xe8%8ld\x89\xf1        \x8e\x8e\x8d\x73%10ld\x89\xf1%s\r\n",
       "　%s大当り%8ld回        試行%10ld回%s\r\n"},
      {"chartFiveHundred", texts::chartFiveHundred, "\x81\x9a", "★"},
      {"chartFifty", texts::chartFifty, "\x81\x99", "☆"},
      {"tableHeadingRuleEnd", texts::tableHeadingRuleEnd, " :=======+==========+=======+\r\n",
       " :=======+==========+=======+\r\n"},
      {"chartRow", texts::chartRow, "[%02d]:%4d(%5.2f%%)|", "[%02d]:%4d(%5.2f%%)|"},
  };
  for (const Case& c : cases) {
    std::string_view expected = shiftJis() ? c.shiftJisBytes : c.utf8Bytes;
    EXPECT_EQ(std::string(c.text), std::string(expected)) << c.name;
  }
}

// A table row is ten cells of five and " :%8ld %10ld %7.2f" wide; the heading above it is as wide
// in Shift_JIS bytes, which are its display columns.
// Display columns of a UTF-8 line: half-width katakana and ASCII take one, other characters two.
size_t displayColumns(const std::string& utf8) {
  size_t columns = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = lead < 0x80 ? lead : lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    columns += code < 0x80 || (code >= 0xFF61 && code <= 0xFF9F) ? 1 : 2;
    i += length;
  }
  return columns;
}

TEST(TextsTest, TableHeadingIsAsWideAsARow) {
  // " :" then the three figures "%8ld %10ld %7.2f" that end every row.
  size_t rowEnd = 2 + 8 + 1 + 10 + 1 + 7;
  std::string labels = decoded(std::string(texts::tableHeadingLabels));
  std::string rule = decoded(std::string(texts::tableHeadingRuleEnd));
  EXPECT_EQ(displayColumns(labels.substr(0, labels.size() - 1)), rowEnd);
  EXPECT_EQ(displayColumns(rule.substr(0, rule.size() - 1)), rowEnd);
  // In Shift_JIS the byte count is the width, which is what the alignment rests on.
  if (shiftJis()) {
    EXPECT_EQ(texts::tableHeadingLabels.size() - 2, rowEnd);
  }
}

// The expected texts of the other tests are written as UTF-8 and converted like the program's.
TEST(TextsTest, EncodedMatchesTheBuild) {
  EXPECT_EQ(encoded("  大当り数   試行回数 平均ﾊﾏﾘ\n"), std::string(texts::tableHeadingLabels));
  EXPECT_EQ(encoded("\n\a%s終了しました.%s\n"), std::string(texts::closingMessage));
  EXPECT_EQ(decoded(std::string(texts::usageTable)), "    l : 表形式で表示（この場合-m, -i, -bの指定は無効）\n");
}

}  // namespace
