/*
 * Computes the static value of a position for the side to move. do_evaluate probes the material
 * entry first; if that names an endgame function, its value is returned and no other term is
 * computed. Otherwise terms are added from White's view into one PhaseScore, and an EvalContext
 * carries attack maps and king-attack counters from step to step. Pawn data and both init_context
 * calls come first, then the piece loops, which fill the attack maps that king, threat,
 * passed-pawn and space terms read. The two halves are then scaled, blended by phase and turned to
 * the side to move.
 */
#include "eval/evaluate.h"

#include <algorithm>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/eval_tables.h"
#include "eval/eval_terms.h"
#include "eval/eval_weights.h"

namespace {

constexpr PhaseScore S(int mg, int eg) { return make_score(mg, eg); }

// ------------------------------------------------------------ piece terms

// [piece type][reachable squares].
// clang-format off
constexpr PhaseScore MobilityTable[8][28] = {
  {}, {},
  // Knight
  {S(-35, -30), S(-22, -20), S(-9, -10), S(3, 0), S(15, 10), S(27, 20), S(37, 28), S(42, 31), S(44, 33)},
  // Bishop
  {S(-22, -27), S(-8, -13), S(6, 1), S(20, 15), S(34, 29), S(48, 43), S(60, 55), S(68, 63), S(74, 68),
   S(77, 72), S(80, 75), S(82, 77), S(84, 79), S(86, 81)},
  // Rook
  {S(-17, -33), S(-11, -16), S(-5, 0), S(1, 16), S(7, 32), S(13, 48), S(18, 64), S(22, 80), S(26, 96),
   S(29, 109), S(31, 115), S(33, 119), S(35, 122), S(36, 123), S(37, 124)},
  // Queen
  {S(-12, -20), S(-8, -13), S(-5, -7), S(-2, -1), S(1, 5), S(4, 11), S(7, 17), S(10, 23), S(13, 29),
   S(16, 34), S(18, 38), S(20, 40), S(22, 41), S(23, 41), S(24, 41), S(25, 41), S(25, 41), S(25, 41),
   S(25, 41), S(25, 41), S(25, 41), S(25, 41), S(25, 41), S(25, 41), S(25, 41), S(25, 41), S(25, 41),
   S(25, 41)},
};
// clang-format on

// [knight, bishop][relative square]; zero outside the third to sixth ranks.
// clang-format off
constexpr int OutpostTable[2][64] = {
  { 0, 0,  0,  0,  0,  0, 0, 0,   // knight
    0, 0,  0,  0,  0,  0, 0, 0,
    0, 0,  4,  8,  8,  4, 0, 0,
    0, 4, 17, 26, 26, 17, 4, 0,
    0, 8, 26, 35, 35, 26, 8, 0,
    0, 4, 17, 17, 17, 17, 4, 0,
    0, 0,  0,  0,  0,  0, 0, 0,
    0, 0,  0,  0,  0,  0, 0, 0 },
  { 0, 0,  0,  0,  0,  0, 0, 0,   // bishop
    0, 0,  0,  0,  0,  0, 0, 0,
    0, 0,  5,  5,  5,  5, 0, 0,
    0, 5, 10, 10, 10, 10, 5, 0,
    0,10, 21, 21, 21, 21,10, 0,
    0, 5,  8,  8,  8,  8, 5, 0,
    0, 0,  0,  0,  0,  0, 0, 0,
    0, 0,  0,  0,  0,  0, 0, 0 },
};
// clang-format on

// By piece type.
constexpr PhaseScore PawnThreatPenalty[8] = {0, 0, S(56, 70), S(56, 70), S(76, 99), S(86, 118), 0, 0};
// By piece type. A piece that reaches the enemy king ring adds its weight once, however many ring
// squares it hits; evaluate_king multiplies the sum by the number of attackers.
constexpr int KingAttackWeight[8] = {0, 0, 2, 2, 3, 5, 0, 0};

// Base unit only: trapped_corner_bishop returns it once, doubled or quadrupled, so the penalty
// reaches S(200, 200).
constexpr PhaseScore TrappedCornerBishopPenalty = S(50, 50);
constexpr PhaseScore TrappedRookPenalty = S(90, 0);
constexpr PhaseScore MinorBehindPawnBonus = S(16, 0);
constexpr PhaseScore KnightPawnPenalty = S(8, 4);
constexpr PhaseScore BishopPawnPenalty = S(8, 12);
constexpr PhaseScore BishopKingDiagonalBonus = S(66, 11);
constexpr PhaseScore RookOpenFileBonus = S(43, 21);
constexpr PhaseScore RookSemiOpenFileBonus = S(19, 10);
constexpr PhaseScore RookOnPawnBonus = S(10, 28);
constexpr PhaseScore QueenOnPawnBonus = S(4, 20);
constexpr PhaseScore RookOnSeventhBonus = S(11, 20);
constexpr PhaseScore QueenOnSeventhBonus = S(3, 8);

// ------------------------------------------------------------ king, threats

// Attack units by the relative square of the defending king.
// clang-format off
constexpr int KingPlacementDanger[64] = {
   2,  0,  2,  5,  5,  2,  0,  2,
   2,  2,  4,  8,  8,  4,  2,  2,
   7, 10, 12, 12, 12, 12, 10,  7,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
};
// clang-format on

constexpr int QueenContactCheckUnits = 24;
// Unlike the queen's, these units are granted only on squares in line with the king, since a rook
// diagonally next to it gives no check.
constexpr int RookContactCheckUnits = 16;
constexpr int QueenCheckUnits = 12;
constexpr int RookCheckUnits = 8;
constexpr int BishopCheckUnits = 2;
constexpr int KnightCheckUnits = 3;

constexpr PhaseScore LooseMinorBonus = S(25, 10);

// [attacker type][victim type].
// clang-format off
constexpr PhaseScore ThreatBonus[8][8] = {
  {}, {},
  //    pawn        knight      bishop      rook         queen
  {0, S(7, 39),  S(0, 0),   S(24, 49), S(41, 100), S(41, 100)},  // knight
  {0, S(7, 39),  S(24, 49), S(0, 0),   S(41, 100), S(41, 100)},  // bishop
  {0, S(0, 22),  S(15, 49), S(15, 49), S(0, 0),    S(24, 49)},   // rook
  {0, S(15, 39), S(15, 39), S(15, 39), S(15, 39),  S(0, 0)},     // queen
};
// clang-format on

// ------------------------------------------------------------ other terms

constexpr PhaseScore TempoBonus = S(24, 11);
// Multiplied by the relative rank of the most advanced pawn, so it grows as that pawn nears
// promotion.
constexpr PhaseScore UnstoppablePawnBonus = S(0, 20);

// Below this a queen attack on the king is not dangerous enough to count.
constexpr Value KingDangerMaterial = 2720;

// Files C to F. With three ranks per side each zone has 12 squares, and because space_count can
// count a square twice, its result lies between 0 and 24.
constexpr Bitboard CentreFiles = (FileABits << 2) | (FileABits << 3) | (FileABits << 4) | (FileABits << 5);
// clang-format off
constexpr Bitboard SpaceZone[2] = {CentreFiles & ((Rank1Bits << 8) | (Rank1Bits << 16) | (Rank1Bits << 24)),
                                   CentreFiles & ((Rank1Bits << 48) | (Rank1Bits << 40) | (Rank1Bits << 32))};
// clang-format on

struct EvalContext {
  // Both entries belong to the thread's EvalTables; the context only points at them for the length
  // of one evaluation.
  MaterialEntry* material;
  PawnEntry* pawns;
  // The object starts uninitialised. Index 0 becomes valid only after the piece loops of both
  // colours have run, so nothing called before that point may read it.
  Bitboard attacked_by[2][8];  // index 0: everything the colour attacks
  Bitboard king_ring[2];
  // These three counters are indexed by the attacking colour, while king_ring is indexed by the
  // colour of the king under attack.
  int king_attackers_count[2];
  int king_attackers_weight[2];
  int king_zone_attacks[2];
  Bitboard pinned_pieces[2];
};

template <Color C>
constexpr Bitboard shift_up(Bitboard b) {
  return C == White ? b << 8 : b >> 8;
}
// Moves every bit one rank toward C's own back rank. Bits pushed over the edge of the board
// vanish, so no mask is needed.
template <Color C>
constexpr Bitboard shift_down(Bitboard b) {
  return C == White ? b >> 8 : b << 8;
}

// Pieces of Us that alone stand between Us's king and an enemy slider.
template <Color Us>
Bitboard pinned_to_king(const Position& pos) {
  constexpr Color Them = ~Us;
  const Square ksq = pos.king_square(Us);
  // Candidates are found as if the board were empty, so sliders with any number of pieces in the
  // way are included; the loop below sorts them out.
  Bitboard pinners = (empty_board_attacks[Rook][ksq] & pos.pieces(Them, Rook, Queen)) |
                     (empty_board_attacks[Bishop][ksq] & pos.pieces(Them, Bishop, Queen));
  Bitboard pinned = 0;
  while (pinners) {
    const Bitboard b = between_mask[ksq][pop_lsb(pinners)] & pos.occupied();
    // An empty b means the slider already attacks the king, and two or more blockers mean nobody
    // is pinned. A lone blocker of the enemy's own colour is dropped as well.
    if (b && !more_than_one(b) && (b & pos.pieces(Us))) pinned |= b;
  }
  return pinned;
}

// Sets up data for both colours: Us's pins, pawn attacks and counters, but the king attacks and
// king ring of Them. Both instantiations must therefore run before either colour's pieces are
// evaluated, and ei.pawns must already be set.
template <Color Us>
void init_context(const Position& pos, EvalContext& ei) {
  constexpr Color Them = ~Us;
  ei.pinned_pieces[Us] = pinned_to_king<Us>(pos);
  const Bitboard king_zone = ei.attacked_by[Them][King] = step_attacks[WhiteKing][pos.king_square(Them)];
  ei.attacked_by[Us][Pawn] = ei.pawns->pawn_attacks[Us];

  // Without a queen and enough material the ring stays empty. No piece can then be counted as an
  // attacker, and evaluate_king skips the danger part for Them's king.
  if (pos.count(Us, Queen) && pos.piece_material(Us) >= KingDangerMaterial) {
    // Widens the zone by one rank on the side facing Us. For a black king on g8 the zone f8, h8,
    // f7, g7, h7 gains f6, g6 and h6.
    ei.king_ring[Them] = king_zone | shift_down<Us>(king_zone);
    // Pawns enter through the zone squares they attack, two squares making one attacker: one
    // square gives 0, three give 1. They add to the count but not to the weight.
    ei.king_attackers_count[Us] = popcount(king_zone & ei.attacked_by[Us][Pawn]) / 2;
  } else {
    ei.king_ring[Them] = 0;
    ei.king_attackers_count[Us] = 0;
  }
  ei.king_attackers_weight[Us] = ei.king_zone_attacks[Us] = 0;
}

// Knight or bishop on a square no enemy pawn can ever attack.
template <PieceType Pt, Color Us>
PhaseScore outpost_bonus(const Position& pos, const EvalContext& ei, Square s) {
  // The caller has already ruled out enemy pawns. A table value of 35 stays 35 without support
  // from an own pawn and becomes 35 + 17 = 52 with it. If Them also has no knight and no bishop on
  // this square colour, so that no minor can take the piece, it becomes 35 + 35 + 17 = 87.
  constexpr Color Them = ~Us;
  int bonus = OutpostTable[Pt == Bishop][relative_square(Us, s)];
  if (bonus && (ei.attacked_by[Us][Pawn] & square_mask[s])) {
    const Bitboard same_colour = (DarkSquares & square_mask[s]) ? DarkSquares : ~DarkSquares;
    if (!pos.pieces(Them, Knight) && !(pos.pieces(Them, Bishop) & same_colour))
      bonus += bonus + bonus / 2;
    else
      bonus += bonus / 2;
  }
  return make_score(bonus, bonus);
}

// A bishop on its corner shut in by its own pawn (only possible in Chess960).
template <Color Us>
PhaseScore trapped_corner_bishop(const Position& pos, Square s) {
  const Piece our_pawn = make_piece(Us, Pawn);
  // One step diagonally forward and away from the edge: from a1 to b2, from h1 to g2. Any file but
  // A is taken for H, so s must be a corner square of Us.
  const int d = pawn_push(Us) + (file_of(s) == FileA ? 1 : -1);
  if (pos.piece_on(s + d) != our_pawn) return 0;
  // The worst case comes first: with b3 occupied as well, the pawn on b2 cannot step forward to
  // let the bishop out. An own pawn on c3 behind it is the milder, doubled case.
  if (!pos.is_empty(s + d + pawn_push(Us))) return TrappedCornerBishopPenalty * 4;
  if (pos.piece_on(s + 2 * d) == our_pawn) return TrappedCornerBishopPenalty * 2;
  return TrappedCornerBishopPenalty;
}

// Applies when the king stands between its rook and the centre, as with Kg1 and Rh1, and the pawn
// entry reports no half-open file on that side. The caller passes mob of at most 3, so the penalty
// stays positive: mob 3 gives 90 - 24 = 66, doubled to 132 once castling is gone.
template <Color Us>
PhaseScore trapped_rook(const Position& pos, const EvalContext& ei, Square s, int mob) {
  const Square ksq = pos.king_square(Us);
  const File kf = file_of(ksq);
  const bool king_on_left = kf <= FileD;
  if ((file_of(s) < kf) == king_on_left && (rank_of(s) == rank_of(ksq) || relative_rank(Us, ksq) == Rank1) &&
      !ei.pawns->side_has_semiopen_file(Us, kf, king_on_left))
    return (TrappedRookPenalty - make_score(mob * 8, 0)) * (pos.can_castle(Us) ? 1 : 2);
  return 0;
}

// Returns the piece score of one type and, on the side, adds to mobility, ei.attacked_by[Us][Pt]
// and the king-attack counters. The attack map is only ever ORed into, so it must be zero on
// entry.
template <PieceType Pt, Color Us, bool Trace>
PhaseScore evaluate_pieces_of(const Position& pos, EvalContext& ei, Bitboard mobility_area,
                              PhaseScore& mobility, EvalTrace* trace) {
  constexpr Color Them = ~Us;
  PhaseScore score = 0;
  const Square* list = pos.square_list(Us, Pt);
  for (Square s; (s = *list) != NoSquare; ++list) {
    Bitboard b;
    // Own queens are taken out of the occupancy for bishops, and own rooks and queens for rooks,
    // so that lined-up pieces attack through each other. The queen itself gets no such x-ray.
    if constexpr (Pt == Knight)
      b = step_attacks[WhiteKnight][s];
    else if constexpr (Pt == Bishop)
      b = bishop_attacks(s, pos.occupied() ^ pos.pieces(Us, Queen));
    else if constexpr (Pt == Rook)
      b = rook_attacks(s, pos.occupied() ^ pos.pieces(Us, Rook, Queen));
    else
      b = queen_attacks(s, pos.occupied());

    // A pinned piece keeps only the squares on the line through its king. A knight never moves
    // along a line, so a pinned one attacks nothing and gets the lowest mobility entry, S(-35,
    // -30).
    if (ei.pinned_pieces[Us] & square_mask[s]) b &= line_mask[pos.king_square(Us)][s];
    ei.attacked_by[Us][Pt] |= b;

    if (b & ei.king_ring[Them]) {
      ei.king_attackers_count[Us]++;
      ei.king_attackers_weight[Us] += KingAttackWeight[Pt];
      // Counts only squares next to the king, not the whole ring. A piece that touches just the
      // outer rank of the ring is an attacker that adds nothing here.
      ei.king_zone_attacks[Us] += popcount(b & ei.attacked_by[Them][King]);
    }

    const int mob = popcount(b & mobility_area);
    mobility += MobilityTable[Pt][mob];

    const bool pawn_attacked = ei.attacked_by[Them][Pawn] & square_mask[s];
    if (pawn_attacked) score -= PawnThreatPenalty[Pt];

    if constexpr (Pt == Knight || Pt == Bishop) {
      if constexpr (Pt == Knight) {
        // Knights lose value as enemy pawns disappear below five: against two pawns the penalty is
        // 3 * S(8, 4) = S(24, 12) for each knight.
        score -= KnightPawnPenalty * std::max(0, 5 - pos.count(Them, Pawn));
      } else {
        const Square their_king = pos.king_square(Them);
        // One piece of either colour may stand on the diagonal between bishop and king; the bonus
        // is lost with a second one, or when a pawn attacks the bishop.
        if (!pawn_attacked && (empty_board_attacks[Bishop][their_king] & square_mask[s]) &&
            !more_than_one(between_mask[s][their_king] & pos.occupied()))
          score += BishopKingDiagonalBonus;
        score -= BishopPawnPenalty * ei.pawns->pawns_on_same_color_squares(Us, s);
      }
      if (!(pos.pieces(Them, Pawn) & pawn_attack_zone[Us][s])) score += outpost_bonus<Pt, Us>(pos, ei, s);
      // Pawns of both colours count, so an enemy pawn directly in front shields the minor as well
      // as an own one.
      if (relative_rank(Us, s) < Rank5 && (pos.pieces(Pawn) & square_mask[s + pawn_push(Us)]))
        score += MinorBehindPawnBonus;
      if (Pt == Bishop && pos.is_chess960() &&
          (s == relative_square(Us, SqA1) || s == relative_square(Us, SqH1)))
        score -= trapped_corner_bishop<Us>(pos, s);
    }

    if constexpr (Pt == Rook || Pt == Queen) {
      if (relative_rank(Us, s) >= Rank5) {
        if (relative_rank(Us, s) == Rank7 && relative_rank(Us, pos.king_square(Them)) == Rank8)
          score += Pt == Rook ? RookOnSeventhBonus : QueenOnSeventhBonus;
        // Counts enemy pawns on the piece's rank and file as on an empty board, so pieces in
        // between do not matter.
        score += (Pt == Rook ? RookOnPawnBonus : QueenOnPawnBonus) *
                 popcount(pos.pieces(Them, Pawn) & empty_board_attacks[Rook][s]);
      }
    }

    if constexpr (Pt == Rook) {
      const File f = file_of(s);
      if (ei.pawns->file_is_semiopen(Us, f))
        score += ei.pawns->file_is_semiopen(Them, f) ? RookOpenFileBonus : RookSemiOpenFileBonus;
      else if (mob <= 3)
        score -= trapped_rook<Us>(pos, ei, s, mob);
    }
  }
  // Pt serves directly as the slot, which relies on TermKnights to TermQueens having the same
  // numbers as the piece types.
  if constexpr (Trace) trace->terms[Us][Pt] = score;
  return score;
}

// Knights, bishops, rooks and queens of Us: the piece score; mobility separately.
template <Color Us, bool Trace>
PhaseScore evaluate_pieces(const Position& pos, EvalContext& ei, PhaseScore& mobility, EvalTrace* trace) {
  constexpr Color Them = ~Us;
  // Squares held by own knights, bishops, rooks and queens still count as mobility; those held by
  // the own king or pawns, or hit by enemy pawns, do not.
  const Bitboard mobility_area = ~(pos.pieces(Us, Pawn, King) | ei.attacked_by[Them][Pawn]);
  // C++ leaves the order of these four calls open. That does no harm, because each writes its own
  // attack map, only adds to the shared counters and reads nothing the others produce.
  return evaluate_pieces_of<Knight, Us, Trace>(pos, ei, mobility_area, mobility, trace) +
         evaluate_pieces_of<Bishop, Us, Trace>(pos, ei, mobility_area, mobility, trace) +
         evaluate_pieces_of<Rook, Us, Trace>(pos, ei, mobility_area, mobility, trace) +
         evaluate_pieces_of<Queen, Us, Trace>(pos, ei, mobility_area, mobility, trace);
}

// Contact checks count only where a second attacker backs the checking piece up.
template <Color Us>
int contact_check_units(const Position& pos, const EvalContext& ei, Bitboard undefended) {
  constexpr Color Them = ~Us;
  // Contact checks count double when the attacking side is to move and can play them at once.
  const int tempo = pos.side_to_move() == Them ? 2 : 1;
  int units = 0;
  Bitboard b = undefended & ei.attacked_by[Them][Queen] & ~pos.pieces(Them);
  if (b) {
    // Support must come from a different kind of piece, since the queen's own map is left out: two
    // queens alone do not back each other up. Two supported squares with the attacker to move give
    // 24 * 2 * 2 = 96 units, almost the cap.
    b &= ei.attacked_by[Them][Pawn] | ei.attacked_by[Them][Knight] | ei.attacked_by[Them][Bishop] |
         ei.attacked_by[Them][Rook];
    if (b) units += QueenContactCheckUnits * popcount(b) * tempo;
  }
  b = undefended & ei.attacked_by[Them][Rook] & ~pos.pieces(Them) &
      empty_board_attacks[Rook][pos.king_square(Us)];
  if (b) {
    b &= ei.attacked_by[Them][Pawn] | ei.attacked_by[Them][Knight] | ei.attacked_by[Them][Bishop] |
         ei.attacked_by[Them][Queen];
    if (b) units += RookContactCheckUnits * popcount(b) * tempo;
  }
  return units;
}

// Counts squares from which Them could check without being captured, seen by tracing moves outward
// from the king. Squares the king itself attacks are excluded through index 0, so contact checks
// are not counted twice.
template <Color Us>
int safe_check_units(const Position& pos, const EvalContext& ei) {
  constexpr Color Them = ~Us;
  const Square ksq = pos.king_square(Us);
  const Bitboard safe = ~(pos.pieces(Them) | ei.attacked_by[Us][0]);
  const Bitboard rook_lines = rook_attacks(ksq, pos.occupied()) & safe;
  const Bitboard bishop_lines = bishop_attacks(ksq, pos.occupied()) & safe;
  return QueenCheckUnits * popcount((rook_lines | bishop_lines) & ei.attacked_by[Them][Queen]) +
         RookCheckUnits * popcount(rook_lines & ei.attacked_by[Them][Rook]) +
         BishopCheckUnits * popcount(bishop_lines & ei.attacked_by[Them][Bishop]) +
         KnightCheckUnits * popcount(step_attacks[WhiteKnight][ksq] & safe & ei.attacked_by[Them][Knight]);
}

// Pawn shelter of Us's king minus the danger from Them's attack on it; root is
// the colour whose king's danger is weighted by Cowardice.
template <Color Us>
PhaseScore evaluate_king(const Position& pos, EvalContext& ei, Color root) {
  constexpr Color Them = ~Us;
  const Square ksq = pos.king_square(Us);
  PhaseScore score = ei.pawns->king_safety(pos, Us, ksq);

  // A single attacker, or several that touch no square next to the king, leaves the score at the
  // bare pawn shelter.
  if (ei.king_attackers_count[Them] >= 2 && ei.king_zone_attacks[Them]) {
    const Bitboard undefended =
        ei.attacked_by[Them][0] & ei.attacked_by[Us][King] &
        ~(ei.attacked_by[Us][Pawn] | ei.attacked_by[Us][Knight] | ei.attacked_by[Us][Bishop] |
          ei.attacked_by[Us][Rook] | ei.attacked_by[Us][Queen]);
    // Example: a queen and a rook attack, giving 2 * (5 + 3) / 2 = 8. Four zone attacks and one
    // undefended square add 3 * 5 = 15, a king on its g1 square adds 0, and a shelter of 64 takes
    // off 2, for 21 units before checks.
    int units = std::min(20, ei.king_attackers_count[Them] * ei.king_attackers_weight[Them] / 2) +
                3 * (ei.king_zone_attacks[Them] + popcount(undefended)) +
                KingPlacementDanger[relative_square(Us, ksq)] - mg_part(score) / 32;
    units += contact_check_units<Us>(pos, ei, undefended);
    units += safe_check_units<Us>(pos, ei);
    // A strong shelter can push the sum below zero and several checks can push it far up; the
    // clamp keeps it a valid index into the penalty curve.
    units = std::clamp(units, 0, 99);
    score -= KingAttackPenalty[Us == root][units];
  }
  return score;
}

// Us's attacks on weak enemy pieces.
template <Color Us>
PhaseScore evaluate_threats(const Position& pos, const EvalContext& ei) {
  constexpr Color Them = ~Us;
  PhaseScore score = 0;
  // This needs no attack by Us: an enemy minor that no enemy piece, pawn or king protects is
  // enough, and two of them earn the bonus only once.
  if (pos.pieces(Them, Knight, Bishop) & ~ei.attacked_by[Them][0]) score += LooseMinorBonus;

  // Pieces defended by a pawn are not weak. Attacks made by Us's pawns are left out of the loop
  // below, as PawnThreatPenalty already charges the piece's owner for them.
  const Bitboard weak = pos.pieces(Them) & ei.attacked_by[Us][0] & ~ei.attacked_by[Them][Pawn];
  if (!weak) return score;
  for (PieceType attacker = Knight; attacker <= Queen; ++attacker) {
    const Bitboard b = weak & ei.attacked_by[Us][attacker];
    if (!b) continue;
    // Tests for presence, not number: a rook hitting two knights scores one bonus, while a knight
    // hit by both rook and bishop scores one for each attacker type.
    for (PieceType victim = Pawn; victim <= Queen; ++victim)
      if (b & pos.pieces(victim)) score += ThreatBonus[attacker][victim];
  }
  return score;
}

// Builds a midgame part mb and an endgame part eb for each passer, weighted by its rank, the
// kings, the path to promotion and neighbouring pawns. The result is unweighted; the caller
// applies the passed-pawn weight.
template <Color Us>
PhaseScore evaluate_passed_pawns(const Position& pos, const EvalContext& ei) {
  constexpr Color Them = ~Us;
  PhaseScore score = 0;
  for (Bitboard passers = ei.pawns->passed_pawns[Us]; passers;) {
    const Square s = pop_lsb(passers);
    // rr grows quadratically and is 0 for R of 1 or 2, so those pawns skip the king and path
    // terms. For R = 6, r is 5 and rr is 20, which starts mb at 340 and eb at 7 * 26 = 182.
    const int R = relative_rank(Us, s), r = R - 1, rr = r * (r - 1);
    int mb = 17 * rr, eb = 7 * (rr + R);

    if (rr) {
      const Square block = s + pawn_push(Us);
      const Square our_king = pos.king_square(Us), their_king = pos.king_square(Them);
      // Rewards an enemy king far from the square ahead and an own king near it: distances 4 and 1
      // give 20 - 2 = 18, times rr.
      eb += (5 * square_distance[their_king][block] - 2 * square_distance[our_king][block]) * rr;
      // Also wants the own king close to the square after that, which does not exist when the next
      // step promotes.
      if (relative_rank(Us, block) != Rank8) eb -= square_distance[our_king][block + pawn_push(Us)] * rr;

      if (pos.is_empty(block)) {
        const Bitboard path = file_ahead_mask[Us][s], behind = file_ahead_mask[Them][s];
        // Uses the real occupancy, so a rook or queen behind counts only if nothing stands between
        // it and the pawn.
        const Bitboard rook_lines = rook_attacks(s, pos.occupied());
        // A rook or queen behind the pawn controls its whole path.
        const Bitboard unsafe = (behind & pos.pieces(Them, Rook, Queen) & rook_lines)
                                    ? path
                                    : path & (ei.attacked_by[Them][0] | pos.pieces(Them));
        const Bitboard defended =
            (behind & pos.pieces(Us, Rook, Queen) & rook_lines) ? path : path & ei.attacked_by[Us][0];
        const Bitboard block_bb = square_mask[block];
        // k rates the path: 15 if no square is contested, 9 if only squares beyond the next one
        // are, 3 if the next one is. Own control adds up to 6, so a free and fully defended path
        // gives 21, worth 420 in each half at rr = 20.
        int k = !unsafe ? 15 : !(unsafe & block_bb) ? 9 : 3;
        if (defended == path)
          k += 6;
        else if ((defended & block_bb) && !(unsafe & ~defended))
          k += 4;
        else if (defended & block_bb)
          k += 2;
        mb += k * rr;
        eb += k * rr;
      }
    }

    // A pawn alongside is worth more than one diagonally behind, and only the better case counts.
    const Bitboard supporters = pos.pieces(Us, Pawn) & adjacent_files_mask[file_of(s)];
    if (supporters & rank_mask[rank_of(s)])
      eb += 20 * r;
    else if (supporters & shift_down<Us>(rank_mask[rank_of(s)]))
      eb += 12 * r;

    // A rook pawn gains a quarter when the opponent has at most a knight's worth of pieces, and
    // loses a quarter against a rook or queen.
    if (file_of(s) == FileA || file_of(s) == FileH) {
      if (pos.piece_material(Them) <= KnightValueMg)
        eb += eb / 4;
      else if (pos.pieces(Them, Rook, Queen))
        eb -= eb / 4;
    }
    if (pos.count(Us, Pawn) < pos.count(Them, Pawn)) eb += eb / 4;

    score += make_score(mb, eb);
  }
  return score;
}

// The most advanced passer or candidate when the opponent has only pawns left.
template <Color Us>
PhaseScore evaluate_unstoppable(const Position& pos, const EvalContext& ei) {
  const Bitboard b = ei.pawns->passed_pawns[Us] | ei.pawns->candidate_pawns[Us];
  if (pos.piece_material(~Us) || !b) return 0;
  // Higher squares lie on higher ranks, so the most advanced pawn is the top bit for White and the
  // bottom bit for Black.
  return UnstoppablePawnBonus * int(relative_rank(Us, Us == White ? msb(b) : lsb(b)));
}

// Safe squares in the centre behind (or near) own pawns.
template <Color Us>
int space_count(const Position& pos, const EvalContext& ei) {
  constexpr Color Them = ~Us;
  // A square attacked by the enemy still qualifies if Us attacks it too, unless the attacker is a
  // pawn.
  const Bitboard safe = SpaceZone[Us] & ~pos.pieces(Us, Pawn) & ~ei.attacked_by[Them][Pawn] &
                        (ei.attacked_by[Us][0] | ~ei.attacked_by[Them][0]);
  Bitboard behind = pos.pieces(Us, Pawn);
  behind |= shift_down<Us>(behind);
  // Together with the step above, this covers each pawn's square and the three behind it: a pawn
  // on e4 marks e4, e3, e2 and e1. Squares in the zone that are marked count twice.
  behind |= Us == White ? behind >> 16 : behind << 16;
  return popcount(safe) + popcount(safe & behind);
}

// The sign of eg picks the strong side, with 0 going to Black. The bishop rule applies only if the
// material entry left the factor neutral, so a specific rule wins. An eg of 80 becomes 10 at
// factor 8, 40 at 32 and 62 at 50.
ScaleFactor final_scale_factor(const Position& pos, const MaterialEntry& me, Value eg) {
  ScaleFactor sf = me.scale_factor(pos, eg > 0 ? White : Black);
  if (me.game_phase < PhaseMidgame && pos.count(White, Bishop) == 1 && pos.count(Black, Bishop) == 1 &&
      opposite_colors(pos.square_list(White, Bishop)[0], pos.square_list(Black, Bishop)[0]) &&
      sf == ScaleFactorNormal) {
    // Opposite-coloured bishops are drawish, most of all with nothing else left.
    if (pos.piece_material(White) == BishopValueMg && pos.piece_material(Black) == BishopValueMg)
      sf = popcount(pos.pieces(Pawn)) == 1 ? 8 : 32;
    else
      sf = 50;
  }
  return sf;
}

// Up to this much piece material on either side (a queen or so above a full
// army) the halves of the whole evaluation stay far inside what a PhaseScore
// holds, so the packed sum is exact; beyond it the material is added half by
// half in plain integers, which costs every evaluation a little.
constexpr Value PackedSumMaterialLimit = 12000;

// A half as a PhaseScore can hold it.
Value saturated_half(Value v) { return std::clamp(v, -32767, 32767); }

// With Trace false the record is never touched, so the pointer may be null. Both versions share
// this code, which keeps the traced value equal to the searched one.
template <bool Trace>
Value do_evaluate(const Position& pos, EvalTrace* trace, Color root) {
  // The downcast requires that the position's eval_tables points into a full EvalTables, not to
  // bare cache slots.
  EvalTables& tables = static_cast<EvalTables&>(*pos.eval_tables());
  EvalContext ei;
  ei.material = tables.material.probe(pos, tables.endgames);
  if (ei.material->has_evaluation_function()) {
    // This value is already from the side to move's view, so it skips the sign change at the end.
    // Apart from the flag, the trace keeps the zeros its caller put there.
    const Value v = ei.material->evaluate(pos);
    if constexpr (Trace) trace->specialised = true;
    return std::clamp(v, -EvalLimit, EvalLimit);
  }

  // The material is added at the end: in a lopsided position it nearly fills a
  // PhaseScore half, and the other terms could carry it over.
  PhaseScore score = pos.side_to_move() == White ? TempoBonus : -TempoBonus;

  // Must come before init_context, which copies the pawn attacks out of this entry.
  ei.pawns = tables.pawns.probe(pos);
  score += scale_by_weight(ei.pawns->pawn_score, Weights.pawn_structure);

  init_context<White>(pos, ei);
  init_context<Black>(pos, ei);
  for (Color c : {White, Black})
    for (PieceType pt = Knight; pt <= Queen; ++pt) ei.attacked_by[c][pt] = 0;

  PhaseScore mobility[2] = {0, 0};
  score += evaluate_pieces<White, Trace>(pos, ei, mobility[White], trace) -
           evaluate_pieces<Black, Trace>(pos, ei, mobility[Black], trace);
  score += scale_by_weight(mobility[White] - mobility[Black], Weights.mobility);
  // Has to wait for both colours' piece loops and precede the terms below, which read index 0 of
  // either side.
  for (Color c : {White, Black})
    ei.attacked_by[c][0] = ei.attacked_by[c][Pawn] | ei.attacked_by[c][Knight] | ei.attacked_by[c][Bishop] |
                           ei.attacked_by[c][Rook] | ei.attacked_by[c][Queen] | ei.attacked_by[c][King];

  const PhaseScore king[2] = {evaluate_king<White>(pos, ei, root), evaluate_king<Black>(pos, ei, root)};
  const PhaseScore threats[2] = {evaluate_threats<White>(pos, ei), evaluate_threats<Black>(pos, ei)};
  const PhaseScore passed[2] = {evaluate_passed_pawns<White>(pos, ei), evaluate_passed_pawns<Black>(pos, ei)};
  score += king[White] - king[Black];
  score += threats[White] - threats[Black];
  // Each colour is scaled separately, so the sum uses the same truncated values that the trace
  // records.
  score += scale_by_weight(passed[White], Weights.passed_pawns) -
           scale_by_weight(passed[Black], Weights.passed_pawns);

  if (!pos.piece_material(White) || !pos.piece_material(Black))
    score += evaluate_unstoppable<White>(pos, ei) - evaluate_unstoppable<Black>(pos, ei);

  // Stays zero when the material entry gives space no weight, so the trace can read it either way.
  int space[2] = {0, 0};
  if (ei.material->space_weight) {
    space[White] = space_count<White>(pos, ei);
    space[Black] = space_count<Black>(pos, ei);
    score += scale_by_weight(ei.material->space_weight * (space[White] - space[Black]), Weights.space);
  }

  const PhaseScore material = pos.placement_score(), imbalance = ei.material->material_score();
  Value mg, eg;
  if (std::max(pos.piece_material(White), pos.piece_material(Black)) <= PackedSumMaterialLimit) {
    const PhaseScore total = score + material + imbalance;
    mg = mg_part(total);
    eg = eg_part(total);
  } else {
    mg = mg_part(material) + mg_part(imbalance) + mg_part(score);
    eg = eg_part(material) + eg_part(imbalance) + eg_part(score);
  }
  // Needs the finished endgame half, since its sign decides whose scaling rule is asked.
  const ScaleFactor sf = final_scale_factor(pos, *ei.material, eg);
  const Phase phase = ei.material->game_phase;
  // For mg 100, eg 60, phase 64 and factor 32, the endgame half shrinks to 30, the blend is (6400
  // + 1920) / 128 = 65, and rounding to the grain gives 64.
  const Value v = std::clamp(blend_phases(mg, eg, phase, sf), -EvalLimit, EvalLimit);

  if constexpr (Trace) {
    // Terms held as a single White-minus-Black score go in White's row; Black's row keeps the
    // caller's zeros. The pawn score is stored before its weight is applied.
    trace->terms[White][TermPlacement] = pos.placement_score();
    trace->terms[White][TermImbalance] = ei.material->material_score();
    trace->terms[White][TermPawns] = ei.pawns->pawn_score;
    for (Color c : {White, Black}) {
      trace->terms[c][TermMobility] = scale_by_weight(mobility[c], Weights.mobility);
      trace->terms[c][TermKingSafety] = king[c];
      trace->terms[c][TermThreats] = threats[c];
      trace->terms[c][TermPassedPawns] = scale_by_weight(passed[c], Weights.passed_pawns);
      trace->terms[c][TermSpace] = scale_by_weight(ei.material->space_weight * space[c], Weights.space);
    }
    // A lopsided total may not fit a PhaseScore half, so it is saturated here, while total[] below
    // keeps the exact numbers.
    trace->terms[White][TermTotal] = make_score(saturated_half(mg), saturated_half(eg));
    trace->total[Midgame] = mg;
    trace->total[Endgame] = eg;
    trace->phase = phase;
    trace->scale_factor = sf;
    trace->blended = v;
  }
  return pos.side_to_move() == White ? v : -v;
}

}  // namespace

Value evaluate(const Position& pos, Color root_color) { return do_evaluate<false>(pos, nullptr, root_color); }

Value evaluate_traced(const Position& pos, EvalTrace& trace, Color root) {
  return do_evaluate<true>(pos, &trace, root);
}
