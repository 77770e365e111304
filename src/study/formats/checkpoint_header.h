// The first record of a checkpoint (outputs/checkpoint.h): what defines the results of the study
// that made it, so that a checkpoint goes on only that study, and whether it keeps the runs'
// figures. What a study may change and still go on is left out: the threads and ranks, the
// progress, the outputs and their format (every output is written from the results kept).
//
// It is text, a line for each part: "KEY VALUE".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "study/request/request.h"

namespace study {

std::string checkpointHeader(const Request& request, bool keepsRuns);

// The parts of the study that differ between a header read back and this command's, in words
// ("other seeds", "another run length"); none when the checkpoint is this study's.
std::vector<std::string> headerDifferences(std::string_view recorded, std::string_view wanted);
// Whether a header read back says that its records keep the runs' figures.
bool headerKeepsRuns(std::string_view header);

}  // namespace study
