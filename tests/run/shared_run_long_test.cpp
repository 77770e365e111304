// Shared runs of billions of spins against one thread: the spin count wrapping to 0, jackpot
// counts past 2^31, and the memory a long run takes on every thread.
#include "shared_run_comparison.h"

namespace {

using namespace shared_run_comparison;

TEST(SharedRunLongTest, TwoToThe32SpinsAndJackpotCountsPast2To31) {
  Way shared{.threads = processorsOfThisProcess() > 1 ? processorsOfThisProcess() : 2};
  expectSame({"-p", "-s1", "-n0", "-b"}, shared);
  expectSame({"-p", "-s6", "-x4", "-u7", "-w-2147482000", "-B"}, shared);
  expectSame({"-p", "-s2", "-x20", "-u20", "-n-1", "-t"}, shared);
}

// The chunks of log in flight, the checkpoints and each thread's counters, whatever the run's
// length: under 16 MiB with 16 threads. Not with AddressSanitizer, whose shadow and quarantine
// are memory of its own.
TEST(SharedRunLongTest, MemoryStaysBoundedOnEveryLayout) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's memory is counted too";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's memory is counted too";
#endif
#endif
  for (std::vector<std::string> args : {std::vector<std::string>{"-p", "-s1", "-n0", "-m", "-i", "-t"},
                                        {"-p", "-s1", "-x4", "-u7", "-w400000000", "-b"},
                                        {"-p", "-s1", "-x4", "-n400000000", "-l"}}) {
    long kilobytes = 0;
    Outputs outputs = run(args, Way{.threads = 16, .discardOutput = true}, &kilobytes);
    EXPECT_EQ(outputs.status, 0) << shown(args);
    EXPECT_LT(kilobytes, 16 * 1024) << shown(args);
  }
}

}  // namespace
