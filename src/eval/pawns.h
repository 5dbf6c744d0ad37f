#pragma once

// Pawn structure: everything that depends only on the pawns, cached per thread
// by pawn key (including the king shelter, which also depends on the king
// square and the castling rights).

#include <cstdint>

#include "board/cache_slots.h"
#include "board/types.h"

class Position;

// Fills the pawn chain bonus table; once at start-up, before any evaluation.
void init_pawn_bonuses();

// Aligned to a pair of cache lines: an entry never straddles a third line.
struct alignas(128) PawnEntry {
  HashKey key;
  Bitboard passed_pawns[2];     // passers with no own pawn in front on their file
  Bitboard candidate_pawns[2];  // candidate passers, likewise
  Bitboard pawn_attacks[2];
  int king_squares[2];        // square the shelter was computed for; NoSquare when stale
  int king_pawn_distance[2];  // 0 when the colour has no pawns
  int castling_rights[2];     // the colour's rights when the shelter was computed
  PhaseScore pawn_score;      // White's minus Black's
  int semiopen_files[2];      // bit f set: no pawn of the colour on file f
  PhaseScore king_safety_score[2];
  int pawns_on_square_colors[2][2];  // [colour][White = light, Black = dark squares]

  bool file_is_semiopen(Color c, File f) const { return semiopen_files[c] & (1 << f); }
  // Whether any file on one side of f (toward file a when left) is semi-open.
  bool side_has_semiopen_file(Color c, File f, bool left) const {
    return semiopen_files[c] & (left ? (1 << f) - 1 : ~((1 << (f + 1)) - 1));
  }
  int pawns_on_same_color_squares(Color c, Square s) const {
    return pawns_on_square_colors[c][((0xAA55AA55AA55AA55ULL >> s) & 1) ? Black : White];
  }
  // Shelter and storm score of c's king on ksq, recomputed when the king square
  // or c's castling rights differ from the cached ones.
  PhaseScore king_safety(const Position& pos, Color c, Square ksq);
};

// Per-thread cache. Allocate on the heap (about 2 MB).
class PawnTable {
 public:
  static constexpr int Size = 16384;
  PawnTable();
  // The entry of the position's pawn configuration, computed on a miss. Valid
  // until the next probe lands in the same slot.
  PawnEntry* probe(const Position& pos);
  // Forgets every entry. The engine never needs it; measurements of cold probes do.
  void clear();
  // Where a key's entry lives, for prefetching.
  HashSlots slots() const { return {reinterpret_cast<const char*>(entries), Size - 1, sizeof(PawnEntry)}; }

 private:
  PawnEntry entries[Size];
};
