/*
 * Plays and takes back moves, editing the piece placement in place and keeping keys, scores and
 * clocks in a chain of PositionState records. Making a move copies the incremental part of the
 * current record into the caller's, updates it and links it in through prior. Taking back reverses
 * only the board edits and returns to the prior record. Moves must therefore be undone in reverse
 * order, each with the move that was made, and a caller's record must stay alive while it is in
 * the chain.
 */
#include <cstddef>
#include <cstring>

#include "board/position.h"

// ---------------------------------------------------------------- board edits

void Position::put_piece(Piece pc, Square s) {
  const Color c = color_of(pc);
  const PieceType pt = type_of(pc);
  squares_[s] = pc;
  // The NoPieceType entry is the union of all pieces; in type_count_ it is the side's total.
  by_type_[NoPieceType] |= square_mask[s];
  by_type_[pt] |= square_mask[s];
  by_color_[c] |= square_mask[s];
  list_slot_[s] = type_count_[c][pt]++;
  square_lists_[c][pt][list_slot_[s]] = s;
  ++type_count_[c][NoPieceType];
}

// Leaves squares_[s] to the caller (make_move overwrites it or clears it explicitly).
void Position::remove_piece(Square s) {
  const Piece pc = squares_[s];
  const Color c = color_of(pc);
  const PieceType pt = type_of(pc);
  by_type_[NoPieceType] ^= square_mask[s];
  by_type_[pt] ^= square_mask[s];
  by_color_[c] ^= square_mask[s];
  --type_count_[c][NoPieceType];
  // The last square of the list fills the gap: removing slot 0 of [a, b, c] leaves [c, b]. Taking
  // back a capture therefore need not restore the old list order.
  const int last = --type_count_[c][pt];
  const Square last_square = square_lists_[c][pt][last];
  list_slot_[last_square] = list_slot_[s];
  square_lists_[c][pt][list_slot_[s]] = last_square;
  square_lists_[c][pt][last] = NoSquare;
}

void Position::move_piece(Square from, Square to) {
  const Piece pc = squares_[from];
  // XOR moves the bits correctly only if from is occupied and to is empty, so a captured piece
  // must be removed first.
  const Bitboard both = square_mask[from] | square_mask[to];
  by_type_[NoPieceType] ^= both;
  by_type_[type_of(pc)] ^= both;
  by_color_[color_of(pc)] ^= both;
  squares_[from] = NoPiece;
  squares_[to] = pc;
  list_slot_[to] = list_slot_[from];
  square_lists_[color_of(pc)][type_of(pc)][list_slot_[to]] = to;
}

// Remove both, then place both: correct for every overlap of the four squares.
void Position::relocate_castling_pieces(Color us, Square king_from, Square rook_from, Square king_to,
                                        Square rook_to) {
  remove_piece(king_from);
  remove_piece(rook_from);
  // Cleared before placing, since a destination may also be an origin: a king on f1 and a rook on
  // g1 swap squares.
  squares_[king_from] = squares_[rook_from] = NoPiece;
  put_piece(make_piece(us, King), king_to);
  put_piece(make_piece(us, Rook), rook_to);
}

// ---------------------------------------------------------------- moves

void Position::make_move(Move m, PositionState& new_state) {
  const CheckContext ctx = check_context(*this);
  make_move(m, new_state, ctx, move_gives_check(m, ctx));
}

