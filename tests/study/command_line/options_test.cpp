/*
 * Feeds argument lists to the command line parser and checks the action it chooses, the request it
 * fills and the text it returns. Each list goes through one helper that puts the program name in
 * front, as a real argument vector has it. Accepted lists end in the Study action with a filled
 * request, help and version in Print, and mistakes in Error, the last two with their words in
 * text. The last test follows the request one step further, to the ordered settings that are
 * played.
 */
#include "study/command_line/options.h"

#include <gtest/gtest.h>

namespace {

using study::ParsedCommandLine;

// The vector is taken by value, so adding the program name leaves the caller's table unchanged. No
// null pointer follows the last argument, so the count alone marks the end.
ParsedCommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dravo-study");
  return study::parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(Options, Defaults) {
  ParsedCommandLine parsed = parse({});
  ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Study);
  const study::Request& o = parsed.request;
  EXPECT_EQ(o.odds, std::vector<int>{391});
  EXPECT_EQ(o.factors, std::vector<int>{7});
  // ASSERT, not EXPECT: front() and back() below are undefined on an empty vector, so the test
  // must stop here if the size is wrong.
  ASSERT_EQ(o.seeds.size(), 65536u);
  EXPECT_EQ(o.seeds.front(), 0);
  EXPECT_EQ(o.seeds.back(), 65535);
  EXPECT_EQ(o.limit.spins, 100000u);
  EXPECT_EQ(o.limit.jackpots, 0u);
  EXPECT_EQ(o.threads, 0u);
  EXPECT_EQ(o.format, study::Format::Text);
  EXPECT_EQ(o.progress, study::ProgressMode::Auto);
  // The joined string is empty only if all three file names are.
  EXPECT_EQ(o.output + o.runs + o.report, "");
  EXPECT_FALSE(o.limit.period);
  EXPECT_EQ(o.generator, study::Generator::Machine);
}

TEST(Options, EveryOptionInBothSpellings) {
  ParsedCommandLine parsed = parse({"--odds", "391,352", "--factor=0-2", "--seeds", "7,1-3", "--spins=4294967296",
                                    "--threads", "3", "--format=json", "--output", "o", "--runs=r", "--report", "h",
                                    "--progress", "never", "--odds", "4"});
  ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Study) << parsed.text;
  const study::Request& o = parsed.request;
  EXPECT_EQ(o.odds, std::vector<int>{4});  // the last one counts
  EXPECT_EQ(o.factors, (std::vector<int>{0, 1, 2}));
  // The argument was '7,1-3', so the seeds come out sorted and not in the order typed.
  EXPECT_EQ(o.seeds, (std::vector<int>{1, 2, 3, 7}));
  // 2^32 does not fit in 32 bits; a narrower field would hold 0 here.
  EXPECT_EQ(o.limit.spins, uint64_t{1} << 32);
  EXPECT_EQ(o.threads, 3u);
  EXPECT_EQ(o.format, study::Format::Json);
  EXPECT_EQ(o.progress, study::ProgressMode::Never);
  // One letter per file name in a fixed order, so two names stored in each other's fields would
  // show up as a different string.
  EXPECT_EQ(o.output + o.runs + o.report, "orh");
  // Parsed on its own because --jackpots may not stand beside the --spins used above; --period
  // below is kept apart for the same reason. The value is 2^31 - 1.
  EXPECT_EQ(parse({"--jackpots", "2147483647"}).request.limit.jackpots, 2147483647u);
  EXPECT_EQ(parse({"--format", "csv", "--progress", "always"}).request.format, study::Format::Csv);
  EXPECT_TRUE(parse({"--period", "--seeds", "5"}).request.limit.period);
  EXPECT_EQ(parse({"--generator", "ideal"}).request.generator, study::Generator::Ideal);
  // The last one counts here as well, even when the two are spelled differently, one with '=' and
  // one with a separate argument.
  EXPECT_EQ(parse({"--generator=ideal", "--generator", "machine"}).request.generator, study::Generator::Machine);
  EXPECT_EQ(parse({"--period", "--generator=ideal"}).request.generator, study::Generator::Ideal);
}

