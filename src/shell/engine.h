#pragma once

// Start-up, the run of the command loop and shutdown of the whole engine.

#include <cstdint>
#include <string>

#include "search/search_options.h"
#include "shell/options.h"
#include "threads/pool.h"

struct EvalWeightOptions;

// All arguments after the program name, each followed by one blank; empty
// without arguments (the loop then reads standard input).
std::string argument_string(int argc, const char* const argv[]);

// Option values the search, the evaluation and the pool read, taken from the table;
// a rating asked for is mapped at the time control the search's limits resemble.
SearchOptions search_options_from(const OptionTable& options, int64_t control_ms);
EvalWeightOptions eval_weight_options_from(const OptionTable& options);
ThreadOptions thread_options_from(const OptionTable& options);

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
