/*
 * Judges endings with few pieces, where counting material misleads. Each ending has one object per
 * colour of the strong side: evaluation objects return a score from the side to move's view, while
 * scaling objects return a factor, or ScaleFactorNone when they have no verdict. EndgameRegistry
 * finds the objects for an exact set of pieces by material key, and the accessor functions hand
 * out those the registry does not hold. Many rules are written for one orientation of the board,
 * and squares are mirrored to fit before they are tested.
 */
#include "eval/endgames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/kpk_bitbase.h"

namespace {

// Drives a lone king toward the edge.
// clang-format off
constexpr int EdgeProximity[64] = {
  100, 90, 80, 70, 70, 80, 90, 100,
   90, 70, 60, 50, 50, 60, 70,  90,
   80, 60, 40, 30, 30, 40, 60,  80,
   70, 50, 30, 20, 20, 30, 50,  70,
   70, 50, 30, 20, 20, 30, 50,  70,
   80, 60, 40, 30, 30, 40, 60,  80,
   90, 70, 60, 50, 50, 60, 70,  90,
  100, 90, 80, 70, 70, 80, 90, 100,
};
// clang-format on

// Drives a lone king toward the a1 or h8 corner (KBNK, KBBKN).
// clang-format off
constexpr int CornerProximity[64] = {
  200, 190, 180, 170, 160, 150, 140, 130,
  190, 180, 170, 160, 150, 140, 130, 140,
  180, 170, 155, 140, 140, 125, 140, 150,
  170, 160, 140, 120, 110, 140, 150, 160,
  160, 150, 140, 110, 120, 140, 160, 170,
  150, 140, 125, 140, 140, 155, 170, 180,
  140, 130, 140, 150, 160, 170, 180, 190,
  130, 140, 150, 160, 170, 180, 190, 200,
};
// clang-format on

// By king distance.
constexpr int KingCloseness[8] = {0, 0, 100, 80, 60, 40, 20, 10};
// By the distance between the weak king and its knight: the further the knight strays, the better
// for the strong side. Two pieces never share a square, so index 0 is not reached.
constexpr int PieceRemoteness[8] = {0, 5, 20, 40, 60, 80, 90, 100};

// The most material a lone king's opponent is credited with.
constexpr Value KxkMaterialCap = 4 * QueenValueMg;
// The indices pick the largest entry of each table, 100 and 100, so this sum is the most the
// lone-king evaluation can return. If a table changes and its maximum moves, the indices here must
// follow, or the check no longer covers the worst case.
static_assert(ValueKnownWin + KxkMaterialCap + EdgeProximity[0] + KingCloseness[2] <= EvalLimit);

// The codes serve as template arguments that pick a specialisation of Endgame or Scaling. The
// primary templates declare evaluate and scale without a body, so using a code that has no
// specialisation fails to build.
enum EndgameCode {
  // Evaluation functions.
  CodeKXK,
  CodeKmmKm,
  CodeKPK,
  CodeKNNK,
  CodeKBNK,
  CodeKRKP,
  CodeKRKB,
  CodeKRKN,
  CodeKQKP,
  CodeKQKR,
  CodeKBBKN,
  // Scaling functions.
  CodeKNPK,
  CodeKNPKB,
  CodeKRPKR,
  CodeKRPKB,
  CodeKBPKB,
  CodeKBPKN,
  CodeKBPPKB,
  CodeKRPPKRP,
  CodeKBPsK,
  CodeKQKRPs,
  CodeKPsK,
  CodeKPKP
};

int file_distance(Square a, Square b) { return std::abs(file_of(a) - file_of(b)); }
int rank_distance(Square a, Square b) { return std::abs(rank_of(a) - rank_of(b)); }
int distance(Square a, Square b) { return square_distance[a][b]; }
// Squares are numbered rank by rank from a1, with the file in the low three bits. The exclusive-or
// with 56 inverts the rank bits, so b2 (9) becomes b7 (49); with 7, in flip_file, it inverts the
// file bits, so b2 becomes g2 (14).
Square flip_rank(Square s) { return Square(s ^ 56); }
Square flip_file(Square s) { return Square(s ^ 7); }

// At least one such piece must exist. For the registry's endings the material key implies it.
Square first_square(const Position& pos, Color c, PieceType pt) { return pos.square_list(c, pt)[0]; }

// Seen from the strong side playing up the board with its pawn on files a..d.
Square normalise(const Position& pos, Color strong, Square s) {
  // The pawn decides about the mirroring, not s, so that the squares of one position are all
  // turned alike. With Black strong and the pawn on g4, the pawn becomes b4 here and b5 after the
  // rank flip.
  if (file_of(first_square(pos, strong, Pawn)) >= FileE) s = flip_file(s);
  return strong == Black ? flip_rank(s) : s;
}

// A king-and-pawn-against-king question for the bitbase, normalised as above;
// the strong side's first pawn is the one asked about.
struct KpkProbe {
  Square strong_king, weak_king, pawn;
  Color side_to_move;  // White when the strong side is to move
  bool strong_side_wins() const { return kpk_is_win(strong_king, pawn, weak_king, side_to_move); }
};

// The side to move is recoded along with the squares, because after normalisation the strong side
// plays as White.
KpkProbe kpk_probe(const Position& pos, Color strong) {
  return {normalise(pos, strong, pos.king_square(strong)), normalise(pos, strong, pos.king_square(~strong)),
          normalise(pos, strong, first_square(pos, strong, Pawn)),
          pos.side_to_move() == strong ? White : Black};
}

template <EndgameCode Code>
class Endgame final : public EndgameFunction {
 public:
  explicit Endgame(Color strong) : EndgameFunction(strong) {}
  Value evaluate(const Position& pos) const override;

