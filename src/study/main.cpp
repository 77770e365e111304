/*
 * Hands the command line to runStudyProgram and returns its status.
 */
#include "study/study_program.h"

int main(int argc, char** argv) { return study::runStudyProgram(argc, argv); }
