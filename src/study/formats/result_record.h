// A study's result as a checkpoint keeps it (outputs/checkpoint.h): every field of the result,
// and of its runs when they are kept, in bytes that read back to the same values, every double
// bit for bit (NaN, infinities and -0 included) and every optional field present or not as it
// was. A resumed map is written from these, so they must give the writers what the play gave.
//
// Integers are LEB128 varints (signed ones zigzagged), doubles their 8 bytes little-endian,
// strings and lists a varint length and then their elements, an optional a byte 0 or 1 and then
// its value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/statistics/run_figures.h"
#include "study/statistics/study_result.h"

namespace study {

struct RecordedStudy {
  StudyResult result;
  std::optional<std::vector<RunFigures>> runs;  // the runs' figures in seed order, when kept
};

std::string resultRecord(const StudyResult& result, const std::vector<RunFigures>* runs);
// None when `bytes` are not a whole record, hold more, or are not what resultRecord writes: a
// record read back writes the same bytes.
std::optional<RecordedStudy> readResultRecord(std::string_view bytes);

}  // namespace study
