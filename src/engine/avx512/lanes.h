// Reads of 16-lane vectors, for the AVX-512 kernel files only. Each file that includes this gets
// its own copy (static): the kernel files are built with their own instruction set flags, and no
// code may be shared between them.
#pragma once

#include <immintrin.h>

#include <cstdint>

// The sum of the lanes, below 2^32. The zero-masking extraction: g++ 12 warns about the undefined
// source of the plain one.
static inline uint64_t sumLanes(__m512i counts) {
  __m256i half = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xf, counts, 0),
                                  _mm512_maskz_extracti64x4_epi64(0xf, counts, 1));
  __m128i quarter = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0x4e));
  quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0xb1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(quarter));
}

// The first lane, through memory: g++ 12 warns about the extraction intrinsics' undefined sources.
static inline uint32_t firstLane(__m512i v) {
  alignas(64) uint32_t lanes[16];
  _mm512_store_si512(lanes, v);
  return lanes[0];
}