void Position::make_move(Move m, PositionState& st, const CheckContext& ctx, bool gives_check) {
  set_node_count(node_count_ + 1);  // only this thread writes it
  // Copies pawn_structure_key .. full_key, the incrementally updated part.
  std::memcpy(static_cast<void*>(&st), static_cast<const void*>(state_),
              offsetof(PositionState, checking_pieces));
  st.prior = state_;
  state_ = &st;
  ++game_ply_;
  ++st.halfmove_clock;
  ++st.plies_since_null;

  const Color us = side_to_move_, them = ~us;
  const Square from = from_square(m);
  Square to = to_square(m);
  const MoveKind kind = move_kind(m);
  const Piece pc = squares_[from];
  const PieceType pt = type_of(pc);
  HashKey k = st.full_key ^ zobrist_keys.side;
  // The special kinds must not read squares_[to]: it is empty in en passant and holds the mover's
  // own rook in castling.
  const PieceType captured = kind == EnPassant  ? Pawn
                             : kind == Castling ? NoPieceType
                                                : type_of(squares_[to]);

  if (kind == Castling) {
    const bool king_side = from < to;
    const Square rook_from = to;
    const Square rook_to = relative_square(us, king_side ? SqF1 : SqD1);
    // From here on, to is the king's destination, so the general key and score updates below fit
    // the king; the rook's share is done in this block.
    to = relative_square(us, king_side ? SqG1 : SqC1);
    relocate_castling_pieces(us, from, rook_from, to, rook_to);
    const Piece rook = make_piece(us, Rook);
    st.placement_score += placement_table[rook][rook_to] - placement_table[rook][rook_from];
    k ^= zobrist_keys.piece_square[rook][rook_from] ^ zobrist_keys.piece_square[rook][rook_to];
  }

  if (captured) {
    Square capture_square = to;
    const Piece captured_piece = make_piece(them, captured);
    if (kind == EnPassant) {
      // The captured pawn stands one step behind the target: when White plays exd6, d6 (43) - 8 =
      // d5 (35).
      capture_square = to - pawn_push(us);
    }
    if (captured == Pawn)
      st.pawn_structure_key ^= zobrist_keys.piece_square[captured_piece][capture_square];
    else
      st.piece_material[them] -= PieceValue[Midgame][captured];
    // Must precede move_piece(), which overwrites the squares_ entry read here.
    remove_piece(capture_square);
    if (kind == EnPassant) squares_[capture_square] = NoPiece;
    k ^= zobrist_keys.piece_square[captured_piece][capture_square];
    // The count after removal is the index of the key to toggle: going from two knights to one
    // toggles entry 1.
    st.material_signature ^= zobrist_keys.piece_square[captured_piece][type_count_[them][captured]];
    if (eval_tables_) eval_tables_->material_entries.prefetch(st.material_signature);
    st.placement_score -= placement_table[captured_piece][capture_square];
    st.halfmove_clock = 0;
  }

  k ^= zobrist_keys.piece_square[pc][from] ^ zobrist_keys.piece_square[pc][to];

  if (st.en_passant_square != NoSquare) {
    k ^= zobrist_keys.en_passant[file_of(st.en_passant_square)];
    st.en_passant_square = NoSquare;
  }

  if (st.castle_rights && (castle_rights_lost_[from] | castle_rights_lost_[to])) {
    // Only rights still held are toggled, so none enters the key twice. The target square is
    // looked up too, so a capture there can end a right of the other side.
    const int lost = st.castle_rights & (castle_rights_lost_[from] | castle_rights_lost_[to]);
    k ^= zobrist_keys.castling[lost];
    st.castle_rights &= ~lost;
  }

  transposition_slots.prefetch(k);

  if (kind != Castling) move_piece(from, to);

  if (pt == Pawn) {
    // True only for a double step, in either direction: e2 (12) ^ e4 (28) = 16, while e2 ^ e3 =
    // 24.
    if ((int(from) ^ int(to)) == 16) {
      const Square passed = Square((from + to) / 2);
      // The square is recorded only when an enemy pawn attacks it, so a double step that allows no
      // such capture leaves no trace in the key.
      if (pawn_attacks(us, passed) & pieces(them, Pawn)) {
        st.en_passant_square = passed;
        k ^= zobrist_keys.en_passant[file_of(passed)];
        transposition_slots.prefetch(k);  // the key prefetched above lacked the en-passant file
      }
    } else if (kind == Promotion) {
      const PieceType promo = promotion_type(m);
      const Piece promoted = make_piece(us, promo);
      const Piece pawn = make_piece(us, Pawn);
      // The pawn already stands on the target, and the general updates count it there; the lines
      // below cancel that and enter the promoted piece instead.
      remove_piece(to);
      put_piece(promoted, to);
      k ^= zobrist_keys.piece_square[pawn][to] ^ zobrist_keys.piece_square[promoted][to];
      st.pawn_structure_key ^= zobrist_keys.piece_square[pawn][to];
      // put_piece() has already counted the new piece, hence the - 1: a first queen toggles entry
      // 0.
      st.material_signature ^= zobrist_keys.piece_square[promoted][type_count_[us][promo] - 1] ^
                               zobrist_keys.piece_square[pawn][type_count_[us][Pawn]];
      st.placement_score += placement_table[promoted][to] - placement_table[pawn][to];
      st.piece_material[us] += PieceValue[Midgame][promo];
    }
    st.pawn_structure_key ^= zobrist_keys.piece_square[pc][from] ^ zobrist_keys.piece_square[pc][to];
    if (eval_tables_) eval_tables_->pawn_entries.prefetch(st.pawn_structure_key);
    st.halfmove_clock = 0;
  }

  st.placement_score += placement_table[pc][to] - placement_table[pc][from];
  st.full_key = k;
  st.last_captured = captured;
  st.checking_pieces = 0;

  if (gives_check) {
    // These moves change the piece type or touch more than two squares, so the checkers are read
    // off the finished board.
    if (kind != Normal) {
      st.checking_pieces = attackers_of(king_square(them)) & pieces(us);
    } else {
      if (has_square(ctx.check_squares[pt], to)) st.checking_pieces |= square_mask[to];
      if (ctx.discoverers && has_square(ctx.discoverers, from)) {
        // A moving rook cannot uncover a check along a rank or file, because it would already have
        // been giving that check itself; the same holds for a bishop on diagonals.
        if (pt != Rook)
          st.checking_pieces |= rook_attacks(ctx.their_king, occupied()) & pieces(us, Rook, Queen);
        if (pt != Bishop)
          st.checking_pieces |= bishop_attacks(ctx.their_king, occupied()) & pieces(us, Bishop, Queen);
      }
    }
  }
  side_to_move_ = them;
}

