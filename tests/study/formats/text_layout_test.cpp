#include "study/formats/text_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(TextLayout, SentencesAreFilledWithinTheWidth) {
  const std::vector<std::string> sentences{"A jackpot comes every 205.14 spins on average.",
                                           "A dry spell in the base mode lasts 500 spins or more 27.9% of the time."};
  std::string text = study::filled(sentences, 30, "  ");
  EXPECT_EQ(text,
            "  A jackpot comes every 205.14\n"
            "  spins on average. A dry\n"
            "  spell in the base mode lasts\n"
            "  500 spins or more 27.9% of\n"
            "  the time.\n");
}

TEST(TextLayout, LongLinesBreakAfterASeparatorIndentedTwoMore) {
  const std::pair<std::string, std::string> cases[] = {
      // After the last separator that fits, not at the last blank.
      {"  spins 100000000, jackpots 487482, variation jackpots 162624\n",
       "  spins 100000000, jackpots 487482,\n    variation jackpots 162624\n"},
      {"p-value 2.5e-61: adjusted for 2796 lengths; the fit p 3.3e-11\n",
       "p-value 2.5e-61:\n  adjusted for 2796 lengths;\n  the fit p 3.3e-11\n"},
      // With no separator, at the last blank that fits.
      {"  one two three four five six seven eight nine", "  one two three four five six seven\n    eight nine"},
      // Lines that fit stay as they are; a word longer than the width stands alone on its line.
      {"short\n  also short\n", "short\n  also short\n"},
      {"  a abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz b", "  a\n    abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\n    b"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(study::withinColumns(text, 36), expected) << text;
}

}  // namespace
