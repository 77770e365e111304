// dravo-study for tests that cannot reach the program's fault hooks, such as an MPI job's ranks:
// the same program, failing at the point named by DRAVO_STUDY_FAULT (RunMemory, FiguresMemory,
// ReportMemory, ThreadStart; InterruptAfterStudy, once, after the first study) on the rank named
// by DRAVO_STUDY_FAULT_RANK (0 when unset). Built for the tests alone; dravo-study itself reads no
// such variable.
#include <cstdlib>
#include <cstring>

#include "platform/standard_descriptors.h"
#include "study/cluster/cluster.h"
#include "study/program/study_program.h"

namespace {

study::FaultPoint faultPoint = study::FaultPoint::RunMemory;
bool faulty = false;
int faultRank = 0;

bool faultFromEnvironment(study::FaultPoint point) {
  if (!faulty || point != faultPoint || study::cluster::rank() != faultRank) return false;
  // A second signal would end the program at once.
  if (point == study::FaultPoint::InterruptAfterStudy) faulty = false;
  return true;
}

void readFault() {
  const char* name = std::getenv("DRAVO_STUDY_FAULT");
  const char* rank = std::getenv("DRAVO_STUDY_FAULT_RANK");
  if (name == nullptr) return;
  const struct {
    const char* name;
    study::FaultPoint point;
  } points[] = {{"RunMemory", study::FaultPoint::RunMemory},
                {"FiguresMemory", study::FaultPoint::FiguresMemory},
                {"ReportMemory", study::FaultPoint::ReportMemory},
                {"ThreadStart", study::FaultPoint::ThreadStart},
                {"InterruptAfterStudy", study::FaultPoint::InterruptAfterStudy}};
  for (const auto& p : points)
    if (std::strcmp(name, p.name) == 0) {
      faulty = true;
      faultPoint = p.point;
    }
  faultRank = rank != nullptr ? std::atoi(rank) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  ClosedStandardDescriptors closed = occupyClosedStandardDescriptors();
  study::cluster::start(&argc, &argv);
  readFault();
  int status = study::runStudyProgram(argc, argv, closed.output ? -1 : 1, faultFromEnvironment);
  study::cluster::finish();
  return status;
}