TEST(Options, AbbreviationsOperandsAndTheEndOfOptions) {
  // A prefix must be long enough to single out one option: --od and --ou need their second letter
  // because --odds and --output share the first, while --j and --g below manage with one.
  ParsedCommandLine parsed =
      parse({"--od", "352", "--fa=3", "--se", "9", "--sp=50", "--th", "2", "--fo", "csv", "--ou", "o", "--ru", "r",
             "--re", "h", "--pr", "never"});
  ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Study) << parsed.text;
  const study::Request& o = parsed.request;
  EXPECT_EQ(o.odds, std::vector<int>{352});
  EXPECT_EQ(o.factors, std::vector<int>{3});
  EXPECT_EQ(o.seeds, std::vector<int>{9});
  EXPECT_EQ(o.limit.spins, 50u);
  EXPECT_EQ(o.threads, 2u);
  EXPECT_EQ(o.format, study::Format::Csv);
  EXPECT_EQ(o.output + o.runs + o.report, "orh");
  EXPECT_EQ(o.progress, study::ProgressMode::Never);
  EXPECT_EQ(parse({"--j", "4"}).request.limit.jackpots, 4u);
  EXPECT_TRUE(parse({"--pe"}).request.limit.period);
  EXPECT_EQ(parse({"--g", "ideal"}).request.generator, study::Generator::Ideal);
  EXPECT_EQ(parse({"--gen=ideal"}).request.generator, study::Generator::Ideal);
  // A value is the next argument whatever it looks like; "--" ends the options.
  EXPECT_EQ(parse({"--output", "--odds"}).request.output, "--odds");
  // Only the first '=' separates name from value, so the value keeps the second one.
  EXPECT_EQ(parse({"--output=a=b"}).request.output, "a=b");
  // After '--' the word --odds is no longer an option but an operand, and operands are refused.
  EXPECT_EQ(parse({"--", "--odds"}).text, "extra operand '--odds'");
}

// The settings given a full section, among those played, and the JSON's cells; neither option
// makes an abbreviation ambiguous that was not before.
TEST(Options, DetailNamesSettingsOfTheMapAndCellsKeepsTheJsonsCells) {
  ParsedCommandLine grid = parse({"--odds", "4-999", "--factor", "1-32", "--detail", "391:7,4:32", "--cells"});
  ASSERT_EQ(grid.action, ParsedCommandLine::Action::Study) << grid.text;
  // The details keep the order they were typed in, 391 before 4, unlike the values of a list,
  // which are sorted.
  EXPECT_EQ(grid.request.detail, (std::vector<study::Setting>{{391, 7}, {4, 32}}));
  EXPECT_TRUE(grid.request.cells);
  // With --pairs the settings played are just the two named, so 391:10 is valid as a detail
  // although the default factor is 7.
  ParsedCommandLine shortest = parse({"--pairs", "352:7,391:10", "--d=391:10", "--c"});
  ASSERT_EQ(shortest.action, ParsedCommandLine::Action::Study) << shortest.text;
  EXPECT_EQ(shortest.request.detail, (std::vector<study::Setting>{{391, 10}}));
  EXPECT_TRUE(shortest.request.cells);
  EXPECT_FALSE(parse({}).request.cells);
  EXPECT_TRUE(parse({}).request.detail.empty());
}

