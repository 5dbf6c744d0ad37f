#pragma once

// `ormolith annotate`: reads a PGN collection, searches every position of each
// game's main line (J at once: this process for one job, worker processes of
// this program for more), and writes the games back in input order with the
// annotator's additions, optionally with an HTML report.

#include <string>
#include <vector>

// Exit statuses besides 0.
inline constexpr int ExitWriteError = 1;
inline constexpr int ExitBadArguments = 2;
inline constexpr int ExitInterrupted = 130;

// The whole command: args are those after "annotate"; argv0 names this program
// (worker processes are copies of it). Returns the exit status.
int run_annotate(const std::vector<std::string>& args, const char* argv0);
