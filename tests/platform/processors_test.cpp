// A process's share of the processors it may run on, among the processes of one machine.
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A mask of these processors.
std::vector<unsigned char> maskOf(std::initializer_list<int> processors) {
  // 128 bytes hold one bit for each of processors 0 to 1023; a larger number would index past the
  // end.
  std::vector<unsigned char> mask(128, 0);
  // Processor 100 sets bit 4 of byte 12, since 100 = 12 * 8 + 4.
  for (int p : processors) mask[static_cast<size_t>(p / 8)] |= static_cast<unsigned char>(1u << (p % 8));
  return mask;
}

TEST(ProcessorsTest, ProcessesShareTheProcessorsTheirMasksHaveInCommon) {
  const std::vector<unsigned char> ten = maskOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  struct Case {
    std::string what;
    std::vector<std::vector<unsigned char>> masks;
    // shares[i] is what the process with masks[i] should get, so order matters: ten processors
    // among four leave 10 - 4 * 2 = 2 over, and the first two processes get 3.
    std::vector<unsigned> shares;
  };
  const Case cases[] = {
      {"one process: all its processors", {ten}, {10}},
      // taskset -c 0-9 and four ranks: 10 threads in all, not 4 x 15 / 4
      {"four alike: the first ones take the rest", {ten, ten, ten, ten}, {3, 3, 2, 2}},
      {"each bound to its own core", {maskOf({0}), maskOf({1}), maskOf({2})}, {1, 1, 1}},
      {"apart: each its own", {maskOf({0, 1, 2, 3}), maskOf({4, 5})}, {4, 2}},
      {"more processes than processors: one each", {maskOf({0}), maskOf({0}), maskOf({0})}, {1, 1, 1}},
      {"a mask that cannot be read counts as one", {{}, ten}, {1, 10}},
      {"processors past the first byte", {maskOf({8, 63, 100}), maskOf({100})}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned> shares;
    for (size_t i = 0; i < c.masks.size(); ++i) shares.push_back(shareOfProcessors(c.masks, i));
    EXPECT_EQ(shares, c.shares);
  }
}

TEST(ProcessorsTest, TheMaskIsTheAffinity) {
  unsigned count = 0;
  // Each pass of the inner loop clears the lowest set bit, so it runs once per processor in the
  // byte: 1011 becomes 1010, 1000, then 0, which counts three.
  for (unsigned char byte : processorMask())
    for (; byte != 0; byte &= static_cast<unsigned char>(byte - 1)) ++count;
  EXPECT_EQ(count, processorsOfThisProcess());
}

}  // namespace
