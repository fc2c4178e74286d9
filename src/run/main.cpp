// zelvik: counts the board's users by editor preference and writes the
// bulletin that shows the split to callers.
#include "run/run_sequence.h"

int main(int argc, char** argv) { runProgram(argc, argv); }
