/*
 * Hands the arguments to run_command_line and its result to leave_process.
 */
#include "base/platform.h"
#include "shell/command_line.h"

int main(int argc, char* argv[]) { return leave_process(run_command_line(argc, argv)); }
