/*
 * Turns the progress of a search into readable text and appends it to a log file. The header,
 * iteration and summary functions each build their whole text first and pass it to one helper,
 * which opens the file, writes and lets it close again. Moves are written in SAN, which depends on
 * the position, so the variation is played on the caller's own board and taken back, with the node
 * count restored.
 */
#include "diag/search_log.h"

#include <deque>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "base/output_lock.h"
#include "base/regular_file.h"
#include "board/notation.h"
#include "board/position.h"

namespace {

// Appends text as one write. A file that cannot be used is skipped, and said
// once for each name in a row: a search writes many times. Only the main search
// thread writes.
void append(const std::string& file_name, const std::string& text) {
  // Holds just the latest refused name, so failures of a, a, b, a are reported for the first a,
  // for b and for the last a.
  static std::string refused_name;
  OpenedFile file = open_regular_file(file_name, FileAccess::AppendText);
  if (file.buffer) {
    refused_name.clear();  // a later failure of this name is news again
    std::ostream(file.buffer.get()) << text << std::flush;
  } else if (file_name != refused_name) {
    refused_name = file_name;
    write_block("info string Search log " + file_name + " not used: " + file.refusal);
  }
}

// Hours appear only from 3600000 ms on: 65999 ms gives "01:05" and 3725000 ms gives "1:02:05". The
// fill character persists, but the width has to be set again for each number.
std::string time_text(int64_t ms) {
  const int64_t seconds = ms / 1000;
  std::ostringstream out;
  if (ms >= 3600000) out << seconds / 3600 << ':';
  out << std::setfill('0') << std::setw(2) << (seconds % 3600) / 60 << ':' << std::setw(2) << seconds % 60;
  return out.str();
}

// Mate scores print as "#" and a distance halved from plies to moves. Other scores print with a
// sign and two decimals, so a value of PawnValueMg gives "+1.00".
std::string score_in_pawns(Value v) {
  std::ostringstream out;
  if (v > MateThreshold - 1)
    out << '#' << (ValueInfinite - v) / 2;
  else if (v < -(MateThreshold - 1))
    out << "-#" << (v + ValueMate) / 2;
  else
    out << std::showpos << std::fixed << std::setprecision(2) << double(v) / PawnValueMg;
  return out.str();
}

}  // namespace

std::string format_pv_line(Position& pos, int depth, Value value, int64_t elapsed_ms, const Move* pv) {
  const uint64_t nodes = pos.node_count();
  std::ostringstream header;
  header << std::setw(2) << depth << std::setw(8) << score_in_pawns(value) << std::setw(8)
         << time_text(elapsed_ms);
  // Each form fills ten columns, which keeps the variations aligned: 999999 is printed in full,
  // 1000000 as "1000K" and 1000000000 as "1000M".
  if (nodes < 1000000)
    header << std::setw(8) << nodes << "  ";
  else if (nodes > 999999999)
    header << std::setw(7) << nodes / 1000000 << "M  ";
  else
    header << std::setw(7) << nodes / 1000 << "K  ";

  std::string text = header.str();
  const size_t indent = text.size();
  size_t length = indent;
  std::deque<PositionState> states;  // records must stay put while the moves are on the board
  int made = 0;
  for (; pv[made] != NoMove; ++made) {
    // The SAN has to be made before the move is played, as it describes the move from the position
    // it starts in.
    const std::string san = move_to_san(pos, pv[made]);
    // The trailing space is not counted in this test, so a move may end exactly in column 80.
    // Continuation lines are indented to start under the first move.
    if (length + san.size() > 80) {
      text += "\n" + std::string(indent, ' ');
      length = indent;
    }
    text += san + " ";
    length += san.size() + 1;
    states.emplace_back();
    pos.make_move(pv[made], states.back());
  }
  while (made > 0) pos.unmake_move(pv[--made]);
  pos.set_node_count(nodes);
  return text;
}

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
  // The added millisecond avoids a division by zero: 500 nodes in 0 ms are reported as 500000 per
  // second.
  std::string text = "Nodes: " + std::to_string(nodes) +
                     "\nNodes/second: " + std::to_string(nodes * 1000 / uint64_t(elapsed_ms + 1)) +
                     "\nBest move: " + move_to_san(root, pv[0]) + "\nPonder move: ";
  // The ponder move is a reply, so the best move must be on the board while it is written. Without
  // a best move pv[1] is not read, since the list may already have ended at pv[0].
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