 private:
  // r as seen by the strong side, turned to the side to move's view.
  Value for_side_to_move(const Position& pos, Value r) const {
    return pos.side_to_move() == strong_side_ ? r : -r;
  }
};

// A factor has no sign, so unlike Endgame nothing is turned to the side to move's view.
template <EndgameCode Code>
class Scaling final : public ScalingFunction {
 public:
  explicit Scaling(Color strong) : ScalingFunction(strong) {}
  ScaleFactor scale(const Position& pos) const override;
};

// ------------------------------------------------------------ evaluation functions

// Mate with a lone king: push it to the edge and bring the kings together.
template <>
Value Endgame<CodeKXK>::evaluate(const Position& pos) const {
  // This test comes first because the terms below would score a stalemate as a large advantage.
  if (pos.side_to_move() == weak_side_ && LegalMoveList(pos).size() == 0) return ValueDraw;
  const Square sk = pos.king_square(strong_side_), wk = pos.king_square(weak_side_);
  // Beyond four queens more material changes nothing, and the king terms keep
  // driving toward mate below the evaluation's limit.
  const Value material = pos.piece_material(strong_side_) + PawnValueEg * pos.count(strong_side_, Pawn);
  // Kings are never adjacent, so the distance is 2 to 7 and the first two entries of KingCloseness
  // go unused. A lone king in a corner with the other king two squares away earns 100 + 100 on top
  // of the material.
  Value r = std::min(material, KxkMaterialCap) + EdgeProximity[wk] + KingCloseness[distance(sk, wk)];
  // The list entries are read only after the count shows two bishops. Two bishops on squares of
  // one colour cannot mate, so they do not earn the known-win bonus.
  const Square* bishops = pos.square_list(strong_side_, Bishop);
  if (pos.count(strong_side_, Queen) || pos.count(strong_side_, Rook) ||
      (pos.count(strong_side_, Bishop) >= 2 && opposite_colors(bishops[0], bishops[1])))
    r += ValueKnownWin;
  return for_side_to_move(pos, r);
}

template <>
Value Endgame<CodeKmmKm>::evaluate(const Position&) const {
  return ValueDraw;
}

template <>
Value Endgame<CodeKNNK>::evaluate(const Position&) const {
  // Two knights cannot force mate against a lone king.
  return ValueDraw;
}

template <>
Value Endgame<CodeKPK>::evaluate(const Position& pos) const {
  // The bitbase gives the exact result, so a position it does not call won is a draw whatever the
  // material says.
  const KpkProbe probe = kpk_probe(pos, strong_side_);
  if (!probe.strong_side_wins()) return ValueDraw;
  // The rank, 1 to 6 after normalisation, makes each pawn step raise the score a little, so a won
  // ending makes progress.
  return for_side_to_move(pos, ValueKnownWin + PawnValueEg + rank_of(probe.pawn));
}

// Mate with bishop and knight: the corner of the bishop's colour.
template <>
Value Endgame<CodeKBNK>::evaluate(const Position& pos) const {
  Square sk = pos.king_square(strong_side_), wk = pos.king_square(weak_side_);
  // The table pulls toward a1 and h8, which are dark. For a bishop on light squares both kings are
  // mirrored by rank, so a weak king on a8 is looked up as a1 and earns the full 200. Mirroring
  // both leaves their distance unchanged.
  if (opposite_colors(first_square(pos, strong_side_, Bishop), SqA1)) {
    sk = flip_rank(sk);
    wk = flip_rank(wk);
  }
  return for_side_to_move(pos, ValueKnownWin + KingCloseness[distance(sk, wk)] + CornerProximity[wk]);
}

template <>
Value Endgame<CodeKRKP>::evaluate(const Position& pos) const {
  // Turns the board so that the strong side plays as White and the weak pawn runs down toward rank
  // 1. Hence pawn - 8 below is the square in front of the pawn.
  auto view = [&](Square s) { return strong_side_ == Black ? flip_rank(s) : s; };
  const Square w = view(pos.king_square(strong_side_)), b = view(pos.king_square(weak_side_));
  const Square rook = view(first_square(pos, strong_side_, Rook));
  const Square pawn = view(first_square(pos, weak_side_, Pawn));
  const Square queening = make_square(file_of(pawn), Rank1);
  const bool strong_to_move = pos.side_to_move() == strong_side_;
  Value r;
  // The cases run from clearly won to unclear, and the first match decides. On one file a smaller
  // square number means a lower rank, so w < pawn puts the king in the pawn's way. The
  // side-to-move terms allow for one king step. In the last case, with w on e5, b on c3 and the
  // pawn on d4, the result is 200 - 16 + 8 + 24 = 216.
  if (file_of(w) == file_of(pawn) && w < pawn)
    r = RookValueEg - distance(w, pawn);  // the strong king stands in front of the pawn
  else if (distance(b, pawn) >= 3 + !strong_to_move && distance(b, rook) >= 3)
    r = RookValueEg - distance(w, pawn);  // the weak king is too far to help
  else if (rank_of(b) <= Rank3 && distance(b, pawn) == 1 && rank_of(w) >= Rank4 &&
           distance(w, pawn) > 2 + strong_to_move)
    r = 80 - 8 * distance(w, pawn);  // the pawn is close to queening with support
  else
    r = 200 - 8 * distance(w, pawn - 8) + 8 * distance(b, pawn - 8) + 8 * distance(pawn, queening);
  return for_side_to_move(pos, r);
}

template <>
Value Endgame<CodeKRKB>::evaluate(const Position& pos) const {
  // No material is credited: the score stays between 20 and 100 and merely favours a weak king
  // near the edge.
  return for_side_to_move(pos, EdgeProximity[pos.king_square(weak_side_)]);
}

template <>
Value Endgame<CodeKRKN>::evaluate(const Position& pos) const {
  const Square wk = pos.king_square(weak_side_);
  // As with the bishop, no material is credited. The score grows when the weak king is near the
  // edge and when its knight is far from it.
  return for_side_to_move(
      pos, EdgeProximity[wk] + PieceRemoteness[distance(wk, first_square(pos, weak_side_, Knight))]);
}

template <>
Value Endgame<CodeKQKP>::evaluate(const Position& pos) const {
  const Square sk = pos.king_square(strong_side_), wk = pos.king_square(weak_side_);
  const Square pawn = first_square(pos, weak_side_, Pawn);
  Value r = KingCloseness[distance(sk, wk)];
  const File f = file_of(pawn);
  // A rook or bishop pawn one step from queening with its king beside it holds.
  const bool fortress = relative_rank(weak_side_, pawn) == Rank7 && distance(wk, pawn) == 1 &&
                        (f == FileA || f == FileC || f == FileF || f == FileH);
  // In the fortress only the king closeness remains, at most 100, so the score stays near a draw
  // while still drawing the strong king closer.
  if (!fortress) r += QueenValueEg - PawnValueEg;
  return for_side_to_move(pos, r);
}

template <>
Value Endgame<CodeKQKR>::evaluate(const Position& pos) const {
  const Square sk = pos.king_square(strong_side_), wk = pos.king_square(weak_side_);
  // The queen's extra value over the rook is the base, without the known-win bonus. The two king
  // terms reward driving the weak king to the edge with the strong king near.
  return for_side_to_move(pos,
                          QueenValueEg - RookValueEg + EdgeProximity[wk] + KingCloseness[distance(sk, wk)]);
}

template <>
Value Endgame<CodeKBBKN>::evaluate(const Position& pos) const {
  const Square sk = pos.king_square(strong_side_), wk = pos.king_square(weak_side_);
  const Square knight = first_square(pos, weak_side_, Knight);
  // The corner table is used unmirrored: a1 and h8 earn 200, the other two corners 130.
  return for_side_to_move(pos, ValueKnownWin + CornerProximity[wk] + KingCloseness[distance(sk, wk)] +
                                   PieceRemoteness[distance(wk, knight)]);
}

// ------------------------------------------------------------ scaling functions

template <>
ScaleFactor Scaling<CodeKNPK>::scale(const Position& pos) const {
  const Square pawn = normalise(pos, strong_side_, first_square(pos, strong_side_, Pawn));
  const Square wk = normalise(pos, strong_side_, pos.king_square(weak_side_));
  // After normalisation this one test also covers h7, and a2 and h2 for Black: a black pawn on h2
  // (15) becomes a2 (8) and then a7 (48). The weak king may stand on a8 itself, b8 or b7.
  if (pawn == SqA7 && distance(wk, SqA8) <= 1) return ScaleFactorDraw;
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKNPKB>::scale(const Position& pos) const {
  const Square pawn = first_square(pos, strong_side_, Pawn);
  const Square bishop = first_square(pos, weak_side_, Bishop);
  // The bishop must reach a square ahead of the pawn through the real occupancy, so a blocked
  // diagonal does not count. The factor is then the weak king's distance to the pawn, 1 to 7: the
  // nearer the king, the closer to a draw.
  if (file_ahead_mask[strong_side_][pawn] & bishop_attacks(bishop, pos.occupied()))
    return distance(pos.king_square(weak_side_), pawn);
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKRPKR>::scale(const Position& pos) const {
  auto norm = [&](Square s) { return normalise(pos, strong_side_, s); };
  const Square w = norm(pos.king_square(strong_side_)), b = norm(pos.king_square(weak_side_));
  const Square rook = norm(first_square(pos, strong_side_, Rook));
  const Square pawn = norm(first_square(pos, strong_side_, Pawn));
  const Square defender = norm(first_square(pos, weak_side_, Rook));
  const File f = file_of(pawn);
  const int r = rank_of(pawn) + 1;  // ranks counted 1..8 below
  const Square queening = make_square(f, Rank8);
  // One when the strong side is to move, else zero. It is added to or subtracted from distances
  // below as one king step in hand.
  const int t = pos.side_to_move() == strong_side_;
  auto rank_no = [](Square s) { return rank_of(s) + 1; };

  // Third-rank defence.
  if (r <= 5 && distance(b, queening) <= 1 && w <= SqH5 &&
      (rank_no(defender) == 6 || (r <= 3 && rank_no(rook) != 6)))
    return ScaleFactorDraw;
  // Checks from behind.
  if (r == 6 && distance(b, queening) <= 1 && rank_no(w) + t <= 6 &&
      (rank_no(defender) == 1 || (!t && file_distance(defender, pawn) >= 3)))
    return ScaleFactorDraw;
  // The weak king holds the queening square and its rook stands on the first rank, ready to check
  // from behind. With the strong side to move, a king next to its pawn avoids this verdict.
  if (r >= 6 && b == queening && rank_no(defender) == 1 && (!t || distance(w, pawn) >= 2))
    return ScaleFactorDraw;
  // Rook in front of an a7 pawn with the defender behind it.
  if (pawn == SqA7 && rook == SqA8 && (b == SqH7 || b == SqG7) && file_of(defender) == FileA &&
      (rank_no(defender) <= 3 || file_of(w) >= FileD || rank_no(w) <= 5))
    return ScaleFactorDraw;
  // The weak king blocks the pawn and the strong king is far away.
  if (r <= 5 && b == pawn + 8 && distance(w, pawn) - t >= 2 && distance(w, defender) - t >= 2)
    return ScaleFactorDraw;
  // The strong king must win the race to the queening square, and also reach it before the weak
  // king reaches the rook. One square away with the move, it needs the weak king at least three
  // away, and the factor is 128 - 2 = 126.
  if (r == 7 && f != FileA && file_of(rook) == f && rook != queening &&
      distance(w, queening) < distance(b, queening) - 2 + t && distance(w, queening) < distance(b, rook) + t)
    return ScaleFactor(128 - 2 * distance(w, queening));
  // The same race for a pawn further back, with the rook behind it (a smaller square on the same
  // file). The square in front of the pawn must be won too. A pawn on d5 with its king three
  // squares from d8 gives 128 - 24 - 6 = 98.
  if (f != FileA && file_of(rook) == f && rook < pawn &&
      distance(w, queening) < distance(b, queening) - 2 + t &&
      distance(w, pawn + 8) < distance(b, pawn + 8) - 2 + t &&
      (distance(b, rook) + t >= 3 ||
       (distance(w, queening) < distance(b, rook) + t && distance(w, pawn + 8) < distance(b, rook) + t)))
    return ScaleFactor(128 - 8 * distance(pawn, queening) - 2 * distance(w, queening));
  // The weak king is in front of a pawn that has not advanced far.
  if (r <= 4 && b > pawn) {
    // A king on the pawn's own file gives the fixed low factor of 10. On a neighbouring file the
    // strong king must be at least three squares away, and the factor runs from 18 at distance 3
    // down to 10 at distance 7.
    if (file_of(b) == f) return 10;
    if (file_distance(b, pawn) == 1 && distance(w, b) > 2) return ScaleFactor(24 - 2 * distance(w, b));
  }
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKRPKB>::scale(const Position& pos) const {
  const Square pawn = first_square(pos, strong_side_, Pawn);
  // The rules below are about rook pawns and measure toward the corner where the pawn queens.
  if (file_of(pawn) != FileA && file_of(pawn) != FileH) return ScaleFactorNone;
  const Square wk = pos.king_square(weak_side_), sk = pos.king_square(strong_side_);
  const Square bishop = first_square(pos, weak_side_, Bishop);
  const int up = pawn_push(strong_side_);
  const Rank k = relative_rank(strong_side_, pawn);
  // From the fifth rank, three steps up is the corner. A weak king within two squares of it gives
  // 24, unless it stands in the corner with the strong king two ranks directly below, as on a8 and
  // a6. That case and a more distant king give 48.
  if (k == Rank5 && !opposite_colors(bishop, pawn)) {
    const int d = distance(pawn + 3 * up, wk);
    if (d <= 2 && !(d == 0 && int(wk) == int(sk) + 2 * up)) return 24;
    return 48;
  }
  // Two steps up is now the corner. The bishop must bear on the square in front of the pawn from
  // at least two files away; this is read from the empty-board table, so pieces in between are
  // ignored.
  if (k == Rank6 && distance(pawn + 2 * up, wk) <= 1 &&
      (empty_board_attacks[Bishop][bishop] & square_mask[pawn + up]) && file_distance(bishop, pawn) >= 2)
    return 8;
  return ScaleFactorNone;
}

// The weak king blockades the pawn on a square the strong bishop cannot reach,
// or far enough back.
bool king_blockades(const Position& pos, Color strong, Square pawn, Square strong_bishop) {
  const Square wk = pos.king_square(~strong);
  // With a pawn on e4 and a bishop on dark squares, a king on e6 or e8 blockades, but one on e7, a
  // dark square beyond the sixth rank, does not.
  return file_of(wk) == file_of(pawn) && relative_rank(strong, wk) > relative_rank(strong, pawn) &&
         (opposite_colors(wk, strong_bishop) || relative_rank(strong, wk) <= Rank6);
}

template <>
ScaleFactor Scaling<CodeKBPKB>::scale(const Position& pos) const {
  const Square pawn = first_square(pos, strong_side_, Pawn);
  const Square sb = first_square(pos, strong_side_, Bishop), wb = first_square(pos, weak_side_, Bishop);
  const Square wk = pos.king_square(weak_side_);
  if (king_blockades(pos, strong_side_, pawn, sb)) return ScaleFactorDraw;
  // With bishops on opposite colours a pawn up to the fifth rank is a draw outright. Further up,
  // the weak king must stand on the pawn's path, or the weak bishop must cover a square of it from
  // at least three squares away.
  if (opposite_colors(sb, wb)) {
    if (relative_rank(strong_side_, pawn) <= Rank5) return ScaleFactorDraw;
    const Bitboard path = file_ahead_mask[strong_side_][pawn];
    if (path & square_mask[wk]) return ScaleFactorDraw;
    if ((bishop_attacks(wb, pos.occupied()) & path) && distance(wb, pawn) >= 3) return ScaleFactorDraw;
  }
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKBPKN>::scale(const Position& pos) const {
  // Only the king's blockade counts here; where the knight stands is not looked at.
  if (king_blockades(pos, strong_side_, first_square(pos, strong_side_, Pawn),
                     first_square(pos, strong_side_, Bishop)))
    return ScaleFactorDraw;
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKBPPKB>::scale(const Position& pos) const {
  const Square sb = first_square(pos, strong_side_, Bishop), wb = first_square(pos, weak_side_, Bishop);
  if (!opposite_colors(sb, wb)) return ScaleFactorNone;
  const Square* pawns = pos.square_list(strong_side_, Pawn);
  const Square p1 = pawns[0], p2 = pawns[1];
  const Square wk = pos.king_square(weak_side_);
  const bool p1_front = relative_rank(strong_side_, p1) > relative_rank(strong_side_, p2);
  const Square front = p1_front ? p1 : p2, other = p1_front ? p2 : p1;
  // block1 is the square ahead of the front pawn, block2 the one on the other pawn's file level
  // with the front pawn. White pawns on e5 and d4 give e6 and d5.
  const Square block1 = front + pawn_push(strong_side_);
  const Square block2 = make_square(file_of(other), rank_of(front));
  const Bitboard weak_bishops = pos.pieces(weak_side_, Bishop);

  switch (file_distance(p1, p2)) {
    // Doubled pawns: the weak king holds from anywhere ahead of the front pawn on their file,
    // provided the strong bishop cannot reach its square.
    case 0:
      if (file_of(wk) == file_of(block1) &&
          relative_rank(strong_side_, wk) >= relative_rank(strong_side_, block1) && opposite_colors(wk, sb))
        return ScaleFactorDraw;
      return ScaleFactorNone;
    // Neighbouring files: the king takes one blocking square, and the bishop must stand on the
    // other or cover it. Bishop moves are symmetric, so attacks traced from the square that hit
    // the bishop show that the bishop covers it. With the king on block1, pawns two or more ranks
    // apart suffice instead.
    case 1:
      if (wk == block1 && opposite_colors(wk, sb) &&
          (wb == block2 || (bishop_attacks(block2, pos.occupied()) & weak_bishops) ||
           rank_distance(p1, p2) >= 2))
        return ScaleFactorDraw;
      if (wk == block2 && opposite_colors(wk, sb) &&
          (wb == block1 || (bishop_attacks(block1, pos.occupied()) & weak_bishops)))
        return ScaleFactorDraw;
      return ScaleFactorNone;
    default:
      return ScaleFactorNone;
  }
}

template <>
ScaleFactor Scaling<CodeKRPPKRP>::scale(const Position& pos) const {
  const Square p1 = pos.square_list(strong_side_, Pawn)[0], p2 = pos.square_list(strong_side_, Pawn)[1];
  const Bitboard their_pawns = pos.pieces(weak_side_, Pawn);
  // Gives up when either pawn is passed. The weak side has one pawn here, so that pawn must hinder
  // both.
  if (!(their_pawns & passed_pawn_zone[strong_side_][p1]) ||
      !(their_pawns & passed_pawn_zone[strong_side_][p2]))
    return ScaleFactorNone;
  const int r = std::max(relative_rank(strong_side_, p1), relative_rank(strong_side_, p2));
  const Square wk = pos.king_square(weak_side_);
  if (file_distance(wk, p1) <= 1 && file_distance(wk, p2) <= 1 && relative_rank(strong_side_, wk) > r) {
    // Ranks count from 0, so the cases are a leading pawn on the second to sixth rank. The factor
    // rises from 10 to 40 as it advances, and a pawn on the seventh is not scaled.
    switch (r) {
      case 1:
      case 2:
        return 10;
      case 3:
        return 15;
      case 4:
        return 20;
      case 5:
        return 40;
      default:
        break;
    }
  }
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKBPsK>::scale(const Position& pos) const {
  const Bitboard pawns = pos.pieces(strong_side_, Pawn);
  // Taken from the first pawn; each rule below checks for itself that no pawn stands on another
  // file.
  const File f = file_of(first_square(pos, strong_side_, Pawn));
  const Square wk = pos.king_square(weak_side_);
  const Square bishop = first_square(pos, strong_side_, Bishop);

  // Rook pawns with the wrong bishop.
  if ((f == FileA || f == FileH) && !(pawns & ~file_mask[f])) {
    // The corner where the pawns queen, for either colour. With White pawns on the h-file it is
    // h8, a dark square, so a light-squared bishop with the black king on g7 is a draw.
    const Square queening = relative_square(strong_side_, make_square(f, Rank8));
    if (opposite_colors(queening, bishop) && distance(queening, wk) <= 1) return ScaleFactorDraw;
  }

  // Knight pawns blocked by an unmoved enemy pawn.
  if ((f == FileB || f == FileG) && !(pos.pieces(Pawn) & ~file_mask[f]) &&
      pos.piece_material(weak_side_) == 0 && pos.count(weak_side_, Pawn) >= 1) {
    const Bitboard weak_pawns = pos.pieces(weak_side_, Pawn);
    // Picks the weak pawn nearest its own home rank. The pawns share one file, so the lowest or
    // highest bit is also the lowest or highest rank.
    const Square stop = weak_side_ == White ? lsb(weak_pawns) : msb(weak_pawns);
    if (relative_rank(strong_side_, stop) == Rank7 && (pawns & square_mask[stop + pawn_push(weak_side_)]) &&
        (opposite_colors(bishop, stop) || pos.count(strong_side_, Pawn) == 1)) {
      // For example, a black pawn on b7 faces a white pawn on b6. The weak king must be on its
      // last two ranks, within two squares of the blocking pawn and no further from it than the
      // strong king.
      const int ds = distance(stop, pos.king_square(strong_side_)), dw = distance(stop, wk);
      if (relative_rank(strong_side_, wk) >= Rank7 && dw <= 2 && dw <= ds) return ScaleFactorDraw;
    }
  }
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKQKRPs>::scale(const Position& pos) const {
  const Square wk = pos.king_square(weak_side_), sk = pos.king_square(strong_side_);
  const Square rook = first_square(pos, weak_side_, Rook);
  // The ranks are seen from the weak side: its rook on the third rank keeps the strong king beyond
  // it. The masks leave a weak pawn that is next to its king and guards the rook, as a white pawn
  // on g2 does with king g1 and rook f3. Strong-side pawn attacks from the rook's square give the
  // squares of such guards.
  if (relative_rank(weak_side_, wk) <= Rank2 && relative_rank(weak_side_, sk) >= Rank4 &&
      relative_rank(weak_side_, rook) == Rank3 &&
      (pos.pieces(weak_side_, Pawn) & step_attacks[WhiteKing][wk] & pawn_attacks(strong_side_, rook)))
    return ScaleFactorDraw;
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKPsK>::scale(const Position& pos) const {
  const Bitboard pawns = pos.pieces(strong_side_, Pawn);
  const Square wk = pos.king_square(weak_side_);
  // Every pawn must lie ahead of the weak king as that side looks at the board, so none has passed
  // it, and the pawns must share the a-file or the h-file. Black's king on b7 draws against pawns
  // on a4 and a5.
  if (!(pawns & ~ranks_ahead_mask[weak_side_][rank_of(wk)]) &&
      (!(pawns & ~FileABits) || !(pawns & ~FileHBits)) &&
      file_distance(wk, first_square(pos, strong_side_, Pawn)) <= 1)
    return ScaleFactorDraw;
  return ScaleFactorNone;
}

template <>
ScaleFactor Scaling<CodeKPKP>::scale(const Position& pos) const {
  const KpkProbe probe = kpk_probe(pos, strong_side_);
  // The verdict for a lone pawn is applied to pawns up to the fourth rank and to rook pawns, which
  // normalisation puts on the a-file. Other advanced pawns are left unscaled.
  if (rank_of(probe.pawn) >= Rank5 && file_of(probe.pawn) != FileA) return ScaleFactorNone;
  // The weak side's pawn is ignored: if the lone pawn wins it still may.
  return probe.strong_side_wins() ? ScaleFactorNone : ScaleFactorDraw;
}

// ------------------------------------------------------------ program-wide instances

template <EndgameCode Code>
struct EvalPair {
  Endgame<Code> white{White}, black{Black};
  const EndgameFunction* get(Color c) const { return c == White ? &white : &black; }
};

template <EndgameCode Code>
struct ScalePair {
  Scaling<Code> white{White}, black{Black};
  const ScalingFunction* get(Color c) const { return c == White ? &white : &black; }
};

// These objects live as long as the program, so the accessors below hand out plain pointers that
// callers must not delete.
const EvalPair<CodeKXK> KXKInstances;
const EvalPair<CodeKmmKm> KmmKmInstances;
const ScalePair<CodeKBPsK> KBPsKInstances;
const ScalePair<CodeKQKRPs> KQKRPsInstances;
const ScalePair<CodeKPsK> KPsKInstances;
const ScalePair<CodeKPKP> KPKPInstances;

}  // namespace

const EndgameFunction* kxk_endgame(Color strong) { return KXKInstances.get(strong); }
const EndgameFunction* kmmkm_endgame(Color strong) { return KmmKmInstances.get(strong); }
const ScalingFunction* kbpsk_scaling(Color strong) { return KBPsKInstances.get(strong); }
const ScalingFunction* kqkrps_scaling(Color strong) { return KQKRPsInstances.get(strong); }
const ScalingFunction* kpsk_scaling(Color strong) { return KPsKInstances.get(strong); }
const ScalingFunction* kpkp_scaling(Color strong) { return KPKPInstances.get(strong); }

// Builds a position holding just the pieces of the code and reads its material key. The second K
// splits the code, the black part is put in lower case, and both parts go on one rank: "KRPKR"
// with White strong gives "kr3KRP". The placement need not make sense as chess, since only the
// material is used. A code needs two K and at most seven letters, so that the gap is a valid FEN
// digit.
HashKey material_key_of_code(const std::string& code, Color strong) {
  const std::size_t split = code.find('K', 1);
  std::string strong_part = code.substr(0, split), weak_part = code.substr(split);
  std::string& black_part = strong == White ? weak_part : strong_part;
  std::transform(black_part.begin(), black_part.end(), black_part.begin(),
                 [](unsigned char ch) { return char(std::tolower(ch)); });
  const std::string fen =
      weak_part + char('0' + 8 - int(code.size())) + strong_part + "/8/8/8/8/8/8/8 w - - 0 10";
  Position pos;
  pos.set_fen(fen, false, nullptr);
  return pos.material_signature();
}

namespace {

// Registers the ending twice, once for each colour as the strong side. The two sides of the code
// must differ: a symmetric one would give the same material both times, and the second object
// would replace the first.
template <EndgameCode Code>
void add_evaluation(std::map<HashKey, std::unique_ptr<EndgameFunction>>& map, const char* code) {
  map[material_key_of_code(code, White)] = std::make_unique<Endgame<Code>>(White);
  map[material_key_of_code(code, Black)] = std::make_unique<Endgame<Code>>(Black);
}

template <EndgameCode Code>
void add_scaling(std::map<HashKey, std::unique_ptr<ScalingFunction>>& map, const char* code) {
  map[material_key_of_code(code, White)] = std::make_unique<Scaling<Code>>(White);
  map[material_key_of_code(code, Black)] = std::make_unique<Scaling<Code>>(Black);
}

}  // namespace

// The template code and the text must name the same ending. Nothing checks this, and a mismatch
// would let a function read the square of a piece that is not on the board. Each line also sets up
// two positions, so whatever Position needs must be ready before a registry is built.
EndgameRegistry::EndgameRegistry() {
  add_evaluation<CodeKPK>(evaluation_functions, "KPK");
  add_evaluation<CodeKNNK>(evaluation_functions, "KNNK");
  add_evaluation<CodeKBNK>(evaluation_functions, "KBNK");
  add_evaluation<CodeKRKP>(evaluation_functions, "KRKP");
  add_evaluation<CodeKRKB>(evaluation_functions, "KRKB");
  add_evaluation<CodeKRKN>(evaluation_functions, "KRKN");
  add_evaluation<CodeKQKP>(evaluation_functions, "KQKP");
  add_evaluation<CodeKQKR>(evaluation_functions, "KQKR");
  add_evaluation<CodeKBBKN>(evaluation_functions, "KBBKN");

  add_scaling<CodeKNPK>(scaling_functions, "KNPK");
  add_scaling<CodeKNPKB>(scaling_functions, "KNPKB");
  add_scaling<CodeKRPKR>(scaling_functions, "KRPKR");
  add_scaling<CodeKRPKB>(scaling_functions, "KRPKB");
  add_scaling<CodeKBPKB>(scaling_functions, "KBPKB");
  add_scaling<CodeKBPKN>(scaling_functions, "KBPKN");
  add_scaling<CodeKBPPKB>(scaling_functions, "KBPPKB");
  add_scaling<CodeKRPPKRP>(scaling_functions, "KRPPKRP");
}

// Returns nullptr when the material has no special evaluation. The registry keeps ownership, so
// the pointer is valid only while the registry exists.
const EndgameFunction* EndgameRegistry::find_evaluation(HashKey material_key) const {
  const auto it = evaluation_functions.find(material_key);
  return it == evaluation_functions.end() ? nullptr : it->second.get();
}

const ScalingFunction* EndgameRegistry::find_scaling(HashKey material_key) const {
  const auto it = scaling_functions.find(material_key);
  return it == scaling_functions.end() ? nullptr : it->second.get();
}
