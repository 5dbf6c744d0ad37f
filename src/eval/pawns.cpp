/*
 * Scores pawn structure and king shelter, and caches both in a table slot chosen by the low bits
 * of the pawn key. On a miss, probe runs evaluate_pawns for each colour, which fills that colour's
 * half of the entry and returns its share of pawn_score. Passed pawns are only recorded there, not
 * scored. The king part is filled later, by king_safety, because it also depends on the king
 * square and castling rights. init_pawn_bonuses has to run before the first probe, since entries
 * computed earlier would keep scores without the chain bonus.
 */
#include "eval/pawns.h"

#include <algorithm>
#include <cstring>

#include "board/bitboard.h"
#include "board/position.h"

namespace {

constexpr PhaseScore S(int mg, int eg) { return make_score(mg, eg); }

// By file a..h.
// clang-format off
constexpr PhaseScore DoubledPawnPenalty[8] = {
  S(13, 43), S(20, 48), S(23, 48), S(23, 48), S(23, 48), S(23, 48), S(20, 48), S(13, 43)};
// clang-format on

// [opposed][file].
// clang-format off
constexpr PhaseScore IsolatedPawnPenalty[2][8] = {
  {S(37, 45), S(54, 52), S(60, 52), S(60, 52), S(60, 52), S(60, 52), S(54, 52), S(37, 45)},
  {S(25, 30), S(36, 35), S(40, 35), S(40, 35), S(40, 35), S(40, 35), S(36, 35), S(25, 30)}};
// clang-format on

// clang-format off
constexpr PhaseScore BackwardPawnPenalty[2][8] = {
  {S(30, 42), S(43, 46), S(49, 46), S(49, 46), S(49, 46), S(49, 46), S(43, 46), S(30, 42)},
  {S(20, 28), S(29, 31), S(33, 31), S(33, 31), S(33, 31), S(33, 31), S(29, 31), S(20, 28)}};
// clang-format on

// By relative rank.
// clang-format off
constexpr PhaseScore CandidatePasserBonus[8] = {
  S(0, 0), S(6, 13), S(6, 13), S(14, 29), S(34, 68), S(83, 166), S(0, 0), S(0, 0)};
// clang-format on

constexpr int ChainFileFactor[8] = {1, 3, 3, 4, 4, 3, 3, 1};

// [file][relative rank], filled by init_pawn_bonuses.
PhaseScore PawnChainBonus[8][8];

// Starting value from which the three files subtract. Three own pawns on their second rank with no
// enemy pawns ahead leave 263 - 3 * 26 = 185; open files and advanced storms can push the result
// below zero.
constexpr int ShelterBase = 263;

// By relative rank of the rearmost own pawn on the file (0: none).
constexpr int ShelterRankPenalty[8] = {100, 0, 27, 73, 92, 101, 101, 0};

// [kind][relative rank of the nearest enemy pawn on the file (0: none)].
// Kind 0: no own shelter pawn; 1: enemy pawn not right in front of it; 2: blocked.
// clang-format off
constexpr int StormRankPenalty[3][8] = {
  { 0, 64, 128, 51, 26, 0, 0, 0},
  {26, 32,  96, 38, 20, 0, 0, 0},
  { 0,  0,  64, 25, 13, 0, 0, 0}};
// clang-format on

template <Color C>
Bitboard shift_forward(Bitboard b) {
  return C == White ? b << 8 : b >> 8;
}

// The pawn nearest Us's first rank.
template <Color Us>
Square rearmost(Bitboard b) {
  return Us == White ? lsb(b) : msb(b);
}

template <Color Us>
Bitboard pawn_attack_span(Bitboard pawns) {
  // The file masks drop pawns whose capture would wrap round the board edge, such as an h-pawn
  // landing on file a. A square attacked by two pawns is still a single bit.
  if constexpr (Us == White)
    return ((pawns & ~FileHBits) << 9) | ((pawns & ~FileABits) << 7);
  else
    return ((pawns & ~FileHBits) >> 7) | ((pawns & ~FileABits) >> 9);
}

template <Color Us>
PhaseScore evaluate_pawns(const Position& pos, PawnEntry& e) {
  constexpr Color Them = ~Us;
  const Bitboard ours = pos.pieces(Us, Pawn), theirs = pos.pieces(Them, Pawn);

  e.passed_pawns[Us] = e.candidate_pawns[Us] = 0;
  // The slot may hold the shelter of another pawn structure. NoSquare matches no real king square,
  // so king_safety has to recompute before its score is used.
  e.king_squares[Us] = NoSquare;
  e.semiopen_files[Us] = 0xFF;
  e.pawn_attacks[Us] = pawn_attack_span<Us>(ours);
  e.pawns_on_square_colors[Us][Black] = popcount(ours & DarkSquares);
  e.pawns_on_square_colors[Us][White] = pos.count(Us, Pawn) - e.pawns_on_square_colors[Us][Black];

  PhaseScore score = 0;
  for (Bitboard b = ours; b;) {
    const Square s = pop_lsb(b);
    const File f = file_of(s);
    const Rank r = rank_of(s);
    e.semiopen_files[Us] &= ~(1 << f);

    const Bitboard neighbours = ours & adjacent_files_mask[f];
    // A chain member has an own pawn on an adjacent file, either on the same rank or one rank
    // behind; shifting the rank mask in the opponent's direction gives the latter.
    const bool chain = neighbours & (rank_mask[r] | shift_forward<Them>(rank_mask[r]));
    const bool isolated = !neighbours;
    const bool doubled = ours & file_ahead_mask[Us][s];
    const bool opposed = theirs & file_ahead_mask[Us][s];
    const bool passed = !(theirs & passed_pawn_zone[Us][s]);

    bool backward = false;
    if (!(passed | isolated | chain) && !(ours & pawn_attack_zone[Them][s]) &&
        !(pawn_attacks(Us, s) & theirs)) {
      // The first pawns met on the adjacent files decide whether this one can
      // ever advance next to its neighbours.
      const Bitboard ahead = pawn_attack_zone[Us][s] & (ours | theirs);
      // The set ahead cannot be empty here: the pawn has neighbours, but none beside it or behind
      // it. The pawn is backward if an enemy pawn stands on the row of the nearest pawn ahead or
      // one rank beyond. For a white pawn on d3 with an own pawn on e5 and an enemy pawn on c6,
      // the row is c5 and e5, and the shifted row contains c6.
      const Bitboard row = pawn_attack_zone[Us][s] & rank_mask[rank_of(rearmost<Us>(ahead))];
      backward = (row | shift_forward<Us>(row)) & theirs;
    }

    // Own pawns beside or behind on the adjacent files.
    const Bitboard helpers = neighbours & (rank_mask[r] | ranks_ahead_mask[Them][r]);
    // A candidate has no enemy pawn ahead on its own file and at least as many helpers as there
    // are enemy pawns guarding its path from the adjacent files. One helper against one guard is
    // enough; no helpers is not, whatever the guards.
    const bool candidate = !(opposed | passed | backward | isolated) && helpers &&
                           popcount(helpers) >= popcount(theirs & pawn_attack_zone[Us][s]);

    // doubled is true for a pawn with an own pawn ahead on its file, so of two passers on one file
    // only the front one is recorded, and only the rear one takes the doubled penalty.
    if (passed && !doubled) e.passed_pawns[Us] |= square_mask[s];

    if (isolated) score -= IsolatedPawnPenalty[opposed][f];
    if (doubled) score -= DoubledPawnPenalty[f];
    if (backward) score -= BackwardPawnPenalty[opposed][f];
    if (chain) score += PawnChainBonus[f][relative_rank(Us, s)];
    if (candidate) {
      score += CandidatePasserBonus[relative_rank(Us, s)];
      // A doubled candidate still earns the bonus above, but is left out of the bitboard.
      if (!doubled) e.candidate_pawns[Us] |= square_mask[s];
    }
  }
  return score;
}

// Pawn shelter in front of a king on k and the storm of enemy pawns against it.
int shelter_value(const Position& pos, Color us, Square k) {
  const Color them = ~us;
  // Pawns behind the king are ignored, for both colours.
  const Bitboard zone = rank_mask[rank_of(k)] | ranks_ahead_mask[us][rank_of(k)];
  const Bitboard ours = pos.pieces(us, Pawn) & zone, theirs = pos.pieces(them, Pawn) & zone;
  int safety = ShelterBase;
  // Clamping keeps three files in view at the edge: a king on file a is judged on files a to c,
  // just like one on file b.
  const File kf = std::clamp(file_of(k), FileB, FileG);
  for (File f = kf - 1; f <= kf + 1; ++f) {
    const Bitboard own = ours & file_mask[f], enemy = theirs & file_mask[f];
    // Rank1 can stand for "no pawn" because pawns never occupy their own first rank, nor do enemy
    // pawns as seen from this side.
    const Rank ru = own ? relative_rank(us, us == White ? lsb(own) : msb(own)) : Rank1;
    const Rank rt = enemy ? relative_rank(us, us == White ? lsb(enemy) : msb(enemy)) : Rank1;
    safety -= ShelterRankPenalty[ru];
    // An enemy pawn directly in front of the own one is blocked and costs less: on the third
    // relative rank it takes 64 instead of 96.
    const int kind = ru == Rank1 ? 0 : rt == ru + 1 ? 2 : 1;
    safety -= StormRankPenalty[kind][rt];
  }
  return safety;
}

// The flipped lowest bit means the key can never belong to its slot. A plain zero would not do for
// slot 0, where a real key of 0 would match an empty entry.
constexpr HashKey unfilled_key(int slot) { return HashKey(slot ^ 1); }

}  // namespace

