/*
 * Builds a position from FEN text, writes it back, copies it, and recomputes from the board the
 * keys and scores that a position carries along. set_fen clears everything, places the pieces,
 * reads side, castling, en passant and counters in text order, and only then sums the derived
 * values, because they depend on all of these. It tolerates malformed text, while fen_error
 * applies strict rules and reports the first one broken. The random keys and the placement table
 * are shared globals that init_board must fill before a position is set up.
 */
#include "board/position.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "base/rand64.h"
#include "board/movegen.h"
#include "board/notation.h"

// Only the white half is written here; init_position copies it to the indexes from 8 up for Black.
// The king counts as 0.
Value PieceValue[2][16] = {
    {0, PawnValueMg, KnightValueMg, BishopValueMg, RookValueMg, QueenValueMg, 0},
    {0, PawnValueEg, KnightValueEg, BishopValueEg, RookValueEg, QueenValueEg, 0},
};

ZobristKeys zobrist_keys;
PhaseScore placement_table[16][64];

namespace {

constexpr PhaseScore S(int mg, int eg) { return make_score(mg, eg); }

// [type][rank 1..8][file a..d]; files e..h mirror files d..a.
constexpr PhaseScore PlacementBonus[7][8][4] = {
    {},
    {// Pawn
     {S(0, 0), S(0, 0), S(0, 0), S(0, 0)},
     {S(-20, -8), S(-6, -8), S(4, -8), S(14, -8)},
     {S(-20, -8), S(-6, -8), S(9, -8), S(34, -8)},
     {S(-20, -8), S(-6, -8), S(17, -8), S(54, -8)},
     {S(-20, -8), S(-6, -8), S(17, -8), S(34, -8)},
     {S(-20, -8), S(-6, -8), S(9, -8), S(14, -8)},
     {S(-20, -8), S(-6, -8), S(4, -8), S(14, -8)},
     {S(0, 0), S(0, 0), S(0, 0), S(0, 0)}},
    {// Knight
     {S(-135, -104), S(-107, -79), S(-80, -55), S(-67, -42)},
     {S(-93, -79), S(-67, -55), S(-39, -30), S(-25, -17)},
     {S(-53, -55), S(-25, -30), S(1, -6), S(13, 5)},
     {S(-25, -42), S(1, -17), S(27, 5), S(41, 18)},
     {S(-11, -42), S(13, -17), S(41, 5), S(55, 18)},
     {S(-11, -55), S(13, -30), S(41, -6), S(55, 5)},
     {S(-53, -79), S(-25, -55), S(1, -30), S(13, -17)},
     {S(-193, -104), S(-67, -79), S(-39, -55), S(-25, -42)}},
    {// Bishop
     {S(-40, -59), S(-40, -42), S(-35, -35), S(-30, -26)},
     {S(-17, -42), S(0, -26), S(-4, -18), S(0, -11)},
     {S(-13, -35), S(-4, -18), S(8, -11), S(4, -4)},
     {S(-8, -26), S(0, -11), S(4, -4), S(17, 4)},
     {S(-8, -26), S(0, -11), S(4, -4), S(17, 4)},
     {S(-13, -35), S(-4, -18), S(8, -11), S(4, -4)},
     {S(-17, -42), S(0, -26), S(-4, -18), S(0, -11)},
     {S(-17, -59), S(-17, -42), S(-13, -35), S(-8, -26)}},
    {// Rook
     {S(-12, 3), S(-7, 3), S(-2, 3), S(2, 3)},
     {S(-12, 3), S(-7, 3), S(-2, 3), S(2, 3)},
     {S(-12, 3), S(-7, 3), S(-2, 3), S(2, 3)},
     {S(-12, 3), S(-7, 3), S(-2, 3), S(2, 3)},
     {S(-12, 3), S(-7, 3), S(-2, 3), S(2, 3)},
     {S(-12, 3), S(-7, 3), S(-2, 3), S(2, 3)},
     {S(-12, 3), S(-7, 3), S(-2, 3), S(2, 3)},
     {S(-12, 3), S(-7, 3), S(-2, 3), S(2, 3)}},
    {// Queen
     {S(8, -80), S(8, -54), S(8, -42), S(8, -30)},
     {S(8, -54), S(8, -30), S(8, -18), S(8, -6)},
     {S(8, -42), S(8, -18), S(8, -6), S(8, 6)},
     {S(8, -30), S(8, -6), S(8, 6), S(8, 18)},
     {S(8, -30), S(8, -6), S(8, 6), S(8, 18)},
     {S(8, -42), S(8, -18), S(8, -6), S(8, 6)},
     {S(8, -54), S(8, -30), S(8, -18), S(8, -6)},
     {S(8, -80), S(8, -54), S(8, -42), S(8, -30)}},
    {// King
     {S(287, 18), S(311, 77), S(262, 105), S(214, 135)},
     {S(262, 77), S(287, 135), S(238, 165), S(190, 193)},
     {S(214, 105), S(238, 165), S(190, 193), S(142, 222)},
     {S(190, 135), S(214, 193), S(167, 222), S(119, 251)},
     {S(167, 135), S(190, 193), S(142, 222), S(94, 251)},
     {S(142, 105), S(167, 165), S(119, 193), S(69, 222)},
     {S(119, 77), S(142, 135), S(94, 165), S(46, 193)},
     {S(94, 18), S(119, 77), S(69, 105), S(21, 135)}},
};

// The result doubles as the piece code: pc >> 3 is the colour and pc & 7 the type. NUL is refused
// explicitly because strchr also matches the string's terminator.
int piece_index(char c) {
  const char* p = std::strchr(PieceChars, c);
  return (c != ' ' && c != '\0' && p) ? int(p - PieceChars) : -1;
}

// Reads a decimal number after blanks; missing numbers read as 0, huge ones are clamped.
int read_counter(const std::string& text, size_t& i) {
  while (i < text.size() && text[i] == ' ') ++i;
  long long n = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Clamping after each digit keeps n at or below 1048576, so the next multiplication by ten
    // cannot overflow, however long the digit run.
    n = std::min<long long>(n * 10 + (text[i++] - '0'), 1 << 20);
  }
  return negative ? 0 : int(n);
}

}  // namespace

