/*
 * Computes the lookup tables for board geometry and piece attacks, and lets the slider lookups
 * switch between two index schemes. init_bitboards() runs the builders in dependency order: masks,
 * step attacks, then the magic search, whose slices supply the empty-board slider attacks from
 * which the line tables are derived. Each square's slice holds its attacks for every occupancy of
 * the relevant squares, and slider_indexing must match the order in which the slices were filled.
 * The magic search keeps its scratch data in statics, so it must run on one thread at a time.
 */
#include "board/bitboard.h"

#include <cstdlib>
#include <cstring>

#include "base/large_pages.h"
#include "base/rand64.h"

Bitboard square_mask[64];
Bitboard file_mask[8];
Bitboard rank_mask[8];
Bitboard adjacent_files_mask[8];
Bitboard ranks_ahead_mask[2][8];
Bitboard file_ahead_mask[2][64];
Bitboard pawn_attack_zone[2][64];
Bitboard passed_pawn_zone[2][64];
int square_distance[64][64];
Bitboard distance_rings[64][8];
Bitboard step_attacks[16][64];
Bitboard empty_board_attacks[8][64];
Bitboard between_mask[64][64];
Bitboard line_mask[64][64];

SliderIndexing slider_indexing = SliderIndexing::Magic;
MagicTable rook_magics[64];
MagicTable bishop_magics[64];

