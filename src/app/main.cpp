/*
 * Passes the command line to RunProgram and returns its result as the exit status.
 */
#include "ui/program_main.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv);
}