// Fills the random keys, then the placement table. The order of the draws decides which number
// each key gets, so reordering these loops or adding a draw in the middle changes the hash keys.
void init_position() {
  Rand64 rng;
  for (int c = White; c <= Black; ++c)
    for (int pt = Pawn; pt <= King; ++pt)
      for (int s = 0; s < 64; ++s) zobrist_keys.piece_square[c * 8 + pt][s] = rng.next();
  for (int f = 0; f < 8; ++f) zobrist_keys.en_passant[f] = rng.next();
  HashKey single[4] = {};
  for (int set = 1; set < 16; ++set) {
    zobrist_keys.castling[set] = 0;
    for (int bit = 0; bit < 4; ++bit) {
      if (!(set & (1 << bit))) continue;
      // A right's own key is drawn the first time its bit turns up, with 0 meaning not drawn yet;
      // larger sets xor the keys of their members. Set 1 draws the first key, set 2 the second,
      // and set 3 is the xor of both without a new draw.
      if (!single[bit]) single[bit] = rng.next();
      zobrist_keys.castling[set] ^= single[bit];
    }
  }
  zobrist_keys.castling[0] = 0;
  zobrist_keys.side = rng.next();
  zobrist_keys.exclusion = rng.next();

  for (int pt = Pawn; pt <= King; ++pt) {
    PieceValue[Midgame][8 + pt] = PieceValue[Midgame][pt];
    PieceValue[Endgame][8 + pt] = PieceValue[Endgame][pt];
    for (int s = 0; s < 64; ++s) {
      const int file = std::min(s & 7, 7 - (s & 7));
      const PhaseScore v =
          make_score(PieceValue[Midgame][pt], PieceValue[Endgame][pt]) + PlacementBonus[pt][s >> 3][file];
      placement_table[pt][s] = v;
      // s ^ 56 flips the rank and keeps the file, so g1 (6) maps to g8 (62). A black knight on g8
      // scores the exact negative of a white one on g1, and a plain sum over the board is White's
      // lead.
      placement_table[8 + pt][s ^ 56] = -v;
    }
  }
}