void Position::unmake_move(Move m) {
  side_to_move_ = ~side_to_move_;
  const Color us = side_to_move_, them = ~us;
  const Square from = from_square(m);
  Square to = to_square(m);
  const MoveKind kind = move_kind(m);

  if (kind == Promotion) {
    remove_piece(to);
    squares_[to] = NoPiece;
    put_piece(make_piece(us, Pawn), to);
    move_piece(to, from);
  } else if (kind == Castling) {
    const bool king_side = from < to;
    const Square rook_to = relative_square(us, king_side ? SqF1 : SqD1);
    const Square king_to = relative_square(us, king_side ? SqG1 : SqC1);
    relocate_castling_pieces(us, king_to, rook_to, from, to);
  } else {
    move_piece(to, from);
  }

  // The mover has left the target by now, and last_captured must be read before state_ steps back.
  if (state_->last_captured) {
    if (kind == EnPassant) to = to - pawn_push(us);
    put_piece(make_piece(them, state_->last_captured), to);
  }
  state_ = state_->prior;
  --game_ply_;
}

void Position::make_null_move(PositionState& st) {
  // Copies the whole record, checking_pieces included, so a null move suits only a side that is
  // not in check.
  st = *state_;
  st.prior = state_;
  state_ = &st;
  if (st.en_passant_square != NoSquare) {
    st.full_key ^= zobrist_keys.en_passant[file_of(st.en_passant_square)];
    st.en_passant_square = NoSquare;
  }
  st.full_key ^= zobrist_keys.side;
  ++st.halfmove_clock;
  st.plies_since_null = 0;
  side_to_move_ = ~side_to_move_;
  transposition_slots.prefetch(st.full_key);
}

void Position::unmake_null_move() {
  // No piece moved and game_ply_ was not advanced, so the prior record and the side are all there
  // is to restore.
  state_ = state_->prior;
  side_to_move_ = ~side_to_move_;
}
