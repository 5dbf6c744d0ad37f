#pragma once

// A human-readable account of each search appended to a log file: the limits,
// one line per iteration and a summary. The file is reopened for every write;
// only a regular file is used (see base/regular_file.h). When it cannot be
// used the write is dropped, and an "info string" says why, once per name in a
// row.

#include <cstdint>
#include <string>

#include "board/types.h"

class Position;

// One iteration's line: depth, score, time, nodes header and the variation in
// SAN, wrapped at 80 columns. pv ends with NoMove; pos (node count included)
// is unchanged on return.
std::string format_pv_line(Position& pos, int depth, Value value, int64_t elapsed_ms, const Move* pv);

// Header: the root FEN and the limits of the side to move.
void search_log_start(const std::string& file_name, const Position& root, int infinite, int ponder, int time,
                      int increment, int moves_to_go);

// One iteration: the PV line of the root entry (pv ends with NoMove).
// root is unchanged on return.
void search_log_iteration(const std::string& file_name, Position& root, int depth, Value value,
                          int64_t elapsed_ms, const Move* pv);

// Summary: nodes, speed, best and ponder move in SAN (pv of the first root
// entry, ending with NoMove). root is unchanged on return.
void search_log_end(const std::string& file_name, Position& root, uint64_t nodes, int64_t elapsed_ms,
                    const Move* pv);