// Repeated or concurrent calls do the work once, and a caller arriving in the middle waits for it
// to finish.
void init_board() {
  static std::once_flag once;
  std::call_once(once, [] {
    init_bitboards();
    init_position();
  });
}

// ---------------------------------------------------------------- copying

void detach_from_root_state(SetupStateList& states) {
  // The oldest listed state may link to one kept outside the list. Copying that one to the front
  // and relinking removes the dependence on its outside storage. The list must not be empty; a
  // null link means there is nothing to bring in.
  const PositionState* root = states.front().prior;
  if (!root) return;
  states.push_front(*root);
  states[1].prior = &states.front();
}

Position::Position(const Position& other) { *this = other; }

Position& Position::operator=(const Position& other) {
  if (this == &other) return *this;
  // The raw copy also brings over state_, which still points at the other position's state. The
  // next two lines take a private copy of that state and point at it. Its prior link is left
  // alone, so looking further back needs the source's earlier states to be still alive.
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Position));
  root_state_ = *other.state_;
  state_ = &root_state_;
  node_count_ = 0;
  return *this;
}

// ---------------------------------------------------------------- FEN

void Position::clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(Position));
  // Zero is a real square (a1), so fields that can mean no square need their marker put back after
  // the memset.
  root_state_.en_passant_square = NoSquare;
  state_ = &root_state_;
  for (auto& by_colour : square_lists_)
    for (auto& list : by_colour)
      for (Square& s : list) s = NoSquare;
  for (Square& s : castle_rook_from_) s = NoSquare;
}

void Position::set_fen(const std::string& fen, bool chess960, EvalCacheSlots* owner) {
  clear();
  size_t i = 0;

  // Placement from a8; squares off the board (malformed text) are skipped.
  int sq = SqA8;
  // Squares run from a1 = 0 to h8 = 63. A full rank 8 takes sq from 56 to 64, and the slash
  // subtracts 16 to reach 48, which is a7.
  for (; i < fen.size() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    const int pc = piece_index(c);
    if (std::isdigit(static_cast<unsigned char>(c)))
      sq += c - '0';
    else if (c == '/')
      sq -= 16;
    else if (pc > 0) {
      // A square list holds 16 entries, so a seventeenth piece of one kind is dropped, as is a
      // piece aimed at an occupied square. sq advances all the same, which keeps the following
      // pieces in place.
      if (is_on_board(sq) && is_empty(Square(sq)) && type_count_[pc >> 3][pc & 7] < 16)
        put_piece(Piece(pc), Square(sq));
      ++sq;
    }
    sq = std::clamp(sq, -1024, 1024);
  }
  if (i < fen.size()) ++i;

  side_to_move_ = (i < fen.size() && fen[i] == 'w') ? White : Black;
  // Skips the letter and the blank behind it. i may now lie past the end, so later reads test it
  // against the size first.
  i += 2;

  for (; i < fen.size() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    const Color color = std::islower(static_cast<unsigned char>(c)) ? Black : White;
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    const Rank first = relative_rank(color, Rank1);
    const Piece rook = make_piece(color, Rook);
    Square rook_from = NoSquare;
    if (upper == 'K' || upper == 'Q') {
      const int step = upper == 'K' ? -1 : 1;
      // K and Q pick the outermost rook, scanning from the h-file or the a-file. With rooks on f1
      // and h1, K names h1; a file letter, handled below, can name the inner one.
      for (int f = upper == 'K' ? FileH : FileA; f >= FileA && f <= FileH; f += step)
        if (piece_on(make_square(File(f), first)) == rook) {
          rook_from = make_square(File(f), first);
          break;
        }
    } else if (upper >= 'A' && upper <= 'H') {
      rook_from = make_square(File(upper - 'A'), first);
    }
    // A right needs its king on the first rank and a rook on the named square.
    if (rook_from != NoSquare && piece_on(rook_from) == rook && count(color, King) > 0 &&
        rank_of(king_square(color)) == first)
      add_castling_right(color, rook_from);
  }
  if (i < fen.size()) ++i;

  if (i + 1 < fen.size() && fen[i] >= 'a' && fen[i] <= 'h' && (fen[i + 1] == '3' || fen[i + 1] == '6')) {
    const Square ep = make_square(File(fen[i] - 'a'), Rank(fen[i + 1] - '1'));
    const Color us = side_to_move_;
    // With White to move and e6 given, a black pawn must stand on e5, and both e6 and e7 must be
    // empty.
    const int up = pawn_push(us);
    // Only a square a double step of the other side can just have produced.
    const bool produced = relative_rank(us, ep) == Rank6 && piece_on(ep - up) == make_piece(~us, Pawn) &&
                          is_empty(ep) && is_empty(ep + up);
    // Kept only when a pawn of the side to move attacks the square. Otherwise it stays NoSquare,
    // so full_key does not tell apart positions that differ only in an en-passant square no pawn
    // attacks.
    if (produced && (attackers_of(ep) & pieces(us, Pawn))) root_state_.en_passant_square = ep;
    i += 2;
  }
  while (i < fen.size() && fen[i] != ' ') ++i;

  root_state_.halfmove_clock = read_counter(fen, i);
  const int full_move = read_counter(fen, i);
  // Black to move on move 12 gives 2 * 11 + 1 = 23 plies, which to_fen turns back into (23 - 1) /
  // 2 + 1 = 12. A move number of 0, or none, is held at 0 before Black's ply is added.
  game_ply_ = std::max(2 * (full_move - 1), 0) + (side_to_move_ == Black ? 1 : 0);

  root_state_.full_key = compute_full_key();
  root_state_.pawn_structure_key = compute_pawn_key();
  root_state_.material_signature = compute_material_signature();
  root_state_.placement_score = compute_placement_score();
  root_state_.piece_material[White] = compute_piece_material(White);
  root_state_.piece_material[Black] = compute_piece_material(Black);
  if (count(side_to_move_, King) > 0)
    root_state_.checking_pieces = attackers_of(king_square(side_to_move_)) & pieces(~side_to_move_);
  root_state_.last_captured = NoPieceType;
  chess960_ = chess960;
  eval_tables_ = owner;
}

