#pragma once

// Per-term breakdown of the static evaluation, for the "eval" console command.

#include <string>

#include "board/types.h"

class Position;
struct EvalTables;

// With root as the root colour (the eval command's is the side to move). Uses
// the tables of the position's eval_tables; not reentrant (one trace at a time).
std::string trace_evaluation(const Position& pos, Color root);

// The same text, computed with the caller's own tables, so that it touches
// nothing a running search uses. Not reentrant either.
std::string trace_evaluation(const Position& pos, EvalTables& tables, Color root);
