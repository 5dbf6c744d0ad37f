/*
 * Solves king and pawn against king by backward iteration and keeps the result as one bit per
 * position. build_kpk_bitbase decodes every index into a position, gives it a first class from the
 * rules alone, then keeps deriving undecided positions from their successors until a pass changes
 * nothing. Only wins are written to the bit table, which kpk_is_win reads through the same index
 * function. The table must therefore be built before the first lookup.
 */
#include "eval/kpk_bitbase.h"

#include <cstdint>
#include <vector>

#include "board/bitboard.h"

namespace {

// 2 sides x 24 pawn squares x 64 x 64 king squares.
constexpr int IndexCount = 196608;

// Zero until the build has run, so an earlier lookup answers "not a win".
uint32_t KpkBitbase[IndexCount / 32];

// Classifications are bit flags so that successors can be combined with OR.
enum KpkClass : uint8_t { KpkInvalid = 0, KpkUndecided = 1, KpkDraw = 2, KpkWin = 4 };

// Bits 0-5 white king, 6-11 black king, 12 side to move, 13-14 pawn file,
// 15-17 six minus the pawn's rank.
unsigned kpk_index(Square wk, Square bk, Color stm, Square pawn) {
  // With both colours' squares below 64 and the pawn on files a..d and ranks 2..7, the largest
  // index is 5 << 15 \| 3 << 13 \| 4095 plus the side bit 4096, which is 196607, the last valid
  // one.
  return unsigned(wk) | unsigned(bk) << 6 | unsigned(stm) << 12 | unsigned(file_of(pawn)) << 13 |
         unsigned(Rank7 - rank_of(pawn)) << 15;
}

struct KpkPosition {
  Square wk, bk, pawn;
  Color stm;
};

KpkPosition decode(unsigned idx) {
  KpkPosition p;
  p.wk = Square(idx & 63);
  p.bk = Square((idx >> 6) & 63);
  p.stm = Color((idx >> 12) & 1);
  p.pawn = make_square(File((idx >> 13) & 3), Rank(Rank7 - int((idx >> 15) & 7)));
  return p;
}

Bitboard king_steps(Square s) { return step_attacks[WhiteKing][s]; }

KpkClass initial_class(const KpkPosition& p) {
  const Bitboard pawn_att = pawn_attacks(White, p.pawn);
  // With White to move, a black king already attacked by the pawn could not have arisen from a
  // legal black move. Marking it invalid also removes illegal black king moves from reclassify.
  if (square_distance[p.wk][p.bk] <= 1 || p.pawn == p.wk || p.pawn == p.bk ||
      (p.stm == White && (pawn_att & square_mask[p.bk])))
    return KpkInvalid;

  if (p.stm == White) {
    // The pawn promotes safely.
    const Square queening = p.pawn + 8;
    if (rank_of(p.pawn) == Rank7 && p.wk != queening &&
        (square_distance[p.bk][queening] > 1 || square_distance[p.wk][queening] == 1))
      return KpkWin;
    return KpkUndecided;
  }

  // Stalemate, or Black takes the undefended pawn.
  const Bitboard escapes = king_steps(p.bk) & ~(king_steps(p.wk) | pawn_att);
  // A king with no escape square counts as a draw at once, so reclassify never sees a black side
  // without moves.
  if (!escapes || ((king_steps(p.bk) & square_mask[p.pawn]) && !(king_steps(p.wk) & square_mask[p.pawn])))
    return KpkDraw;
  return KpkUndecided;
}

KpkClass reclassify(const KpkPosition& p, const std::vector<uint8_t>& db) {
  unsigned r = 0;
  if (p.stm == White) {
    for (Bitboard b = king_steps(p.wk); b;) r |= db[kpk_index(pop_lsb(b), p.bk, Black, p.pawn)];
    // No test for a blocked push is needed: a pawn on a king's square is an invalid record, which
    // is 0 and adds nothing to the OR. The double push must test the square it jumps over itself.
    if (rank_of(p.pawn) < Rank7) r |= db[kpk_index(p.wk, p.bk, Black, p.pawn + 8)];
    if (rank_of(p.pawn) == Rank2 && p.pawn + 8 != p.wk && p.pawn + 8 != p.bk)
      r |= db[kpk_index(p.wk, p.bk, Black, p.pawn + 16)];
    return (r & KpkWin) ? KpkWin : (r & KpkUndecided) ? KpkUndecided : KpkDraw;
  }
  for (Bitboard b = king_steps(p.bk); b;) r |= db[kpk_index(p.wk, pop_lsb(b), White, p.pawn)];
  // Black needs just one drawing successor. A win requires that no legal successor is drawn or
  // still undecided.
  return (r & KpkDraw) ? KpkDraw : (r & KpkUndecided) ? KpkUndecided : KpkWin;
}

}  // namespace

void build_kpk_bitbase() {
  std::vector<uint8_t> db(IndexCount);
  for (unsigned idx = 0; idx < IndexCount; ++idx) db[idx] = initial_class(decode(idx));

  // In-place passes: later records of a pass already see the new values.
  for (bool changed = true; changed;) {
    changed = false;
    for (unsigned idx = 0; idx < IndexCount; ++idx) {
      if (db[idx] != KpkUndecided) continue;
      const KpkClass c = reclassify(decode(idx), db);
      // A record leaves KpkUndecided once and is never revisited, so the loop must end.
      if (c != KpkUndecided) {
        db[idx] = c;
        changed = true;
      }
    }
  }

  for (uint32_t& word : KpkBitbase) word = 0;
  // Positions still undecided here have no forced win and are stored as 0, like draws and invalid
  // ones.
  for (unsigned idx = 0; idx < IndexCount; ++idx)
    if (db[idx] == KpkWin) KpkBitbase[idx / 32] |= 1u << (idx % 32);
}

bool kpk_is_win(Square white_king, Square white_pawn, Square black_king, Color side_to_move) {
  const unsigned idx = kpk_index(white_king, black_king, side_to_move, white_pawn);
  return (KpkBitbase[idx / 32] >> (idx % 32)) & 1;
}