TEST(Options, ABalanceIsAskedWithBallsAndRotation) {
  EXPECT_FALSE(parse({"--spins", "10"}).request.balance);
  ParsedCommandLine plain = parse({"--balls", "1500", "--rotation", "18.5"});
  // The balance is tested before it is read through ->, and ASSERT ends the test if there is none.
  ASSERT_TRUE(plain.request.balance) << plain.text;
  EXPECT_EQ(plain.request.balance->balls, 1500u);
  // A single number after --balls fills both fields; '1500:2400' below sets them separately, to
  // 1500 and 2400.
  EXPECT_EQ(plain.request.balance->variationBalls, 1500u);
  EXPECT_EQ(plain.request.balance->rotation, 18.5);
  EXPECT_EQ(plain.request.balance->yenPerBall, 4.0);
  ParsedCommandLine both = parse({"--ba=1500:2400", "--ro", "100000", "--y", "0.01", "--sp", "5"});
  ASSERT_TRUE(both.request.balance) << both.text;
  // The rotation and yen values given here are the upper end of one range and the lower end of the
  // other, 100000 and 0.01, and both are accepted.
  EXPECT_EQ(both.request.balance->variationBalls, 2400u);
  EXPECT_EQ(both.request.balance->rotation, 100000.0);
  // An exact comparison of doubles: the parser must arrive at the same double as the literal 0.01,
  // which has no exact binary form.
  EXPECT_EQ(both.request.balance->yenPerBall, 0.01);
  EXPECT_EQ(both.request.limit.spins, 5u);
}

// Arguments are taken from left to right and help ends the reading: '--help --bogus' prints, while
// '--bogus --help' reports the unknown option first. In '-hx' the h acts before the x is looked
// at. The operand in 'x --he' does not get in the way, so a stray operand is reported only if no
// help follows it.
TEST(Options, HelpAndVersionActWhereTheyStand) {
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"--help"}, {"-h"}, {"--h"}, {"-hx"}, {"--odds", "2", "--help"}, {"--help", "--bogus"}, {"x", "--he"}}) {
    ParsedCommandLine parsed = parse(args);
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Print) << args.front();
    // 19 is the length of the expected beginning, the final space included; the rest of the help
    // can change without touching this test. The 20 for the version below works the same way.
    EXPECT_EQ(parsed.text.substr(0, 19), "Usage: dravo-study ");
  }
  EXPECT_EQ(parse({"--bogus", "--help"}).text, "unrecognized option '--bogus'");
  ParsedCommandLine version = parse({"--vers", "--odds", "2"});
  EXPECT_EQ(version.action, ParsedCommandLine::Action::Print);
  EXPECT_EQ(version.text.substr(0, 20), "dravo-study (dravo) ");
}