void init_pawn_bonuses() {
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 8; ++f) {
      // Rank indices count from 0, and r / 2 rounds down. On file d with r = 3 this gives 3 * 2 *
      // 1 + 4 * (1 + 1) = 14; the last rank gets 0.
      const int b = r == 7 ? 0 : r * (r - 1) * (r - 2) + ChainFileFactor[f] * (r / 2 + 1);
      PawnChainBonus[f][r] = make_score(b, b);
    }
}

PhaseScore PawnEntry::king_safety(const Position& pos, Color c, Square ksq) {
  // Each colour has two adjacent castling bits, so the mask ignores changes in the opponent's
  // rights and keeps the cached score valid through them.
  const int rights = pos.castle_rights() & (3 << (2 * c));
  if (king_squares[c] == ksq && castling_rights[c] == rights) return king_safety_score[c];

  king_squares[c] = ksq;
  castling_rights[c] = rights;
  king_pawn_distance[c] = 0;
  const Bitboard pawns = pos.pieces(c, Pawn);
  if (pawns)
    for (int d = 1; d <= 8; ++d)
      if (distance_rings[ksq][d - 1] & pawns) {
        // Rings are tried from the nearest outwards, so the first hit is the distance to the
        // closest own pawn.
        king_pawn_distance[c] = d;
        break;
      }

  int bonus = 0;
  // A king beyond its fourth rank gets no shelter value, neither bonus nor penalty. Otherwise the
  // best of its present square and the squares it may still castle to counts, so keeping a
  // castling right can only help.
  if (relative_rank(c, ksq) <= Rank4) {
    bonus = shelter_value(pos, c, ksq);
    if (pos.has_castle_right(castling_right(c, KingSide)))
      bonus = std::max(bonus, shelter_value(pos, c, relative_square(c, SqG1)));
    if (pos.has_castle_right(castling_right(c, QueenSide)))
      bonus = std::max(bonus, shelter_value(pos, c, relative_square(c, SqC1)));
  }
  // Shelter counts in the middlegame half, distance to the own pawns in the endgame half: a
  // nearest pawn three steps away costs 48 there.
  king_safety_score[c] = make_score(bonus, -16 * king_pawn_distance[c]);
  return king_safety_score[c];
}

PawnTable::PawnTable() { clear(); }

void PawnTable::clear() {
  std::memset(static_cast<void*>(entries), 0, sizeof(entries));
  for (int i = 0; i < Size; ++i) entries[i].key = unfilled_key(i);
}

PawnEntry* PawnTable::probe(const Position& pos) {
  const HashKey key = pos.pawn_structure_key();
  PawnEntry& e = entries[key & (Size - 1)];
  if (e.key == key) return &e;
  // The old entry is overwritten without being zeroed, so a field added to PawnEntry must be set
  // in evaluate_pawns or guarded the way king_squares guards the shelter fields.
  e.key = key;
  const PhaseScore black = evaluate_pawns<Black>(pos, e);
  const PhaseScore white = evaluate_pawns<White>(pos, e);
  e.pawn_score = white - black;
  return &e;
}
