/*
 * Turns squares, hash keys and moves into text, and finds the move that a UCI string names.
 * Reading goes through printing: uci_to_move prints the legal moves one by one and compares
 * strings, so move_to_uci alone decides which spellings are accepted. move_to_san reads the board,
 * so it needs the position as it stands before the move is played.
 */
#include "board/notation.h"

#include <cctype>
#include <sstream>

#include "board/movegen.h"

std::string hex_key(HashKey key) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, key >>= 4) text[i] = Digits[key & 15];
  return text;
}

std::string square_to_text(Square s) {
  if (!is_on_board(s)) return "-";
  return {file_char(file_of(s)), rank_char(rank_of(s))};
}

std::string move_to_uci(Move m, bool chess960) {
  if (m == NoMove) return "(none)";
  if (m == NullMove) return "0000";
  const Square from = from_square(m);
  Square to = to_square(m);
  // Castling is stored as king square to rook square. Standard chess wants the king's landing
  // square, so e1h1 prints as e1g1 and e1a1 as e1c1.
  if (move_kind(m) == Castling && !chess960) to = make_square(to > from ? FileG : FileC, rank_of(from));
  std::string text = square_to_text(from) + square_to_text(to);
  if (move_kind(m) == Promotion) text += " pnbrqk"[promotion_type(m)];
  return text;
}

Move uci_to_move(const Position& pos, std::string& text) {
  if (text.size() == 5) text[4] = char(std::tolower(static_cast<unsigned char>(text[4])));
  for (const ScoredMove& m : LegalMoveList(pos))
    if (move_to_uci(m.move, pos.is_chess960()) == text) return m.move;
  return NoMove;
}

Move uci_to_move(const Position& pos, const std::string& text) {
  std::string copy = text;
  return uci_to_move(pos, copy);
}

namespace {

// File, rank or whole square of the origin when another piece of the same
// kind could also legally reach the destination.
std::string disambiguation(const Position& pos, Move m) {
  const Square from = from_square(m), to = to_square(m);
  const Piece pc = pos.piece_on(from);
  const Color us = color_of(pc);
  // Attacks are looked up backwards, from the destination. That suits only pieces whose moves are
  // symmetric, which holds because move_to_san sends no pawns here.
  Bitboard others = piece_attacks(pc, to, pos.occupied()) & pos.pieces(us, type_of(pc)) & ~square_mask[from];
  const Bitboard pinned = pos.line_blockers(pos.king_square(us), ~us, us);
  for (Bitboard b = others; b;) {
    const Square s = pop_lsb(b);
    if (!pos.is_legal(encode_move(s, to), pinned)) others ^= square_mask[s];
  }
  if (!others) return "";
  // With knights on b1 and f3 both able to reach d2, no rival shares the b-file, so b1 gives Nbd2.
  // Rooks on a1 and a5 heading for a3 share the file, so the rank is used: R1a3.
  if (!(others & file_mask[file_of(from)])) return std::string(1, file_char(file_of(from)));
  if (others & rank_mask[rank_of(from)]) return square_to_text(from);
  return std::string(1, rank_char(rank_of(from)));
}

}  // namespace

std::string move_to_san(const Position& pos, Move m) {
  if (m == NoMove) return "(none)";
  if (m == NullMove) return "(null)";
  const Square from = from_square(m), to = to_square(m);
  std::string san;
  if (move_kind(m) == Castling) {
    san = from < to ? "O-O" : "O-O-O";
  } else {
    const PieceType pt = type_of(pos.piece_on(from));
    const bool capture = !pos.is_empty(to) || move_kind(m) == EnPassant;
    if (pt == Pawn) {
      if (capture) san += file_char(file_of(from));
    } else {
      san += " PNBRQK"[pt];
      san += disambiguation(pos, m);
    }
    if (capture) san += 'x';
    san += square_to_text(to);
    if (move_kind(m) == Promotion) {
      san += '=';
      san += " PNBRQK"[promotion_type(m)];
    }
  }
  const CheckContext ctx = check_context(pos);
  if (pos.move_gives_check(m, ctx)) {
    Position after(pos);
    PositionState st;
    after.make_move(m, st, ctx, true);
    // Reached only for checking moves, so stalemate gets no suffix.
    san += LegalMoveList(after).size() ? '+' : '#';
  }
  return san;
}