// Needs king and rook already placed on the side's first rank, which set_fen checks before
// calling. The wing follows from where the rook stands relative to the king, not from the letter
// in the text.
void Position::add_castling_right(Color c, Square rook_from) {
  const Square k = king_square(c);
  const CastlingSide side = k >= rook_from ? QueenSide : KingSide;
  const int index = castling_index(c, side);
  const CastlingRight right = castling_right(c, side);
  root_state_.castle_rights |= right;
  castle_rights_lost_[k] |= right;
  castle_rights_lost_[rook_from] |= right;
  castle_rook_from_[index] = rook_from;

  const Square king_to = relative_square(c, side == KingSide ? SqG1 : SqC1);
  const Square rook_to = relative_square(c, side == KingSide ? SqF1 : SqD1);
  Bitboard path = 0;
  for (Square s = std::min(rook_from, rook_to); s <= std::max(rook_from, rook_to); ++s)
    path |= square_mask[s];
  for (Square s = std::min(k, king_to); s <= std::max(k, king_to); ++s) path |= square_mask[s];
  // With the king on e1 and the rook on a1, the rook covers a1 to d1 and the king c1 to e1;
  // without the two starting squares, b1, c1 and d1 remain. In Chess960 one piece may start inside
  // the other's path, hence both squares are removed at the end.
  castle_path_[index] = path & ~square_mask[k] & ~square_mask[rook_from];
}

