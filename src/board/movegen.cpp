/*
 * Writes the moves of a position into the caller's array and returns the new end; only the move
 * field of each entry is set. generate() turns the side to move into a template parameter, and
 * generate_for() picks the routine for the requested kind. Pawns are handled as whole bitboards
 * shifted at once, other pieces square by square against a target mask. Except for GenLegal the
 * results may leave the king attacked; legal() filters them through is_legal(). The array must
 * have room for every move generated, since no bound is checked.
 */
#include "board/movegen.h"

namespace {

// Pawn geometry of one colour, fixed at compile time.
template <Color Us>
struct PawnSteps {
  // Directions are seen from the moving side, so Black's Right leads towards the a-file and its
  // wrap guard is FileA. Without the guard a white pawn on h4 (31) + 9 would land on a6 (40).
  static constexpr int Up = Us == White ? 8 : -8;
  static constexpr int Right = Us == White ? 9 : -9;
  static constexpr int Left = Us == White ? 7 : -7;
  static constexpr Bitboard NotRightFile = Us == White ? ~FileHBits : ~FileABits;
  static constexpr Bitboard NotLeftFile = Us == White ? ~FileABits : ~FileHBits;
  static constexpr Bitboard Rank3 = Us == White ? Rank1Bits << 16 : Rank1Bits << 40;
  static constexpr Bitboard Rank7 = Us == White ? Rank1Bits << 48 : Rank1Bits << 8;
  static constexpr Bitboard Rank8 = Us == White ? Rank8Bits : Rank1Bits;
};

inline ScoredMove* serialise(ScoredMove* list, Bitboard targets, int offset) {
  // The origin is recovered from the target: a double push to e4 (28) with offset 16 came from e2
  // (12).
  while (targets) {
    const Square to = pop_lsb(targets);
    (list++)->move = encode_move(to - offset, to);
  }
  return list;
}

// Promotion pieces of each kind, in the order queen, rook, bishop, knight.
template <GenerationKind Kind>
inline ScoredMove* promotions(ScoredMove* list, Square to, int offset, Square their_king) {
  // Queen promotions belong to GenCaptures even when the pawn only pushes, and the lesser pieces
  // to GenQuiets even when it captures, so the two kinds together give each promotion once.
  const Square from = to - offset;
  if constexpr (Kind == GenCaptures || Kind == GenEvasions || Kind == GenNonEvasions)
    (list++)->move = encode_move(Promotion, from, to, Queen);
  if constexpr (Kind == GenQuiets || Kind == GenEvasions || Kind == GenNonEvasions) {
    (list++)->move = encode_move(Promotion, from, to, Rook);
    (list++)->move = encode_move(Promotion, from, to, Bishop);
    (list++)->move = encode_move(Promotion, from, to, Knight);
  }
  // Only a knight that checks directly from the promotion square is added here.
  if constexpr (Kind == GenQuietChecks)
    if (has_square(step_attacks[WhiteKnight][to], their_king))
      (list++)->move = encode_move(Promotion, from, to, Knight);
  return list;
}

template <GenerationKind Kind>
inline ScoredMove* promotions_into(ScoredMove* list, Bitboard targets, int offset, Square their_king) {
  while (targets) list = promotions<Kind>(list, pop_lsb(targets), offset, their_king);
  return list;
}

// target: the block target under check (evasions); unused otherwise.
template <Color Us, GenerationKind Kind>
ScoredMove* pawn_moves(const Position& pos, ScoredMove* list, Bitboard target, const CheckContext* ctx) {
  using P = PawnSteps<Us>;
  constexpr Color Them = ~Us;
  const Bitboard pawns = pos.pieces(Us, Pawn);
  const Bitboard on7 = pawns & P::Rank7;
  const Bitboard not7 = pawns & ~P::Rank7;
  const Bitboard empty = ~pos.occupied();
  const Square their_king = pos.king_square(Them);
  Bitboard enemies = pos.pieces(Them);
  // Under check the target holds empty squares and the checker, so this leaves the checker as the
  // only enemy to capture.
  if constexpr (Kind == GenEvasions) enemies &= target;

  if constexpr (Kind != GenCaptures) {
    Bitboard b1 = shift_by<P::Up>(not7) & empty;
    // A double push continues from single pushes that reached the third rank, so both squares are
    // known to be empty.
    Bitboard b2 = shift_by<P::Up>(b1 & P::Rank3) & empty;
    if constexpr (Kind == GenEvasions) {
      // Masked only after b2 is derived: a double push may block the check although the single
      // push does not.
      b1 &= target;
      b2 &= target;
    }
    if constexpr (Kind == GenQuietChecks) {
      b1 &= ctx->check_squares[Pawn];
      b2 &= ctx->check_squares[Pawn];
      if (const Bitboard dc = not7 & ctx->discoverers) {
        // A pawn pushed along the enemy king's file stays on the line it blocks and uncovers
        // nothing, so that file is left out.
        const Bitboard dc1 = shift_by<P::Up>(dc) & empty & ~file_mask[file_of(their_king)];
        b1 |= dc1;
        b2 |= shift_by<P::Up>(dc1 & P::Rank3) & empty;
      }
    }
    list = serialise(list, b1, P::Up);
    list = serialise(list, b2, 2 * P::Up);
  }

  // Promotions land on the last rank, so under check they help only if the target reaches it.
  if (on7 && (Kind != GenEvasions || (target & P::Rank8))) {
    Bitboard push_target = empty;
    if constexpr (Kind == GenEvasions) push_target &= target;
    list = promotions_into<Kind>(list, shift_by<P::Right>(on7 & P::NotRightFile) & enemies, P::Right,
                                 their_king);
    list =
        promotions_into<Kind>(list, shift_by<P::Left>(on7 & P::NotLeftFile) & enemies, P::Left, their_king);
    list = promotions_into<Kind>(list, shift_by<P::Up>(on7) & push_target, P::Up, their_king);
  }

  if constexpr (Kind == GenCaptures || Kind == GenEvasions || Kind == GenNonEvasions) {
    list = serialise(list, shift_by<P::Right>(not7 & P::NotRightFile) & enemies, P::Right);
    list = serialise(list, shift_by<P::Left>(not7 & P::NotLeftFile) & enemies, P::Left);
    const Square ep = pos.en_passant_square();
    if (ep != NoSquare) {
      // Under check, en passant is kept only when the pawn it removes, one step behind the target
      // square, is the checker.
      if (Kind == GenEvasions && !has_square(target, ep - P::Up)) return list;
      // Attacks of an enemy pawn placed on the en-passant square lead back to our capturing pawns:
      // for d6 they are c5 and e5.
      for (Bitboard b = not7 & pawn_attacks(Them, ep); b;)
        (list++)->move = encode_move(EnPassant, pop_lsb(b), ep);
    }
  }
  return list;
}

template <Color Us, PieceType Pt, GenerationKind Kind>
ScoredMove* piece_moves(const Position& pos, ScoredMove* list, Bitboard target, const CheckContext* ctx) {
  const Square* sq = pos.square_list(Us, Pt);
  for (int i = 0, n = pos.count(Us, Pt); i < n; ++i) {
    const Square from = sq[i];
    if constexpr (Kind == GenQuietChecks) {
      // quiet_checks() has already listed all quiet moves of these pieces; going on would
      // duplicate them.
      if (has_square(ctx->discoverers, from)) continue;
      const Bitboard checks = target & ctx->check_squares[Pt];
      // A cheap test that skips the occupancy lookup when no checking square is on the piece's
      // lines. Knights are exempt because empty_board_attacks is filled only for sliders and would
      // reject them all.
      if (Pt != Knight && !(empty_board_attacks[Pt][from] & checks)) continue;
      for (Bitboard b = piece_attacks<Pt>(from, pos.occupied()) & checks; b;)
        (list++)->move = encode_move(from, pop_lsb(b));
    } else {
      for (Bitboard b = piece_attacks<Pt>(from, pos.occupied()) & target; b;)
        (list++)->move = encode_move(from, pop_lsb(b));
    }
  }
  return list;
}

template <Color Us, GenerationKind Kind>
ScoredMove* castling(const Position& pos, ScoredMove* list, CastlingSide side) {
  constexpr Color Them = ~Us;
  if (!pos.has_castle_right(castling_right(Us, side)) || pos.castling_impeded(Us, side)) return list;
  const Square kfrom = pos.king_square(Us);
  const Square rfrom = pos.castle_rook_from(Us, side);
  const Square kto = relative_square(Us, side == KingSide ? SqG1 : SqC1);
  const int step = kfrom < kto ? -1 : 1;
  // Tests the squares from the king's destination back to, but not including, its origin: g1 and
  // f1 for a king on e1. The origin needs no test because castling is not generated under check.
  for (Square s = kto; s != kfrom; s += step)
    if (pos.attackers_of(s) & pos.pieces(Them)) return list;
  // The castling rook may have been shielding the king. With a king on d1, its rook on b1 and an
  // enemy rook on a1, castling to c1 opens the rank, so the rook is taken out of the occupancy.
  if (pos.is_chess960() &&
      (rook_attacks(kto, pos.occupied() ^ square_mask[rfrom]) & pos.pieces(Them, Rook, Queen)))
    return list;
  // Castling is encoded as the king moving onto its own rook, the form make_move() expects.
  const Move m = encode_move(Castling, kfrom, rfrom);
  if constexpr (Kind == GenQuietChecks)
    if (!pos.move_gives_check(m, check_context(pos))) return list;
  (list++)->move = m;
  return list;
}

template <Color Us, GenerationKind Kind>
ScoredMove* all_pieces(const Position& pos, ScoredMove* list, Bitboard target, const CheckContext* ctx) {
  list = piece_moves<Us, Knight, Kind>(pos, list, target, ctx);
  list = piece_moves<Us, Bishop, Kind>(pos, list, target, ctx);
  list = piece_moves<Us, Rook, Kind>(pos, list, target, ctx);
  return piece_moves<Us, Queen, Kind>(pos, list, target, ctx);
}

template <Color Us, GenerationKind Kind>
ScoredMove* non_evasions(const Position& pos, ScoredMove* list) {
  constexpr Color Them = ~Us;
  const Bitboard target = Kind == GenCaptures ? pos.pieces(Them)
                          : Kind == GenQuiets ? ~pos.occupied()
                                              : ~pos.pieces(Us);
  // These kinds read neither the target nor the context in pawn_moves(), hence 0 and nullptr.
  list = pawn_moves<Us, Kind>(pos, list, 0, nullptr);
  list = all_pieces<Us, Kind>(pos, list, target, nullptr);
  const Square ksq = pos.king_square(Us);
  for (Bitboard b = step_attacks[WhiteKing][ksq] & target; b;) (list++)->move = encode_move(ksq, pop_lsb(b));
  if constexpr (Kind != GenCaptures) {
    if (pos.can_castle(Us)) {
      list = castling<Us, Kind>(pos, list, KingSide);
      list = castling<Us, Kind>(pos, list, QueenSide);
    }
  }
  return list;
}

template <Color Us>
ScoredMove* evasions(const Position& pos, ScoredMove* list) {
  const Square ksq = pos.king_square(Us);
  const Bitboard checkers = pos.checking_pieces();
  Bitboard slider_lines = 0;
  for (Bitboard b = checkers & ~pos.pieces(Pawn, Knight); b;) {
    const Square checker = pop_lsb(b);
    // The whole line through the king is barred, including the square behind it that the king
    // itself shields: with a rook on e8 and the king on e4, both e5 and e3 drop out. The checker's
    // own square stays open for capture.
    slider_lines |= line_mask[checker][ksq] ^ square_mask[checker];
  }
  for (Bitboard b = step_attacks[WhiteKing][ksq] & ~pos.pieces(Us) & ~slider_lines; b;)
    (list++)->move = encode_move(ksq, pop_lsb(b));
  // Against two checkers no single block or capture helps, so only king moves remain.
  if (more_than_one(checkers)) return list;

  // Needs at least one checker, since lsb() of an empty board is undefined; call this only in
  // check.
  const Square checker = lsb(checkers);
  // The other pieces may block or capture: a rook on e8 checking e1 gives e2-e7 plus e8.
  const Bitboard target = between_mask[checker][ksq] | square_mask[checker];
  list = pawn_moves<Us, GenEvasions>(pos, list, target, nullptr);
  return all_pieces<Us, GenEvasions>(pos, list, target, nullptr);
}

template <Color Us>
ScoredMove* quiet_checks(const Position& pos, ScoredMove* list) {
  const CheckContext ctx = check_context(pos);
  const Bitboard empty = ~pos.occupied();
  for (Bitboard dc = ctx.discoverers; dc;) {
    const Square from = pop_lsb(dc);
    const Piece pc = pos.piece_on(from);
    // Discovered checks by pawns are left to pawn_moves().
    if (type_of(pc) == Pawn) continue;
    Bitboard b = piece_attacks(pc, from, pos.occupied()) & empty;
    // A king gives no check itself, so it must step off the enemy king's lines to uncover one.
    if (type_of(pc) == King) b &= ~empty_board_attacks[Queen][ctx.their_king];
    while (b) (list++)->move = encode_move(from, pop_lsb(b));
  }
  list = pawn_moves<Us, GenQuietChecks>(pos, list, 0, &ctx);
  list = all_pieces<Us, GenQuietChecks>(pos, list, empty, &ctx);
  if (pos.can_castle(Us)) {
    list = castling<Us, GenQuietChecks>(pos, list, KingSide);
    list = castling<Us, GenQuietChecks>(pos, list, QueenSide);
  }
  return list;
}

template <Color Us>
ScoredMove* legal(const Position& pos, ScoredMove* list) {
  const Square ksq = pos.king_square(Us);
  const Bitboard pinned = pos.line_blockers(ksq, ~Us, Us);
  ScoredMove* end = pos.in_check() ? evasions<Us>(pos, list) : non_evasions<Us, GenNonEvasions>(pos, list);
  // An illegal move is replaced by the last one, which is then tested in turn.
  for (ScoredMove* cur = list; cur != end;) {
    const Move m = cur->move;
    // Only three cases can expose the king: a pinned piece moving, the king itself moving, and en
    // passant, which takes two pawns off their squares at once. Other moves skip the costlier
    // is_legal() test.
    const bool test = pinned || from_square(m) == ksq || move_kind(m) == EnPassant;
    if (test && !pos.is_legal(m, pinned))
      cur->move = (--end)->move;
    else
      ++cur;
  }
  return end;
}

template <Color Us, GenerationKind Kind>
ScoredMove* generate_for(const Position& pos, ScoredMove* list) {
  if constexpr (Kind == GenEvasions)
    return evasions<Us>(pos, list);
  else if constexpr (Kind == GenQuietChecks)
    return quiet_checks<Us>(pos, list);
  else if constexpr (Kind == GenLegal)
    return legal<Us>(pos, list);
  else
    return non_evasions<Us, Kind>(pos, list);
}

}  // namespace

template <GenerationKind Kind>
ScoredMove* generate(const Position& pos, ScoredMove* list) {
  return pos.side_to_move() == White ? generate_for<White, Kind>(pos, list)
                                     : generate_for<Black, Kind>(pos, list);
}

// The template is defined in this source file, so each kind used elsewhere needs its instantiation
// here to link.
template ScoredMove* generate<GenCaptures>(const Position&, ScoredMove*);
template ScoredMove* generate<GenQuiets>(const Position&, ScoredMove*);
template ScoredMove* generate<GenQuietChecks>(const Position&, ScoredMove*);
template ScoredMove* generate<GenEvasions>(const Position&, ScoredMove*);
template ScoredMove* generate<GenNonEvasions>(const Position&, ScoredMove*);
template ScoredMove* generate<GenLegal>(const Position&, ScoredMove*);
