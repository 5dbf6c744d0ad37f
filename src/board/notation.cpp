/*
 * Writes squares, hash keys and moves as text and reads moves back. Neither reader builds a move
 * from its text: uci_to_move() prints each legal move and compares, while san_to_move() parses the
 * text into a SanPattern and tests each legal move against it, so what they return comes from the
 * move generator. In the other direction, move_to_san() takes the shortest origin from
 * disambiguation() and plays the move on a copy of the board to tell check from mate.
 */
#include "board/notation.h"

#include <cctype>
#include <cstring>
#include <optional>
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
  // The move's destination is the rook's square, so king e1 with rook h1 prints as e1h1 in
  // Chess960 and as e1g1 otherwise.
  if (move_kind(m) == Castling && !chess960) to = make_square(to > from ? FileG : FileC, rank_of(from));
  std::string text = square_to_text(from) + square_to_text(to);
  if (move_kind(m) == Promotion) text += " pnbrqk"[promotion_type(m)];
  return text;
}

Move uci_to_move(const Position& pos, std::string& text) {
  if (text.size() == 5) text[4] = char(std::tolower(static_cast<unsigned char>(text[4])));
  // Comparing printed text means castling must be spelled as move_to_uci() spells it for this
  // game's chess960 setting, and "0000" finds nothing.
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
  // Looking back from the destination finds the pieces that reach it. The mover still counts as
  // occupied, so with rooks on a1 and b1 the one on a1 is hidden from d1 and needs no
  // disambiguation.
  Bitboard others = piece_attacks(pc, to, pos.occupied()) & pos.pieces(us, type_of(pc)) & ~square_mask[from];
  const Bitboard pinned = pos.line_blockers(pos.king_square(us), ~us, us);
  for (Bitboard b = others; b;) {
    const Square s = pop_lsb(b);
    // A rival that may not legally make the move causes no ambiguity. The loop walks a copy, so
    // clearing bits in others does not disturb it.
    if (!pos.is_legal(encode_move(s, to), pinned)) others ^= square_mask[s];
  }
  if (!others) return "";
  // The file is preferred, even when the rival shares neither file nor rank: knights b1 and f3
  // give Nbd2. Rooks a1 and a5 share the file, giving R1a3. A queen on h4 with others on e4 and h1
  // shares both, giving Qh4e1.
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
    // The destination of an en passant capture is empty, so the move kind has to be tested as
    // well.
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
    // The move is known to give check here, so having no legal reply means mate.
    san += LegalMoveList(after).size() ? '+' : '#';
  }
  return san;
}

namespace {

// What a SAN text names: moved piece type, destination, promotion and the origin's
// file and rank when given (-1 otherwise), or a castling side.
struct SanPattern {
  PieceType piece = Pawn;
  int to = -1;
  int from_file = -1;
  int from_rank = -1;
  PieceType promotion = NoPieceType;
  int castling = -1;  // CastlingSide
};

bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }

PieceType piece_from_letter(char c) {
  const char* p = std::strchr("PNBRQK", std::toupper(static_cast<unsigned char>(c)));
  // strchr also finds the terminating zero, so c is tested to keep a NUL byte from passing as a
  // piece.
  return p && c ? PieceType(int(Pawn) + int(p - "PNBRQK")) : NoPieceType;
}

// Works from the end of the text towards its front. "Nb1xd2+" loses "+", then "N", then gives d2
// as destination, drops "x", and reads rank 1 and file b; anything left over rejects the text.
std::optional<SanPattern> read_san_pattern(std::string s) {
  while (!s.empty() && std::strchr("+#!?", s.back())) s.pop_back();
  SanPattern p;
  if (s == "O-O" || s == "0-0") p.castling = KingSide;
  if (s == "O-O-O" || s == "0-0-0") p.castling = QueenSide;
  if (p.castling >= 0) return p;
  // Promotion at the end: "=Q", or the piece letter straight after the rank.
  if (s.size() >= 2 && piece_from_letter(s.back()) >= Knight && piece_from_letter(s.back()) <= Queen &&
      (s[s.size() - 2] == '=' || is_rank(s[s.size() - 2]))) {
    p.promotion = piece_from_letter(s.back());
    s.pop_back();
    if (s.back() == '=') s.pop_back();
  }
  // An upper-case letter is required, so the b of "bxc3" stays a file and is not taken for a
  // bishop.
  if (!s.empty() && std::isupper(static_cast<unsigned char>(s[0]))) {
    p.piece = piece_from_letter(s[0]);
    if (p.piece == NoPieceType) return std::nullopt;
    s.erase(0, 1);
  }
  if (s.size() < 2 || !is_file(s[s.size() - 2]) || !is_rank(s.back())) return std::nullopt;
  p.to = make_square(File(s[s.size() - 2] - 'a'), Rank(s.back() - '1'));
  s.resize(s.size() - 2);
  if (!s.empty() && (s.back() == 'x' || s.back() == ':' || s.back() == '-')) s.pop_back();
  if (!s.empty() && is_rank(s.back())) p.from_rank = s.back() - '1', s.pop_back();
  if (!s.empty() && is_file(s.back())) p.from_file = s.back() - 'a', s.pop_back();
  if (!s.empty()) return std::nullopt;
  return p;
}

bool matches(const Position& pos, Move m, const SanPattern& p) {
  const Square from = from_square(m);
  if (p.castling >= 0) return move_kind(m) == Castling && (p.castling == KingSide) == (to_square(m) > from);
  // Castling is excluded because its destination is the rook's square: "Kh1" would otherwise match
  // castling with a rook on h1.
  if (move_kind(m) == Castling || type_of(pos.moved_piece(m)) != p.piece || to_square(m) != p.to)
    return false;
  if (p.from_file >= 0 && file_of(from) != p.from_file) return false;
  if (p.from_rank >= 0 && rank_of(from) != p.from_rank) return false;
  // Promotion must agree both ways: a bare "e8" matches none of a pawn's promotions, and "e4=Q"
  // matches no ordinary move.
  return is_promotion(m) ? promotion_type(m) == p.promotion : p.promotion == NoPieceType;
}

}  // namespace

SanReading san_to_move(const Position& pos, const std::string& san) {
  const std::optional<SanPattern> pattern = read_san_pattern(san);
  if (!pattern) return {};
  SanReading reading;
  for (const ScoredMove& m : LegalMoveList(pos)) {
    if (!matches(pos, m.move, *pattern)) continue;
    // A second match drops the first, so an ambiguous text yields no move at all.
    if (reading.move != NoMove) return {NoMove, SanError::Ambiguous};
    reading = {m.move, SanError::None};
  }
  return reading;
}
