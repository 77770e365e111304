/*
 * Merges histograms either directly, bin by bin, or as flat words that are combined elsewhere and
 * read back. The words carry no sizes or tags, so packing and unpacking must agree on the bounds
 * and on the order of the fields and histograms.
 */
#include "study/statistics/piece_histograms.h"

namespace study {

// Both histograms need the same bound: this one's bin count drives the loop and indexes the
// other's bins unchecked.
void LengthHistogram::add(const LengthHistogram& other) {
  for (size_t i = 0; i < ended_.size(); ++i) {
    ended_[i] += other.ended_[i];
    cut_[i] += other.cut_[i];
  }
  endedPast_ += other.endedPast_;
  cutPast_ += other.cutPast_;
  longest_ = std::max(longest_, other.longest_);
}

// Zeroes the bins in place, since the bound is read off their number.
void LengthHistogram::clear() {
  std::fill(ended_.begin(), ended_.end(), 0);
  std::fill(cut_.begin(), cut_.end(), 0);
  endedPast_ = cutPast_ = longest_ = 0;
}

// Appends 2 * (bound + 1) + 2 words: 516 for a bound of 256.
void LengthHistogram::packSums(std::vector<uint64_t>& words) const {
  words.insert(words.end(), ended_.begin(), ended_.end());
  words.insert(words.end(), cut_.begin(), cut_.end());
  words.push_back(endedPast_);
  words.push_back(cutPast_);
}

// Kept apart from the sums because longest pieces of 7 and 9 must combine to 9, not 16.
void LengthHistogram::packMaxima(std::vector<uint64_t>& words) const { words.push_back(longest_); }

// Overwrites the counts rather than adding to them, and leaves longest_ to unpackMaxima.
const uint64_t* LengthHistogram::unpackSums(const uint64_t* words) {
  std::copy(words, words + ended_.size(), ended_.begin());
  words += ended_.size();
  std::copy(words, words + cut_.size(), cut_.begin());
  words += cut_.size();
  endedPast_ = *words++;
  cutPast_ = *words++;
  return words;
}

const uint64_t* LengthHistogram::unpackMaxima(const uint64_t* words) {
  longest_ = *words++;
  return words;
}

void PieceHistograms::packSums(std::vector<uint64_t>& words) const {
  for (const LengthHistogram* h : {&dry[kBase], &dry[kRaised], &chains}) h->packSums(words);
}
void PieceHistograms::packMaxima(std::vector<uint64_t>& words) const {
  for (const LengthHistogram* h : {&dry[kBase], &dry[kRaised], &chains}) h->packMaxima(words);
}
void PieceHistograms::unpackSums(const uint64_t* words) {
  // Each call returns where the next histogram's words begin, so this order must match packSums.
  for (LengthHistogram* h : {&dry[kBase], &dry[kRaised], &chains}) words = h->unpackSums(words);
}
void PieceHistograms::unpackMaxima(const uint64_t* words) {
  for (LengthHistogram* h : {&dry[kBase], &dry[kRaised], &chains}) words = h->unpackMaxima(words);
}

void PieceHistograms::add(const PieceHistograms& other) {
  dry[kBase].add(other.dry[kBase]);
  dry[kRaised].add(other.dry[kRaised]);
  chains.add(other.chains);
}

void PieceHistograms::clear() {
  dry[kBase].clear();
  dry[kRaised].clear();
  chains.clear();
}

}  // namespace study
