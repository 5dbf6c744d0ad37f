#pragma once

// The program's command line: `--help`, `--version` and `annotate` are
// commands of their own; anything else is one UCI command run once (none: the
// UCI loop on standard input).

// The whole program; returns the exit status.
int run_command_line(int argc, const char* const argv[]);

// What `ormolith --help` prints.
const char* program_usage();
