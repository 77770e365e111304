/*
 * Hands the command line to runProgram and returns its exit status.
 */
#include "run/run_control.h"

int main(int argc, char** argv) { return runProgram(argc, argv, environmentOfThisProcess()); }