std::string Position::to_fen() const {
  std::string fen;
  for (int r = Rank8; r >= Rank1; --r) {
    int empty = 0;
    for (int f = FileA; f <= FileH; ++f) {
      const Piece pc = piece_on(make_square(File(f), Rank(r)));
      if (pc == NoPiece) {
        ++empty;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += PieceChars[pc];
    }
    if (empty) fen += char('0' + empty);
    if (r > Rank1) fen += '/';
  }
  fen += side_to_move_ == White ? " w " : " b ";

  static constexpr char Letters[4] = {'K', 'Q', 'k', 'q'};
  bool any = false;
  for (int index = 0; index < 4; ++index) {
    // The same index is the bit number in the rights and the slot in castle_rook_from_; values
    // below 2 belong to White.
    if (!(castle_rights() & (1 << index))) continue;
    any = true;
    if (!chess960_)
      fen += Letters[index];
    else
      fen += char((index < 2 ? 'A' : 'a') + file_of(castle_rook_from_[index]));
  }
  if (!any) fen += '-';

  const Square ep = en_passant_square();
  fen += ep == NoSquare ? " - " : " " + square_to_text(ep) + " ";
  const int moves = (game_ply_ - (side_to_move_ == Black ? 1 : 0)) / 2 + 1;
  return fen + std::to_string(halfmove_clock()) + " " + std::to_string(moves);
}

// ---------------------------------------------------------------- from-scratch sums

HashKey Position::compute_full_key() const {
  HashKey k = zobrist_keys.castling[castle_rights()];
  for (Bitboard b = occupied(); b;) {
    const Square s = pop_lsb(b);
    k ^= zobrist_keys.piece_square[piece_on(s)][s];
  }
  if (en_passant_square() != NoSquare) k ^= zobrist_keys.en_passant[file_of(en_passant_square())];
  if (side_to_move_ == Black) k ^= zobrist_keys.side;
  return k;
}

HashKey Position::compute_pawn_key() const {
  HashKey k = 0;
  for (Bitboard b = pieces(Pawn); b;) {
    const Square s = pop_lsb(b);
    k ^= zobrist_keys.piece_square[piece_on(s)][s];
  }
  return k;
}

HashKey Position::compute_material_signature() const {
  HashKey k = 0;
  // Borrows the square index as a counter: two white knights xor the knight keys of squares 0 and
  // 1, wherever they stand. The signature thus depends on the piece counts alone, and kings are
  // left out.
  for (int c = White; c <= Black; ++c)
    for (int pt = Pawn; pt <= Queen; ++pt)
      for (int n = 0; n < type_count_[c][pt]; ++n) k ^= zobrist_keys.piece_square[c * 8 + pt][n];
  return k;
}

PhaseScore Position::compute_placement_score() const {
  // Summed with wrap-around: unvalidated text may hold far more pieces than a game can.
  uint32_t score = 0;
  for (Bitboard b = occupied(); b;) {
    const Square s = pop_lsb(b);
    score += uint32_t(placement_table[piece_on(s)][s]);
  }
  return PhaseScore(score);
}

Value Position::compute_piece_material(Color c) const {
  Value v = 0;
  // Pawns are left out. The white half of PieceValue serves both colours, as the two halves hold
  // the same numbers.
  for (int pt = Knight; pt <= Queen; ++pt) v += PieceValue[Midgame][pt] * type_count_[c][pt];
  return v;
}

HashKey Position::exclusion_key() const { return state_->full_key ^ zobrist_keys.exclusion; }

// ---------------------------------------------------------------- development commands

std::string Position::describe() const {
  static const std::string Border = "+---+---+---+---+---+---+---+---+";
  static const std::string EvenRank = "|   | . |   | . |   | . |   | . |";  // ranks 8, 6, 4, 2
  static const std::string OddRank = "| . |   | . |   | . |   | . |   |";   // ranks 7, 5, 3, 1
  std::string text = "\n" + Border;
  for (int r = Rank8; r >= Rank1; --r) {
    std::string line = (r % 2 == 1) ? EvenRank : OddRank;
    for (int f = FileA; f <= FileH; ++f) {
      const Piece pc = piece_on(make_square(File(f), Rank(r)));
      if (pc != NoPiece) line[2 + 4 * f] = PieceChars[pc];
    }
    text += "\n" + line + "\n" + Border;
  }
  text += "\nFen: " + to_fen() + "\nKey: " + hex_key(full_key()) + "\nCheckers: ";
  for (Bitboard b = checking_pieces(); b;) text += square_to_text(pop_lsb(b)) + " ";
  text += "\nLegal moves: ";
  for (const ScoredMove& m : LegalMoveList(*this)) text += move_to_san(*this, m.move) + " ";
  return text;
}

std::string Position::key_text() const {
  return "position key: " + hex_key(full_key()) + "\nmaterial key: " + hex_key(material_signature()) +
         "\npawn key:     " + hex_key(pawn_structure_key());
}

// Swaps the two sides by rewriting the FEN text: ranks in reverse order, letter case flipped, the
// other side to move. The counters and the Chess960 setting carry over.
void Position::mirror() {
  const std::string fen = to_fen();
  std::istringstream in(fen);
  std::string placement, side, castling, ep;
  in >> placement >> side >> castling >> ep;
  std::string rest;
  std::getline(in, rest);

  std::vector<std::string> ranks;
  std::stringstream rank_stream(placement);
  for (std::string rank; std::getline(rank_stream, rank, '/');) ranks.push_back(rank);
  std::string flipped;
  for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) flipped += (flipped.empty() ? "" : "/") + *it;
  flipped += " ";
  // Written in capitals because the case swap below runs over this letter too: w becomes B here
  // and ends as b.
  flipped += side == "w" ? "B " : "W ";
  flipped += castling + " ";
  for (char& c : flipped)
    c = std::islower(static_cast<unsigned char>(c)) ? char(std::toupper(static_cast<unsigned char>(c)))
                                                    : char(std::tolower(static_cast<unsigned char>(c)));
  if (ep != "-" && ep.size() == 2) ep[1] = ep[1] == '3' ? '6' : '3';
  // rest still starts with its blank, so the parts join correctly. chess960_ and eval_tables_ are
  // passed by value and so survive the clear() inside set_fen.
  set_fen(flipped + ep + rest, chess960_, eval_tables_);
}

