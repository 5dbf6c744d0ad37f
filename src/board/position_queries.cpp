/*
 * Answers questions about a position without changing it: who attacks a square, which pieces are
 * pinned, whether a move is playable or checks, what an exchange wins, and whether the game is
 * drawn. check_context gathers per-node facts from line_blockers once, so that move_gives_check
 * can settle ordinary moves with mask lookups. is_pseudo_legal vets a move from elsewhere;
 * is_legal then adds the king-safety tests it leaves out. Both assume the move belongs to the side
 * to move.
 */
#include <algorithm>
#include <cstdlib>

#include "board/movegen.h"
#include "board/position.h"

Bitboard Position::attackers_of(Square s, Bitboard occ) const {
  // Looks outward from s: a white pawn attacks s exactly when a black pawn on s would attack it,
  // hence the swapped colours. Knight and king steps are the same for both colours.
  return (pawn_attacks(Black, s) & pieces(White, Pawn)) | (pawn_attacks(White, s) & pieces(Black, Pawn)) |
         (step_attacks[WhiteKnight][s] & pieces(Knight)) | (step_attacks[WhiteKing][s] & pieces(King)) |
         (rook_attacks(s, occ) & pieces(Rook, Queen)) | (bishop_attacks(s, occ) & pieces(Bishop, Queen));
}

Bitboard Position::line_blockers(Square s, Color slider, Color blocker) const {
  Bitboard snipers = (empty_board_attacks[Rook][s] & pieces(slider, Rook, Queen)) |
                     (empty_board_attacks[Bishop][s] & pieces(slider, Bishop, Queen));
  Bitboard result = 0;
  while (snipers) {
    // With a rook on e8, a pawn on e4 and s on e1, the pawn is the lone blocker. An empty line
    // adds nothing, since that slider already attacks s.
    const Bitboard b = between_mask[s][pop_lsb(snipers)] & occupied();
    if (!more_than_one(b)) result |= b & pieces(blocker);
  }
  return result;
}

CheckContext check_context(const Position& pos) {
  const Color us = pos.side_to_move(), them = ~us;
  const Square ksq = pos.king_square(them);
  CheckContext ctx;
  ctx.their_king = ksq;
  ctx.pinned = pos.line_blockers(pos.king_square(us), them, us);
  ctx.discoverers = pos.line_blockers(ksq, us, us);
  ctx.check_squares[NoPieceType] = 0;
  // Seen from their king in their colour, which yields the squares where our pawn would attack it.
  ctx.check_squares[Pawn] = pawn_attacks(them, ksq);
  ctx.check_squares[Knight] = step_attacks[WhiteKnight][ksq];
  ctx.check_squares[Bishop] = bishop_attacks(ksq, pos.occupied());
  ctx.check_squares[Rook] = rook_attacks(ksq, pos.occupied());
  ctx.check_squares[Queen] = ctx.check_squares[Bishop] | ctx.check_squares[Rook];
  ctx.check_squares[King] = 0;
  ctx.check_squares[7] = 0;
  return ctx;
}

