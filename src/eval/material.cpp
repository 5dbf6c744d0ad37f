#include "eval/material.h"

#include <algorithm>
#include <cstring>

#include "board/position.h"

namespace {

// Piece indices of the imbalance polynomial: 0 bishop pair, 1 pawn, 2 knight,
// 3 bishop, 4 rook, 5 queen.
constexpr int ImbalanceLinear[6] = {1852, -162, -1122, -183, 249, -52};

// Own pieces against own pieces; row i, column j <= i.
// clang-format off
constexpr int ImbalanceSameColor[6][6] = {
  //  pair pawn knight bishop rook queen
  {    0 },
  {   39,    2 },
  {   35,  271,   -4 },
  {    0,  105,    4,    0 },
  {  -27,   -2,   46,  100, -141 },
  {   58,   29,   83,  148, -163,    0 },
};
// clang-format on

// Own pieces against the opponent's; row i, column j <= i.
// clang-format off
constexpr int ImbalanceOppositeColor[6][6] = {
  //  pair pawn knight bishop rook queen
  {    0 },
  {   37,    0 },
  {   10,   62,    0 },
  {   57,   64,   39,    0 },
  {   50,   40,   23,  -22,    0 },
  {  106,  101,    3,  151,  171,    0 },
};
// clang-format on

// Scale factor of a pawnless side that is not far ahead, by bishop count (capped at 2).
constexpr uint8_t NoPawnsScale[3] = {6, 12, 32};

// Above this much non-pawn material on the board the space term is evaluated.
constexpr Value SpaceThreshold = 11755;

int imbalance_of(const int us[6], const int them[6]) {
  int value = 0;
  for (int i = 0; i < 6; ++i) {
    if (!us[i]) continue;
    int v = ImbalanceLinear[i];
    for (int j = 0; j <= i; ++j)
      v += ImbalanceSameColor[i][j] * us[j] + ImbalanceOppositeColor[i][j] * them[j];
    value += us[i] * v;
  }
  return value;
}

void piece_counts(const Position& pos, Color c, int counts[6]) {
  counts[0] = pos.count(c, Bishop) >= 2;
  counts[1] = pos.count(c, Pawn);
  counts[2] = pos.count(c, Knight);
  counts[3] = pos.count(c, Bishop);
  counts[4] = pos.count(c, Rook);
  counts[5] = pos.count(c, Queen);
}

bool lone_king_against(const Position& pos, Color strong) {
  const Color weak = ~strong;
  return pos.count(weak, Pawn) == 0 && pos.piece_material(weak) == 0 &&
         pos.piece_material(strong) >= RookValueMg;
}

bool only_minor_pieces(const Position& pos) {
  return !pos.pieces(Pawn) && !pos.pieces(Rook) && !pos.pieces(Queen) &&
         pos.count(White, Knight) + pos.count(White, Bishop) <= 2 &&
         pos.count(Black, Knight) + pos.count(Black, Bishop) <= 2;
}

void attach_generic_scaling(const Position& pos, MaterialEntry& e) {
  for (Color c : {White, Black})
    if (pos.piece_material(c) == BishopValueMg && pos.count(c, Bishop) == 1 && pos.count(c, Pawn) >= 1)
      e.scaling_function[c] = kbpsk_scaling(c);

  auto queen_against_rook_and_pawns = [&](Color strong) {
    const Color weak = ~strong;
    return pos.count(strong, Pawn) == 0 && pos.piece_material(strong) == QueenValueMg &&
           pos.count(strong, Queen) == 1 && pos.count(weak, Rook) == 1 && pos.count(weak, Pawn) >= 1;
  };
  if (queen_against_rook_and_pawns(White))
    e.scaling_function[White] = kqkrps_scaling(White);
  else if (queen_against_rook_and_pawns(Black))
    e.scaling_function[Black] = kqkrps_scaling(Black);

  if (pos.piece_material(White) + pos.piece_material(Black) == 0) {
    if (pos.count(Black, Pawn) == 0) {
      e.scaling_function[White] = kpsk_scaling(White);
    } else if (pos.count(White, Pawn) == 0) {
      e.scaling_function[Black] = kpsk_scaling(Black);
    } else if (pos.count(White, Pawn) == 1 && pos.count(Black, Pawn) == 1) {
      e.scaling_function[White] = kpkp_scaling(White);
      e.scaling_function[Black] = kpkp_scaling(Black);
    }
  }
}

// A side without pawns needs a clear material edge to win.
void scale_pawnless_sides(const Position& pos, MaterialEntry& e) {
  for (Color c : {White, Black}) {
    const Value us = pos.piece_material(c), them = pos.piece_material(~c);
    if (pos.count(c, Pawn) == 0 && us - them <= BishopValueMg)
      e.factor[c] = (us < RookValueMg || us == them) ? 0 : NoPawnsScale[std::min(pos.count(c, Bishop), 2)];
  }
}

// Fills a reset entry; returns as soon as a specialised function decides the configuration.
void compute_entry(const Position& pos, const EndgameRegistry& registry, MaterialEntry& e) {
  const HashKey key = pos.material_signature();
  if ((e.evaluation_function = registry.find_evaluation(key))) return;

  for (Color c : {White, Black})
    if (lone_king_against(pos, c)) {
      e.evaluation_function = kxk_endgame(c);
      return;
    }

  if (only_minor_pieces(pos)) {
    e.evaluation_function = kmmkm_endgame(pos.side_to_move());
    return;
  }

  if (const ScalingFunction* sf = registry.find_scaling(key)) {
    e.scaling_function[sf->strong_side()] = sf;
    return;
  }

  attach_generic_scaling(pos, e);
  scale_pawnless_sides(pos, e);

  if (pos.piece_material(White) + pos.piece_material(Black) > SpaceThreshold) {
    const int minors = popcount(pos.pieces(Knight, Bishop));
    e.space_weight = make_score(minors * minors, 0);
  }

  int white[6], black[6];
  piece_counts(pos, White, white);
  piece_counts(pos, Black, black);
  e.imbalance = int16_t((imbalance_of(white, black) - imbalance_of(black, white)) / 16);
}

// A key stored in slot i always has i in its low bits, so a key without them
// never matches: this marks a slot that has never been filled.
constexpr HashKey unfilled_key(int slot) { return HashKey(slot ^ 1); }

}  // namespace

MaterialTable::MaterialTable() { clear(); }

void MaterialTable::clear() {
  std::memset(static_cast<void*>(entries), 0, sizeof(entries));
  for (int i = 0; i < Size; ++i) entries[i].key = unfilled_key(i);
}

MaterialEntry* MaterialTable::probe(const Position& pos, const EndgameRegistry& registry) {
  const HashKey key = pos.material_signature();
  MaterialEntry& e = entries[key & (Size - 1)];
  if (e.key == key) return &e;

  std::memset(static_cast<void*>(&e), 0, sizeof(e));
  e.key = key;
  e.factor[White] = e.factor[Black] = ScaleFactorNormal;
  e.game_phase = phase_of_material(pos.piece_material(White) + pos.piece_material(Black));
  compute_entry(pos, registry, e);
  return &e;
}