namespace {

constexpr int RookStoreSize = 102400;
constexpr int BishopStoreSize = 5248;
static_assert((RookStoreSize + BishopStoreSize) * sizeof(Bitboard) <= 2 * 1024 * 1024);

// Both slider tables in one 2 MB block the kernel may back with a single huge
// page: lookups land all over 840 KB, and with small pages many would miss the
// TLB. Lives as long as the process; the static array is the fallback.
Bitboard* attack_store() {
  static Bitboard fallback[RookStoreSize + BishopStoreSize];
  void* memory = allocate_large_pages(sizeof(fallback));
  return memory ? static_cast<Bitboard*>(memory) : fallback;
}

constexpr int RookSteps[4] = {8, 1, -8, -1};
constexpr int BishopSteps[4] = {9, -7, -9, 7};

// Counts king moves between two squares. A large result for neighbouring indices reveals a step
// that wrapped round the board edge: h1 (7) to a2 (8) gives 7.
int king_distance(int a, int b) {
  return std::max(std::abs((a & 7) - (b & 7)), std::abs((a >> 3) - (b >> 3)));
}

// Ray walk used to build (and verify) the magic tables.
Bitboard reference_attacks(const int steps[4], int s, Bitboard occupied) {
  // Each ray includes the first occupied square and stops there, so a blocker of either colour
  // counts as attacked.
  Bitboard attacks = 0;
  for (int i = 0; i < 4; ++i) {
    for (int prev = s, t = s + steps[i]; t >= 0 && t <= 63 && king_distance(t, prev) == 1;
         prev = t, t += steps[i]) {
      attacks |= 1ULL << t;
      if (occupied & (1ULL << t)) break;
    }
  }
  return attacks;
}

// Zero is handled apart because shifting a 64-bit value by 64 is undefined.
uint64_t rotate_right(uint64_t x, int r) { return r == 0 ? x : (x >> r) | (x << (64 - r)); }

// A sparse candidate factor; the rank's booster picks the two rotations.
uint64_t sparse_candidate(Rand64& rng, int booster) {
  // The low six bits give the first rotation and the next six the second: 1059 = 16 * 64 + 35
  // gives 35 and 16.
  const int r1 = booster & 63, r2 = (booster >> 6) & 63;
  const uint64_t x = rng.next(), y = rng.next(), z = rng.next();
  return rotate_right(rotate_right(x, r1) & y, r2) & z;
}

void build_magics(MagicTable magics[64], Bitboard* store, const int steps[4]) {
  static constexpr int Boosters[8] = {1059, 3608, 605, 3234, 3326, 38, 2029, 3043};
  static Bitboard occupancy[4096], reference[4096];
  // attempt_of[i] == attempt marks slot i as written by the current candidate,
  // which spares clearing the whole slice before every try.
  static int attempt_of[4096];
  static int attempt = 0;  // keeps counting across calls: the marks are shared
  Rand64 rng;
  magics[0].attack_slice = store;
  for (int s = 0; s < 64; ++s) {
    // An edge square ends its ray whether occupied or not, so it is left out unless the slider
    // stands on that edge. A rook on a1 keeps a2-a7 and b1-g1: 12 squares, 4096 occupancies, shift
    // 52.
    const Bitboard edges =
        ((Rank1Bits | Rank8Bits) & ~rank_mask[s >> 3]) | ((FileABits | FileHBits) & ~file_mask[s & 7]);
    MagicTable& m = magics[s];
    m.relevant_mask = reference_attacks(steps, s, 0) & ~edges;
    m.index_shift = unsigned(64 - popcount(m.relevant_mask));

    int size = 0;
    Bitboard b = 0;
    do {
      occupancy[size] = b;
      reference[size] = reference_attacks(steps, s, b);
      ++size;
      // Steps through every subset of the mask and comes back to 0: mask 0b101 gives 0, 1, 4, 5,
      // 0.
      b = (b - m.relevant_mask) & m.relevant_mask;
    } while (b);
    if (s < 63) magics[s + 1].attack_slice = m.attack_slice + size;

    for (bool found = false; !found;) {
      // The index comes from the product's top bits, so factors that spread the mask onto fewer
      // than 6 of the top 8 are dropped before the costly test.
      do m.magic_factor = sparse_candidate(rng, Boosters[s >> 3]);
      while (popcount((m.magic_factor * m.relevant_mask) >> 56) < 6);

      ++attempt;
      found = true;
      for (int i = 0; i < size; ++i) {
        // Calls magic_index() directly, because index() follows slider_indexing, which may be Pext
        // when initialisation runs again.
        const unsigned idx = m.magic_index(occupancy[i]);
        Bitboard& slot = m.attack_slice[idx];
        // Occupancies may share a slot when their attacks are equal; only differing attacks reject
        // the factor.
        if (attempt_of[idx] == attempt && slot != reference[i]) {
          found = false;
          break;
        }
        attempt_of[idx] = attempt;
        slot = reference[i];
      }
    }
    // Slots the winning factor does not write may still hold attacks from rejected ones.
    for (int i = 0; i < size; ++i)
      if (attempt_of[i] != attempt) m.attack_slice[i] = 0;
  }
}

// Writes every square's slice in the order of the indexing in use; slots no
// occupancy maps to (magic indexing only) stay empty.
void fill_slices(MagicTable magics[64], const int steps[4]) {
  for (int s = 0; s < 64; ++s) {
    MagicTable& m = magics[s];
    std::memset(m.attack_slice, 0, sizeof(Bitboard) << popcount(m.relevant_mask));
    Bitboard b = 0;
    do {
      // index() reads slider_indexing, so the new scheme must be set before this runs.
      m.attack_slice[m.index(b)] = reference_attacks(steps, s, b);
      b = (b - m.relevant_mask) & m.relevant_mask;
    } while (b);
  }
}

SliderIndexing indexing_at_start() {
  const char* forced = std::getenv("ORMOLITH_ATTACKS");
  if (forced && std::strcmp(forced, "magic") == 0) return SliderIndexing::Magic;
  if (forced && std::strcmp(forced, "pext") == 0) return SliderIndexing::Pext;
  return cpu_has_fast_pext() ? SliderIndexing::Pext : SliderIndexing::Magic;
}

void build_masks() {
  for (int s = 0; s < 64; ++s) square_mask[s] = 1ULL << s;
  for (int f = 0; f < 8; ++f) file_mask[f] = FileABits << f;
  for (int r = 0; r < 8; ++r) rank_mask[r] = Rank1Bits << (8 * r);
  for (int f = 0; f < 8; ++f)
    adjacent_files_mask[f] = (f > 0 ? file_mask[f - 1] : 0) | (f < 7 ? file_mask[f + 1] : 0);
  for (int r = 0; r < 8; ++r) {
    ranks_ahead_mask[White][r] = ranks_ahead_mask[Black][r] = 0;
    for (int q = r + 1; q < 8; ++q) ranks_ahead_mask[White][r] |= rank_mask[q];
    for (int q = 0; q < r; ++q) ranks_ahead_mask[Black][r] |= rank_mask[q];
  }
  for (int c = White; c <= Black; ++c)
    for (int s = 0; s < 64; ++s) {
      file_ahead_mask[c][s] = ranks_ahead_mask[c][s >> 3] & file_mask[s & 7];
      pawn_attack_zone[c][s] = ranks_ahead_mask[c][s >> 3] & adjacent_files_mask[s & 7];
      passed_pawn_zone[c][s] = pawn_attack_zone[c][s] | file_ahead_mask[c][s];
    }
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      square_distance[a][b] = king_distance(a, b);
      // Ring 0 holds the squares at distance 1; a square itself, at distance 0, has no ring.
      if (a != b) distance_rings[a][square_distance[a][b] - 1] |= 1ULL << b;
    }
}

