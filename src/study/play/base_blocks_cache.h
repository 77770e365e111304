// The base mode's blocks (engine/base_blocks.h) of the odds a map of whole periods is playing,
// shared by the threads that play its factors. They are made by the threads that ask for them,
// a part each at a time, so that none waits while another makes them alone; only the few odds
// in play are kept (some 64 MB each).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base_blocks.h"
#include "engine/engine.h"
#include "study/faults/faults.h"

namespace study {

class BaseBlocksCache {
 public:
  BaseBlocksCache(SpinEngine engine, FaultHook faults) : engine_(engine), faults_(faults) {}
  // The blocks of `denominator`, all made: this thread makes parts of them while any are left.
  // Null when there is no memory for them: they only make the play faster.
  std::shared_ptr<const BaseBlocks> blocksOf(int16_t denominator);

 private:
  struct Making {
    explicit Making(int16_t denominator) : blocks(std::make_shared<BaseBlocks>(denominator)) {}
    std::shared_ptr<BaseBlocks> blocks;
    std::atomic<uint32_t> nextPart{0}, partsMade{0};
  };
  std::shared_ptr<Making> makingOf(int16_t denominator);

  SpinEngine engine_;
  FaultHook faults_;  // tests' failures (faults.h)
  std::mutex mutex_;
  std::vector<std::shared_ptr<Making>> kept_;
};

}  // namespace study
