#include "diag/perft.h"

#include "base/threading.h"
#include "board/movegen.h"

namespace {

// Where the count stands; the plain count has no stop to poll.
struct Walk {
  const SharedValue<bool>* stop = nullptr;
  bool stopped = false;

  bool ends_here() {
    if (!stop) return false;
    let_others_run();  // where threads are fibers, the line reader sets stop meanwhile
    if (*stop) stopped = true;
    return stopped;
  }
};

// The last ply is only generated and counted, never made.
uint64_t perft_below(Position& pos, Depth depth, Walk& walk) {
  const CheckContext ctx = check_context(pos);
  uint64_t leaves = 0;
  PositionState st;
  for (const ScoredMove& m : LegalMoveList(pos)) {
    if (walk.ends_here()) break;
    pos.make_move(m.move, st, ctx, pos.move_gives_check(m.move, ctx));
    // "<=" rather than "==": an odd depth then rounds up to whole plies instead of never ending.
    leaves += depth <= 2 * OnePly ? LegalMoveList(pos).size() : perft_below(pos, depth - OnePly, walk);
    pos.unmake_move(m.move);
  }
  return leaves;
}

PerftCount count(Position& pos, Depth depth, Walk& walk) {
  if (depth <= OnePly) return {LegalMoveList(pos).size(), false};
  const uint64_t leaves = perft_below(pos, depth, walk);
  return {leaves, walk.stopped};
}

}  // namespace

uint64_t perft(Position& pos, Depth depth) {
  Walk walk;
  return count(pos, depth, walk).leaves;
}

PerftCount perft(Position& pos, Depth depth, const SharedValue<bool>& stop) {
  Walk walk{&stop};
  return count(pos, depth, walk);
}