void build_step_attacks() {
  // clang-format off
  static constexpr int Steps[7][9] = {
      {}, {7, 9}, {17, 15, 10, 6, -6, -10, -15, -17}, {}, {}, {}, {9, 7, -7, -9, 8, 1, -1, -8}};
  // clang-format on
  for (int c = White; c <= Black; ++c)
    for (int pt : {Pawn, Knight, King})
      for (int s = 0; s < 64; ++s)
        for (int k : Steps[pt]) {
          if (k == 0) break;
          const int t = s + (c == White ? k : -k);
          // A true step spans at most 2 files or ranks. A wrapped one spans more: h1 (7) + 10 = b3
          // (17) spans 6 files.
          if (t >= 0 && t <= 63 && king_distance(s, t) <= 2) step_attacks[c * 8 + pt][s] |= 1ULL << t;
        }
}

void build_lines() {
  for (int s1 = 0; s1 < 64; ++s1)
    for (int s2 = 0; s2 < 64; ++s2) {
      if (!(empty_board_attacks[Queen][s1] & (1ULL << s2))) continue;
      // Unit step along the shared line: a1 (0) to d4 (27) is 27 / 3 = 9, which puts b2 and c3 in
      // between.
      const int step = (s2 - s1) / square_distance[s1][s2];
      for (int t = s1 + step; t != s2; t += step) between_mask[s1][s2] |= 1ULL << t;
      const int pt = (empty_board_attacks[Bishop][s1] & (1ULL << s2)) ? Bishop : Rook;
      // The two squares see only their common line together, so the intersection plus both ends
      // runs from edge to edge.
      line_mask[s1][s2] =
          (empty_board_attacks[pt][s1] & empty_board_attacks[pt][s2]) | (1ULL << s1) | (1ULL << s2);
    }
}

}  // namespace

void init_bitboards() {
  build_masks();
  build_step_attacks();
  static Bitboard* const store = attack_store();  // once, however often this runs
  build_magics(rook_magics, store, RookSteps);
  build_magics(bishop_magics, store + RookStoreSize, BishopSteps);
  // build_magics() left the slices in magic order. Recording that matters on a repeat run, when a
  // leftover Pext would make select_slider_indexing() return without refilling.
  slider_indexing = SliderIndexing::Magic;
  select_slider_indexing(indexing_at_start());
  for (int s = 0; s < 64; ++s) {
    empty_board_attacks[Bishop][s] = bishop_attacks(Square(s), 0);
    empty_board_attacks[Rook][s] = rook_attacks(Square(s), 0);
    empty_board_attacks[Queen][s] = empty_board_attacks[Bishop][s] | empty_board_attacks[Rook][s];
  }
  build_lines();
}

void select_slider_indexing(SliderIndexing indexing) {
  if (indexing == SliderIndexing::Pext && !cpu_has_pext()) indexing = SliderIndexing::Magic;
  if (indexing == slider_indexing) return;
  slider_indexing = indexing;
  fill_slices(rook_magics, RookSteps);
  fill_slices(bishop_magics, BishopSteps);
}

const char* slider_indexing_name() { return slider_indexing == SliderIndexing::Pext ? "pext" : "magic"; }

std::string bitboard_to_text(Bitboard b) {
  const std::string border = "+---+---+---+---+---+---+---+---+\n";
  std::string text;
  for (int r = 7; r >= 0; --r) {
    text += border;
    for (int f = 0; f < 8; ++f) text += (b & (1ULL << (8 * r + f))) ? "| X " : "|   ";
    text += "|\n";
  }
  return text + border;
}
