#pragma once

// Start-up, the run of the command loop and shutdown of the whole engine.

#include <string>

#include "shell/options.h"

// All arguments after the program name, each followed by one blank; empty
// without arguments (the loop then reads standard input).
std::string argument_string(int argc, const char* const argv[]);

// The process's option table, with the engine's handlers once started.
OptionTable& engine_options();

// Start-up after the identity line: options with their handlers, the board,
// search and evaluation tables, the worker pool and the hash table.
void start_engine();

// Ends the timer thread, then the search threads in index order.
void stop_engine();

// The whole program: identity line, start-up, command loop, shutdown; returns
// the exit status.
int run_engine(int argc, const char* const argv[]);
