#include "platform/standard_descriptors.h"
#include "study/cluster/cluster.h"
#include "study/program/study_program.h"

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard output or error must not lend its number to
  // a result file, and a closed standard output is one that cannot be written.
  ClosedStandardDescriptors closed = occupyClosedStandardDescriptors();
  study::cluster::start(&argc, &argv);
  int status = study::runStudyProgram(argc, argv, closed.output ? -1 : 1);
  study::cluster::finish();
  return status;
}
