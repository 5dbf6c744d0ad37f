#pragma once

// Per-term breakdown of the static evaluation, for the "eval" console command.

#include <string>

class Position;

// The caller sets the root colour to the side to move first. Uses the tables of
// the position's owner_thread; not reentrant (one trace at a time).
std::string trace_evaluation(const Position& pos);
