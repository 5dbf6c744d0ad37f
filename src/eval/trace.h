#pragma once

// Per-term breakdown of the static evaluation, for the "eval" console command.

#include <string>

#include "board/types.h"

class Position;
struct EvalTables;

// The caller sets the root colour to the side to move first. Uses the tables of
// the position's eval_tables; not reentrant (one trace at a time).
std::string trace_evaluation(const Position& pos);

// The same text, computed with the caller's own tables and root colour, so that
// it touches nothing a running search uses. Not reentrant either.
std::string trace_evaluation(const Position& pos, EvalTables& tables, Color root);