// Compares the redundant forms of the position with each other and the carried sums with fresh
// ones, and names the first mismatch. The bitboards come first because later tests lean on them.
std::string Position::consistency_error() const {
  if (occupied() != (pieces(White) | pieces(Black))) return "occupancy differs from the colour sets";
  if (pieces(White) & pieces(Black)) return "colour sets overlap";
  for (int c = White; c <= Black; ++c) {
    int total = 0;
    for (int pt = Pawn; pt <= King; ++pt) {
      const int n = type_count_[c][pt];
      total += n;
      if (popcount(pieces(Color(c), PieceType(pt))) != n) return "type count differs from the bitboard";
      for (int k = 0; k < 16; ++k) {
        const Square s = square_lists_[c][pt][k];
        if (k >= n) {
          if (s != NoSquare) return "stale square list entry";
          continue;
        }
        // list_slot_ is the reverse of the list: the square in slot k must itself record k.
        if (!is_on_board(s) || piece_on(s) != make_piece(Color(c), PieceType(pt)) || list_slot_[s] != k)
          return "square list disagrees with the board";
      }
    }
    if (total != type_count_[c][NoPieceType]) return "colour total is wrong";
  }
  for (int s = 0; s < 64; ++s) {
    const Piece pc = squares_[s];
    // The two sides should be opposites. Equal means an empty square marked occupied, or a piece
    // on a square marked empty.
    if ((pc == NoPiece) == has_square(occupied(), Square(s))) return "square array differs from occupancy";
    if (pc != NoPiece && !has_square(pieces(color_of(pc), type_of(pc)), Square(s)))
      return "square array differs from the type sets";
  }
  if (full_key() != compute_full_key()) return "full key is wrong";
  if (pawn_structure_key() != compute_pawn_key()) return "pawn key is wrong";
  if (material_signature() != compute_material_signature()) return "material signature is wrong";
  if (placement_score() != compute_placement_score()) return "placement score is wrong";
  for (int c = White; c <= Black; ++c)
    if (piece_material(Color(c)) != compute_piece_material(Color(c))) return "piece material is wrong";
  if (count(side_to_move_, King) &&
      checking_pieces() != (attackers_of(king_square(side_to_move_)) & pieces(~side_to_move_)))
    return "checking pieces are wrong";
  return "";
}

// ---------------------------------------------------------------- validation

