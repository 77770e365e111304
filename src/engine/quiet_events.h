// The quiet play's events, counted and recorded only in a build for measuring it
// (-DDRAVO_QUIET_EVENTS=ON, bench/): how many blocks each pass took and left, how many blocks
// were walked, where jackpots were scored, and the outcome of each branch on the draws, in the
// order taken. Everywhere else the macros below are empty, so the normal build's code is the
// same with or without them. bench/fit_costs.py and bench/replay_branches.py read what this
// build writes; the README's Performance section says how.
//
// Plain functions and types only, as in draw_scan.h: the kernel files call them from code built
// with their own instruction set flags.
#pragma once

#include <cstdint>

// What is counted.
enum class QuietEvent : uint8_t {
  BaseBlock,      // a block the base pass took whole (losing, or with the one jackpot it scores)
  BaseJackpot,    // a jackpot the base pass scored
  BaseExit,       // a block where the base pass stopped, for the walk
  WideBlock,      // a losing block the 32-bit pass took (raised threshold, or an even denominator)
  WideExit,       // a block where it stopped
  WalkedBlock,    // a block walked from jackpot to jackpot
  WalkJackpot,    // a jackpot scored in the walk
  FarLottery,     // a lottery not on the draw right after its win
  DrawnLottery,   // one drawn draw by draw, past the blocks in view
  AheadBlock,     // a block classified ahead, while another was walked
  RaisedBlock,    // a block the raised-mode pass took whole
  RaisedJackpot,  // a jackpot the raised-mode pass scored
  RaisedExit,     // a block where the raised-mode pass stopped, for the walk
  RaisedWalked,   // a block the raised-mode pass walked itself
  ChainStart,     // a jackpot that begins the raised mode, scored where the base pass stopped
  kCount
};

// The branches whose outcome depends on the draws.
enum class QuietBranch : uint8_t {
  BaseStop,       // the base pass stops at this block
  WideStop,       // the 32-bit pass stops at this block
  WalkMore,       // the walk finds another win in this block
  LotteryNext,    // the lottery is the draw right after its win
  LotteryInView,  // else it lies in the blocks in view
  LotteryPast,    // the lottery used up the block
  PassFirst,      // the next block is passed (rather than walked at once)
  RaisedStop,     // the raised-mode pass stops at this block, for the walk
  RaisedWalk,     // the raised-mode pass walks this block (rather than scoring it at once)
  RaisedEnd,      // the raised-mode pass stops after this block: the base mode is in force
  RaisedMore,     // the raised-mode pass finds another win in a block it walks
  kCount
};

#if DRAVO_QUIET_EVENTS
void countQuietEvent(QuietEvent event, uint64_t count);
void recordQuietBranch(QuietBranch branch, bool taken);
#define DRAVO_QUIET_COUNT(event, count) countQuietEvent(QuietEvent::event, static_cast<uint64_t>(count))
#define DRAVO_QUIET_BRANCH(branch, taken) recordQuietBranch(QuietBranch::branch, static_cast<bool>(taken))
#else
#define DRAVO_QUIET_COUNT(event, count) static_cast<void>(0)
#define DRAVO_QUIET_BRANCH(branch, taken) static_cast<void>(0)
#endif

// The hot loops' bounds for llvm-mca (bench/mca.sh), only where that script compiles the file
// to assembly with -DDRAVO_MCA_REGIONS=1.
#if DRAVO_MCA_REGIONS
#define DRAVO_MCA_BEGIN(name) asm volatile("# LLVM-MCA-BEGIN " name ::)
#define DRAVO_MCA_END(name) asm volatile("# LLVM-MCA-END " name ::)
#else
#define DRAVO_MCA_BEGIN(name) static_cast<void>(0)
#define DRAVO_MCA_END(name) static_cast<void>(0)
#endif
