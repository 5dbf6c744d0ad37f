#include "diag/perft.h"

#include "board/movegen.h"

namespace {

// The last ply is only generated and counted, never made.
uint64_t perft_below(Position& pos, Depth depth) {
  const CheckContext ctx = check_context(pos);
  uint64_t leaves = 0;
  PositionState st;
  for (const ScoredMove& m : LegalMoveList(pos)) {
    pos.make_move(m.move, st, ctx, pos.move_gives_check(m.move, ctx));
    // "<=" rather than "==": an odd depth then rounds up to whole plies instead of never ending.
    leaves += depth <= 2 * OnePly ? LegalMoveList(pos).size() : perft_below(pos, depth - OnePly);
    pos.unmake_move(m.move);
  }
  return leaves;
}

}  // namespace

uint64_t perft(Position& pos, Depth depth) {
  if (depth <= OnePly) return LegalMoveList(pos).size();
  return perft_below(pos, depth);
}
