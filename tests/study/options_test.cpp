/*
 * Runs argument lists through the command-line parser and checks the options that come out. One
 * test passes nothing, to pin the defaults; the other mixes "--name value" with "--name=value" and
 * repeats an option, so spelling and precedence are checked in one parse.
 */
#include "study/options.h"

#include <gtest/gtest.h>

namespace {

using study::ParsedCommandLine;

ParsedCommandLine parse(std::vector<const char*> args) {
  // The parser gets a full argv, whose entry 0 is the program's name; a test's own arguments start
  // at 1.
  args.insert(args.begin(), "dravo-study");
  return study::parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(Options, Defaults) {
  ParsedCommandLine parsed = parse({});
  ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Study);
  const study::StudyOptions& o = parsed.options;
  EXPECT_EQ(o.odds, std::vector<int>{391});
  EXPECT_EQ(o.factors, std::vector<int>{7});
  ASSERT_EQ(o.seeds.size(), 65536u);
  EXPECT_EQ(o.seeds.front(), 0);
  EXPECT_EQ(o.seeds.back(), 65535);
  EXPECT_EQ(o.spins, 100000u);
  EXPECT_EQ(o.jackpots, 0u);
  EXPECT_EQ(o.threads, 0u);
  EXPECT_EQ(o.format, study::Format::Text);
  EXPECT_EQ(o.progress, study::ProgressMode::Auto);
  EXPECT_EQ(o.output + o.runs + o.report, "");
}

TEST(Options, EveryOptionInBothSpellings) {
  ParsedCommandLine parsed = parse({"--odds", "391,352", "--factor=0-2", "--seeds", "7,1-3", "--spins=4294967296",
                                    "--threads", "3", "--format=json", "--output", "o", "--runs=r", "--report", "h",
                                    "--progress", "never", "--odds", "4"});
  ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Study) << parsed.text;
  const study::StudyOptions& o = parsed.options;
  EXPECT_EQ(o.odds, std::vector<int>{4});  // the last one counts
  EXPECT_EQ(o.factors, (std::vector<int>{0, 1, 2}));
  // Single values and ranges mix in one list, which comes out sorted: 7,1-3 gives 1, 2, 3, 7.
  EXPECT_EQ(o.seeds, (std::vector<int>{1, 2, 3, 7}));
  // 2^32 is the first count that a 32-bit integer would wrap to 0.
  EXPECT_EQ(o.spins, uint64_t{1} << 32);
  EXPECT_EQ(o.threads, 3u);
  EXPECT_EQ(o.format, study::Format::Json);
  EXPECT_EQ(o.progress, study::ProgressMode::Never);
  // Joined as output, runs, report, so two swapped paths would show.
  EXPECT_EQ(o.output + o.runs + o.report, "orh");
  EXPECT_EQ(parse({"--jackpots", "2147483647"}).options.jackpots, 2147483647u);
  EXPECT_EQ(parse({"--format", "csv", "--progress", "always"}).options.format, study::Format::Csv);
}

}  // namespace
