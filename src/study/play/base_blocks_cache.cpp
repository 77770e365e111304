#include "study/play/base_blocks_cache.h"

#include <algorithm>
#include <new>
#include <thread>

namespace study {

std::shared_ptr<BaseBlocksCache::Making> BaseBlocksCache::makingOf(int16_t denominator) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::shared_ptr<Making>& making : kept_)
    if (making->blocks->denominator() == denominator) return making;
  // Blocks that no play holds any more are let go before new ones are made.
  std::erase_if(kept_, [](const std::shared_ptr<Making>& making) {
    return making.use_count() == 1 && making->blocks.use_count() == 1 &&
           making->partsMade.load() == BaseBlocks::kParts;
  });
  if (faultAt(faults_, FaultPoint::BlocksMemory)) throw std::bad_alloc();
  kept_.push_back(std::make_shared<Making>(denominator));
  return kept_.back();
}

std::shared_ptr<const BaseBlocks> BaseBlocksCache::blocksOf(int16_t denominator) {
  std::shared_ptr<Making> making;
  try {
    making = makingOf(denominator);
  } catch (const std::bad_alloc&) {
    return nullptr;  // the play draws every block, as it would without them
  }
  for (uint32_t part; (part = making->nextPart.fetch_add(1)) < BaseBlocks::kParts;) {
    making->blocks->fill(engine_, part);
    making->partsMade.fetch_add(1, std::memory_order_release);
  }
  // The last parts are being made by other threads, for a few milliseconds at most.
  while (making->partsMade.load(std::memory_order_acquire) < BaseBlocks::kParts) std::this_thread::yield();
  return making->blocks;
}

}  // namespace study
