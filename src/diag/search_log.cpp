#include "diag/search_log.h"

#include <fstream>

#include "board/notation.h"
#include "board/position.h"

namespace {

// Appends text as one write; a file that cannot be opened is skipped.
void append(const std::string& file_name, const std::string& text) {
  std::ofstream out(file_name, std::ios::out | std::ios::app);
  if (out) out << text << std::flush;
}

}  // namespace

void search_log_start(const std::string& file_name, const Position& root, int infinite, int ponder, int time,
                      int increment, int moves_to_go) {
  append(file_name, "\nSearching: " + root.to_fen() + "\ninfinite: " + std::to_string(infinite) +
                        " ponder: " + std::to_string(ponder) + " time: " + std::to_string(time) +
                        " increment: " + std::to_string(increment) +
                        " moves to go: " + std::to_string(moves_to_go) + "\n");
}

void search_log_iteration(const std::string& file_name, Position& root, int depth, Value value,
                          int64_t elapsed_ms, const Move* pv) {
  append(file_name, format_pv_line(root, depth, value, elapsed_ms, pv) + "\n");
}

void search_log_end(const std::string& file_name, Position& root, uint64_t nodes, int64_t elapsed_ms,
                    const Move* pv) {
  std::string text = "Nodes: " + std::to_string(nodes) +
                     "\nNodes/second: " + std::to_string(nodes * 1000 / uint64_t(elapsed_ms + 1)) +
                     "\nBest move: " + move_to_san(root, pv[0]) + "\nPonder move: ";
  if (is_ok(pv[0])) {
    // Logging must not change the node count the search reports afterwards.
    const uint64_t node_count = root.node_count();
    PositionState st;
    root.make_move(pv[0], st);
    text += move_to_san(root, pv[1]);
    root.unmake_move(pv[0]);
    root.set_node_count(node_count);
  } else {
    text += move_to_san(root, NoMove);
  }
  append(file_name, text + "\n");
}