std::optional<std::string> fen_error(const std::string& fen) {
  std::vector<std::string> fields;
  size_t end = fen.find_last_not_of(' ');
  if (end == std::string::npos) return "empty position text";
  const std::string text = fen.substr(0, end + 1);
  for (size_t start = 0;;) {
    const size_t blank = text.find(' ', start);
    fields.push_back(text.substr(start, blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  for (const std::string& f : fields)
    if (f.empty()) return "fields must be separated by single blanks";
  if (fields.size() < 2) return "missing side to move";
  if (fields.size() > 6) return "too many fields";

  auto unknown = [](char c) {
    char reason[32];
    std::snprintf(reason, sizeof reason, "unexpected character '%c'", c);
    return std::string(reason);
  };
  // strchr finds the terminator when asked for NUL, so an embedded NUL needs the second test.
  for (char c : fields[0])
    if (!std::strchr("PNBRQKpnbrqk12345678/", c) || c == '\0') return unknown(c);
  if (fields[1] != "w" && fields[1] != "b") return "side to move must be w or b";
  // Only the letters are checked. A right that the pieces do not support passes here and is
  // dropped by set_fen, and the same goes for a well-formed en-passant square.
  if (fields.size() > 2 && fields[2] != "-")
    for (char c : fields[2])
      if (!std::strchr("KQkqABCDEFGHabcdefgh", c) || c == '\0') return unknown(c);
  if (fields.size() > 3 && fields[3] != "-" &&
      (fields[3].size() != 2 || fields[3][0] < 'a' || fields[3][0] > 'h' ||
       (fields[3][1] != '3' && fields[3][1] != '6')))
    return "bad en-passant square";
  for (size_t k = 4; k < fields.size(); ++k)
    for (char c : fields[k])
      if (!std::isdigit(static_cast<unsigned char>(c))) return unknown(c);

  // Board shape, kings, pawns and piece counts.
  int ranks = 0, squares = 0;
  int counts[2][8] = {};
  for (char c : fields[0]) {
    if (c == '/') {
      if (squares != 8) return "expected 8 ranks of 8 squares";
      ++ranks, squares = 0;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      squares += c - '0';
    } else {
      const int pc = piece_index(c);
      // The text starts with rank 8, so no slash yet means rank 7 counting from 0. piece_index
      // cannot return -1 here, as fields[0] has passed the character test.
      const int rank = 7 - ranks;
      if ((pc & 7) == Pawn && (rank == 0 || rank == 7)) return "pawn on the first or last rank";
      ++counts[pc >> 3][pc & 7];
      ++counts[pc >> 3][NoPieceType];
      ++squares;
    }
    if (squares > 8) return "expected 8 ranks of 8 squares";
  }
  if (ranks != 7 || squares != 8) return "expected 8 ranks of 8 squares";
  for (int c = White; c <= Black; ++c) {
    if (counts[c][King] != 1) return "each side needs exactly one king";
    if (counts[c][NoPieceType] > 16) return "more than 16 pieces for one side";
    if (counts[c][Pawn] > 8) return "more than 8 pawns for one side";
    // Promotions are bounded by the missing pawns; this also bounds the move count.
    const int promoted = std::max(counts[c][Knight] - 2, 0) + std::max(counts[c][Bishop] - 2, 0) +
                         std::max(counts[c][Rook] - 2, 0) + std::max(counts[c][Queen] - 1, 0);
    // Five pawns, three queens and three knights need 1 + 2 = 3 promotions, and 8 - 5 = 3 pawns
    // are missing, so that passes. With six pawns only two are missing and the text is refused.
    if (promoted > 8 - counts[c][Pawn]) return "more promoted pieces than missing pawns";
  }

  Position pos;
  pos.set_fen(text, false, nullptr);
  // Each side is known to have one king by now, so king_square has an answer. If the side to move
  // already attacks the other king, the previous move left it in check, which the rules of chess
  // forbid.
  const Color them = ~pos.side_to_move();
  if (pos.attackers_of(pos.king_square(them)) & pos.pieces(pos.side_to_move()))
    return "the side not to move is in check";
  return std::nullopt;
}