bool Position::move_gives_check(Move m, const CheckContext& ctx) const {
  const Color us = side_to_move_;
  const Square from = from_square(m), to = to_square(m);
  const PieceType pt = type_of(piece_on(from));

  if (has_square(ctx.check_squares[pt], to)) return true;

  // A blocking knight, bishop, rook or queen cannot stay on the line without already checking
  // directly, so any move uncovers the slider. Pawns and kings can slide along it, as with e4-e5
  // between a rook on e1 and a king on e8.
  if (ctx.discoverers && has_square(ctx.discoverers, from)) {
    if (pt != Pawn && pt != King) return true;
    if (!has_square(line_mask[from][ctx.their_king], to)) return true;
  }

  const MoveKind kind = move_kind(m);
  if (kind == Normal) return false;  // by far the most common case
  switch (kind) {
    case Promotion:
      // The pawn leaves the occupancy first, so a queen made on e8 also sees down the e-file
      // through e7.
      return has_square(piece_attacks(make_piece(us, promotion_type(m)), to, occupied() ^ square_mask[from]),
                        ctx.their_king);
    case EnPassant: {
      // After e5xd6 the captured pawn disappears from d5, which can open a line that
      // ctx.discoverers does not cover.
      const Square captured = make_square(file_of(to), rank_of(from));
      const Bitboard b = (occupied() ^ square_mask[from] ^ square_mask[captured]) | square_mask[to];
      return (rook_attacks(ctx.their_king, b) & pieces(us, Rook, Queen)) ||
             (bishop_attacks(ctx.their_king, b) & pieces(us, Bishop, Queen));
    }
    default: {
      // Castling is encoded as king takes own rook, so to is the rook's square, not the king's
      // destination.
      const bool king_side = from < to;
      const Square rook_to = relative_square(us, king_side ? SqF1 : SqD1);
      const Square king_to = relative_square(us, king_side ? SqG1 : SqC1);
      if (!has_square(empty_board_attacks[Rook][rook_to], ctx.their_king)) return false;
      // Both origins are cleared before the destinations are set, because in Chess960 these
      // squares may overlap.
      const Bitboard b =
          (occupied() ^ square_mask[from] ^ square_mask[to]) | square_mask[king_to] | square_mask[rook_to];
      return has_square(rook_attacks(rook_to, b), ctx.their_king);
    }
  }
}

bool Position::is_legal(Move m, Bitboard pinned) const {
  const Color us = side_to_move_, them = ~us;
  const Square from = from_square(m), to = to_square(m);
  const Square ksq = king_square(us);

  if (move_kind(m) == EnPassant) {
    // Two pawns leave one rank together: with a king on a5, pawns on b5 and c5 and an enemy rook
    // on h5, neither pawn counts as pinned, yet b5xc6 exposes the king. So the lines are
    // recomputed.
    const Square captured = to - pawn_push(us);
    const Bitboard b = (occupied() ^ square_mask[from] ^ square_mask[captured]) | square_mask[to];
    return !(rook_attacks(ksq, b) & pieces(them, Rook, Queen)) &&
           !(bishop_attacks(ksq, b) & pieces(them, Bishop, Queen));
  }
  // Castling passes untested, so its king path must have been checked beforehand.
  if (type_of(piece_on(from)) == King) return move_kind(m) == Castling || !(attackers_of(to) & pieces(them));

  return !pinned || !has_square(pinned, from) || has_square(line_mask[from][ksq], to);
}

bool Position::is_pseudo_legal(Move m) const {
  const Color us = side_to_move_, them = ~us;
  const Square from = from_square(m), to = to_square(m);
  const Piece pc = piece_on(from);

  if (move_kind(m) != Normal) return LegalMoveList(*this).contains(m);
  // Unused promotion bits must be zero, which decodes as Knight; other encodings of the same move
  // are rejected.
  if (promotion_type(m) != Knight) return false;
  if (pc == NoPiece || color_of(pc) != us) return false;
  if (pieces(us) & square_mask[to]) return false;

  if (type_of(pc) == Pawn) {
    if ((us == White) != (from < to)) return false;
    if (rank_of(to) == Rank1 || rank_of(to) == Rank8) return false;
    const int step = (to - from) * (us == White ? 1 : -1);
    const int up = pawn_push(us);
    switch (step) {
      case 7:
      case 9:
        // The file test stops wrap-around: h2 plus 9 is a4, seven files away.
        if (!(pieces(them) & square_mask[to]) || std::abs(file_of(from) - file_of(to)) != 1) return false;
        break;
      case 8:
        if (!is_empty(to)) return false;
        break;
      case 16:
        if (relative_rank(us, to) != Rank4 || !is_empty(to) || !is_empty(from + up)) return false;
        break;
      default:
        return false;
    }
  } else if (!has_square(piece_attacks(pc, from, occupied()), to)) {
    return false;
  }

  if (const Bitboard checkers = checking_pieces()) {
    // The king is lifted off its origin so that it cannot hide from a slider by retreating along
    // the checking line.
    if (type_of(pc) == King) return !(attackers_of(to, occupied() ^ square_mask[from]) & pieces(them));
    if (more_than_one(checkers)) return false;
    const Square checker = lsb(checkers);
    return to == checker || has_square(between_mask[checker][king_square(us)], to);
  }
  return true;
}