// The messages are GNU getopt_long's, word for word.
TEST(Options, MistakesInGnuWords) {
  // Some rows depend on details. An ambiguous option is quoted with its value, as in '--r=f', but
  // one lacking its argument is named in full, so '--th' becomes '--threads'. Format words are
  // matched by case, hence 'Ideal' fails. '1500:2000:1' is split at the first colon, leaving
  // '2000:1' as the second number. '-4' after --yen is taken as its value and then fails the
  // range. '--detail 391:8' is refused because, without --odds or --factor, only 391:7 is played.
  const std::pair<std::vector<const char*>, std::string> cases[] = {
      {{"--sx"}, "unrecognized option '--sx'"},
      {{"--sx=3"}, "unrecognized option '--sx=3'"},
      {{"--odds-x", "3"}, "unrecognized option '--odds-x'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"--s", "100"}, "option '--s' is ambiguous; possibilities: '--seeds' '--spins'"},
      {{"--r=f"}, "option '--r=f' is ambiguous; possibilities: '--runs' '--report' '--rotation'"},
      {{"--p"}, "option '--p' is ambiguous; possibilities: '--pairs' '--period' '--progress'"},
      {{"--odds"}, "option '--odds' requires an argument"},
      {{"--spins", "5", "--th"}, "option '--threads' requires an argument"},
      {{"--period=1"}, "option '--period' doesn't allow an argument"},
      {{"--generator"}, "option '--generator' requires an argument"},
      {{"--generator", "Ideal"}, "--generator: 'Ideal' is not one of machine, ideal"},
      {{"--gen="}, "--generator: '' is not one of machine, ideal"},
      {{"--help=1"}, "option '--help' doesn't allow an argument"},
      {{"extra", "--seeds", "1"}, "extra operand 'extra'"},
      {{"--spins", "10", "--jackpots", "10"}, "options '--spins' and '--jackpots' are mutually exclusive"},
      {{"--period", "--sp", "10"}, "options '--period' and '--spins' are mutually exclusive"},
      {{"--jackpots", "10", "--period"}, "options '--period' and '--jackpots' are mutually exclusive"},
      {{"--output="}, "--output: the file name is empty"},
      {{"--pairs", "352:7", "--odds", "391"}, "options '--pairs' and '--odds' are mutually exclusive"},
      {{"--pairs", "352"}, "--pairs: '352' is not ODDS:FACTOR"},
      {{"--pairs", "352:7,352:7"}, "--pairs: 352:7 is named twice"},
      {{"--pairs", "352:7,3:1"}, "--pairs: '3' is not a whole number from 4 to 999"},
      {{"--pairs", "352:0,391:7", "--jackpots", "5"},
       "--factor 0 with --jackpots: the raised mode never wins, so a run could never reach its jackpots"},
      {{"--balls", "1500"}, "a night's balance needs both '--balls' and '--rotation'"},
      {{"--ro", "18", "--yen", "4"}, "a night's balance needs both '--balls' and '--rotation'"},
      {{"--balls", "1500", "--ro", "18", "--pe"}, "options '--period' and '--balls' are mutually exclusive"},
      {{"--yen-per-ball", "1", "--period"}, "options '--period' and '--yen-per-ball' are mutually exclusive"},
      {{"--balls", "0", "--ro", "18"}, "--balls: '0' is not a whole number from 1 to 100000"},
      {{"--balls", "1500:", "--ro", "18"}, "--balls: '' is not a whole number from 1 to 100000"},
      {{"--balls", "1500:2000:1", "--ro", "18"}, "--balls: '2000:1' is not a whole number from 1 to 100000"},
      {{"--balls", "1500", "--ro", "1e2"}, "--rotation: '1e2' is not a decimal from 0.01 to 100000"},
      {{"--balls", "1500", "--ro", "0.001"}, "--rotation: '0.001' is not a decimal from 0.01 to 100000"},
      {{"--balls", "1500", "--ro", "."}, "--rotation: '.' is not a decimal from 0.01 to 100000"},
      {{"--balls", "1500", "--ro", "18", "--yen", "-4"}, "--yen-per-ball: '-4' is not a decimal from 0.01 to 10000"},
      {{"--detail", "391:8"}, "--detail: 391:8 is not one of the settings played"},
      {{"--pairs", "352:7,391:10", "--de", "352:10"}, "--detail: 352:10 is not one of the settings played"},
      {{"--detail", "391"}, "--detail: '391' is not ODDS:FACTOR"},
      {{"--detail", "391:7,391:7"}, "--detail: 391:7 is named twice"},
      {{"--cells=1"}, "option '--cells' doesn't allow an argument"},
  };
  for (const auto& [args, message] : cases) {
    ParsedCommandLine parsed = parse(args);
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Error) << message;
    // The whole text is compared, so a changed bound, option order or quote in a message also
    // needs its row changed.
    EXPECT_EQ(parsed.text, message);
  }
}

}  // namespace

// This test stands after the unnamed namespace, yet parse and ParsedCommandLine are still found,
// because names in an unnamed namespace are visible in the scope around it.
TEST(Options, PairsAreTheSettingsInTheirOrderAndTheGridOtherwise) {
  ParsedCommandLine pairs = parse({"--pairs", "391:10,352:7"});
  ASSERT_EQ(pairs.action, ParsedCommandLine::Action::Study) << pairs.text;
  EXPECT_EQ(study::settingsOf(pairs.request), (std::vector<study::Setting>{{391, 10}, {352, 7}}));
  ParsedCommandLine grid = parse({"--odds", "352,391", "--factor", "7,10"});
  // In the grid the odds form the outer loop and the factors the inner one: 352 with 7 and 10,
  // then 391 with 7 and 10. Pairs keep their typed order instead, so 391:10 comes before 352:7
  // above.
  EXPECT_EQ(study::settingsOf(grid.request), (std::vector<study::Setting>{{352, 7}, {352, 10}, {391, 7}, {391, 10}}));
}
