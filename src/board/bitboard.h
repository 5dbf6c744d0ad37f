#pragma once

// Board geometry: masks, distances, lines and attack tables, all built once by
// init_bitboards() at start-up and read-only afterwards.

#include <string>

#include "base/cpu_features.h"
#include "board/types.h"

constexpr Bitboard FileABits = 0x0101010101010101ULL;
constexpr Bitboard FileHBits = FileABits << 7;
constexpr Bitboard Rank1Bits = 0xFFULL;
constexpr Bitboard Rank8Bits = Rank1Bits << 56;
constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55ULL;  // a1 is dark

// True when the two squares have different colours.
constexpr bool opposite_colors(Square a, Square b) { return (((a >> 3) ^ a ^ (b >> 3) ^ b) & 1) != 0; }

extern Bitboard square_mask[64];
extern Bitboard file_mask[8];
extern Bitboard rank_mask[8];
extern Bitboard adjacent_files_mask[8];
extern Bitboard ranks_ahead_mask[2][8];
extern Bitboard file_ahead_mask[2][64];
extern Bitboard pawn_attack_zone[2][64];
extern Bitboard passed_pawn_zone[2][64];
extern int square_distance[64][64];
extern Bitboard distance_rings[64][8];
extern Bitboard step_attacks[16][64];
extern Bitboard empty_board_attacks[8][64];
extern Bitboard between_mask[64][64];
extern Bitboard line_mask[64][64];

// How a slider's occupancy becomes an index into its square's slice: the
// magic multiply, or `pext` where the processor runs it fast. Both give the
// same attacks; the slices are filled in the order of the one in use.
enum class SliderIndexing { Magic, Pext };
extern SliderIndexing slider_indexing;

// Per-square lookup of one slider.
struct MagicTable {
  Bitboard relevant_mask;
  Bitboard magic_factor;
  unsigned index_shift;
  Bitboard* attack_slice;

  unsigned magic_index(Bitboard occupied) const {
    return unsigned(((occupied & relevant_mask) * magic_factor) >> index_shift);
  }
  unsigned pext_index(Bitboard occupied) const { return unsigned(bit_extract(occupied, relevant_mask)); }
  unsigned index(Bitboard occupied) const {
    return slider_indexing == SliderIndexing::Pext ? pext_index(occupied) : magic_index(occupied);
  }
};

extern MagicTable rook_magics[64];
extern MagicTable bishop_magics[64];

// Builds every table above; must run before anything reads them. Slider
// indexing is by `pext` where cpu_has_fast_pext(), by magic multiply
// elsewhere; the environment variable ORMOLITH_ATTACKS=magic or =pext
// overrides the choice (pext only where the processor has it).
void init_bitboards();
// Switches the slider indexing and refills the slices to match; only while no
// other thread reads them. Pext falls back to magic where the processor lacks it.
void select_slider_indexing(SliderIndexing indexing);
// "magic" or "pext": the indexing in use.
const char* slider_indexing_name();

inline Bitboard rook_attacks(Square s, Bitboard occupied) {
  return rook_magics[s].attack_slice[rook_magics[s].index(occupied)];
}
inline Bitboard bishop_attacks(Square s, Bitboard occupied) {
  return bishop_magics[s].attack_slice[bishop_magics[s].index(occupied)];
}
inline Bitboard queen_attacks(Square s, Bitboard occupied) {
  return rook_attacks(s, occupied) | bishop_attacks(s, occupied);
}

// Attacks of any piece code; sliders by magic lookup, the rest by step table.
inline Bitboard piece_attacks(Piece pc, Square s, Bitboard occupied) {
  switch (type_of(pc)) {
    case Bishop:
      return bishop_attacks(s, occupied);
    case Rook:
      return rook_attacks(s, occupied);
    case Queen:
      return queen_attacks(s, occupied);
    default:
      return step_attacks[pc][s];
  }
}
// Slider type known at compile time (colour irrelevant); Knight/King use White's row.
template <PieceType Pt>
inline Bitboard piece_attacks(Square s, Bitboard occupied) {
  if constexpr (Pt == Bishop)
    return bishop_attacks(s, occupied);
  else if constexpr (Pt == Rook)
    return rook_attacks(s, occupied);
  else if constexpr (Pt == Queen)
    return queen_attacks(s, occupied);
  else
    return step_attacks[Pt][s];
}

inline Bitboard pawn_attacks(Color c, Square s) { return step_attacks[make_piece(c, Pawn)][s]; }

// ---------------------------------------------------------------- bit operations

inline int popcount(Bitboard b) { return __builtin_popcountll(b); }
inline Square lsb(Bitboard b) { return Square(__builtin_ctzll(b)); }
inline Square msb(Bitboard b) { return Square(63 ^ __builtin_clzll(b)); }
// Removes and returns the least significant square; b must not be empty.
inline Square pop_lsb(Bitboard& b) {
  const Square s = lsb(b);
  b &= b - 1;
  return s;
}
inline bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }
inline bool has_square(Bitboard b, Square s) { return (b & square_mask[s]) != 0; }

// Whole-board shifts; callers mask the file that would wrap (FileH for +9/-7, FileA for +7/-9).
template <int Step>
constexpr Bitboard shift_by(Bitboard b) {
  if constexpr (Step == 8)
    return b << 8;
  else if constexpr (Step == -8)
    return b >> 8;
  else if constexpr (Step == 9)
    return b << 9;
  else if constexpr (Step == 7)
    return b << 7;
  else if constexpr (Step == -7)
    return b >> 7;
  else if constexpr (Step == -9)
    return b >> 9;
  else
    static_assert(Step == 8, "unsupported shift");
}

// Text picture of a bitboard (debugging aid; the caller prints it under the output lock).
std::string bitboard_to_text(Bitboard b);