// Builds the capture sequence on one square, cheapest attacker first, then folds it back with each
// side free to stop. A pawn taking a knight guarded by a pawn gives 817, then 198 - 817 = -619, so
// the result is min(817, 619) = 619. Pins are not considered.
Value Position::exchange_value(Move m, Value threshold) const {
  if (move_kind(m) == Castling) return 0;
  constexpr Value Unreachable = QueenValueMg * 16;

  const Square from = from_square(m), to = to_square(m);
  const Color mover = color_of(piece_on(from));
  Value swap[40];
  swap[0] = PieceValue[Midgame][piece_on(to)];
  Bitboard occ = occupied() ^ square_mask[from];
  if (move_kind(m) == EnPassant) {
    swap[0] = PawnValueMg;
    occ ^= square_mask[to - pawn_push(mover)];
  }

  Bitboard attackers = attackers_of(to, occ) & occ;
  Color stm = ~mover;
  if (!(attackers & pieces(stm))) return swap[0];

  PieceType captured = type_of(piece_on(from));
  int n = 1;
  while (n < 38) {
    swap[n] = PieceValue[Midgame][captured] - swap[n - 1];
    ++n;
    const Bitboard ours = attackers & pieces(stm);
    PieceType pt = Pawn;
    while (pt <= Queen && !(ours & pieces(pt))) ++pt;
    if (pt > Queen) {  // only the king is left to recapture
      stm = ~stm;
      // A king may not capture onto a guarded square; this huge reply makes the fold discard that
      // recapture.
      if (attackers & pieces(stm)) swap[n++] = Unreachable;
      break;
    }
    occ ^= square_mask[lsb(ours & pieces(pt))];
    // Removing a piece may reveal a slider behind it, so the lines it could have blocked are
    // looked up again.
    if (pt == Pawn || pt == Bishop || pt == Queen)
      attackers |= bishop_attacks(to, occ) & pieces(Bishop, Queen);
    if (pt == Rook || pt == Queen) attackers |= rook_attacks(to, occ) & pieces(Rook, Queen);
    attackers &= occ;
    captured = pt;
    stm = ~stm;
    if (!(attackers & pieces(stm))) break;
  }

  if (threshold != 0)
    for (int k = 0; k < n; k += 2)
      if (swap[k] < threshold) swap[k] = -Unreachable;
  for (int k = n - 1; k >= 1; --k) swap[k - 1] = std::min(swap[k - 1], -swap[k]);
  return swap[0];
}

Value Position::exchange_sign(Move m) const {
  // Even if the mover is lost, the capture has already paid for it. The 1 is just a sign, not an
  // amount.
  if (PieceValue[Midgame][piece_on(to_square(m))] >= PieceValue[Midgame][piece_on(from_square(m))]) return 1;
  return exchange_value(m, 0);
}

bool Position::is_drawn() const {
  if (!pieces(Pawn) && piece_material(White) + piece_material(Black) <= BishopValueMg) return true;

  // Checkmate takes precedence over the fifty-move rule, so a checked side needs a legal move.
  if (halfmove_clock() > 99 && (!in_check() || LegalMoveList(*this).size() > 0)) return true;

  // Positions before the last clock reset or null move are not compared. Steps of two keep the
  // same side to move, and one earlier occurrence suffices.
  const int e = std::min(halfmove_clock(), plies_since_null());
  if (e < 4) return false;
  const PositionState* st = state_->prior ? state_->prior->prior : nullptr;
  for (int i = 4; i <= e && st && st->prior; i += 2) {
    st = st->prior->prior;
    if (!st) break;
    if (st->full_key == state_->full_key) return true;
  }
  return false;
}

Phase Position::game_phase() const {
  // Clamping keeps the result within 0 to 128; material of 9789 gives 5791 * 128 / 11583 = 63,
  // rounded down.
  const Value npm = std::clamp(piece_material(White) + piece_material(Black), EndgameLimit, MidgameLimit);
  return Phase((npm - EndgameLimit) * PhaseMidgame / (MidgameLimit - EndgameLimit));
}
