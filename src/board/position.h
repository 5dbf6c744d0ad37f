#pragma once

// The board: placement in three redundant forms, side to move, castling
// geometry and a pointer to the current state record. Records form a
// backward chain (one per move) used for unmaking and repetition detection;
// the caller owns every record it passes to make_move.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "base/relaxed_access.h"
#include "board/bitboard.h"
#include "board/cache_slots.h"
#include "board/types.h"

class Position;

// Everything a move changes irreversibly. The fields up to full_key are copied
// forward by make_move and updated incrementally; the rest is computed anew.
struct PositionState {
  HashKey pawn_structure_key;
  HashKey material_signature;
  Value piece_material[2];
  int castle_rights;
  int halfmove_clock;
  int plies_since_null;
  PhaseScore placement_score;
  Square en_passant_square;
  HashKey full_key;
  Bitboard checking_pieces;
  PieceType last_captured;
  PositionState* prior;
};

// The state records of the moves played from a set-up position. A deque keeps
// every record in place while it grows (the position's state chain points into it).
using SetupStateList = std::deque<PositionState>;

// The oldest record of a list points back to the root state of the position the
// moves were played on, which that position's next set-up overwrites. Before the
// list goes to a new owner that walks the chain for repetitions (a search), it
// gets its own copy of that record at its front instead.
void detach_from_root_state(SetupStateList& states);

// The position a game starts from.
inline constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct ZobristKeys {
  HashKey piece_square[16][64];
  HashKey en_passant[8];
  HashKey castling[16];
  HashKey side;
  HashKey exclusion;
};

extern ZobristKeys zobrist_keys;
// Material plus placement bonus per piece code and square, White's view.
extern PhaseScore placement_table[16][64];

// Draws the keys, completes PieceValue and builds placement_table (after init_bitboards).
void init_position();
// init_bitboards() then init_position(), once per process however often it is called.
void init_board();

// Check facts of one node, for the side to move (us) against them.
struct CheckContext {
  Bitboard discoverers;       // our pieces whose move may uncover a check on their king
  Bitboard pinned;            // our pieces pinned to our king
  Bitboard check_squares[8];  // by piece type: squares from which our piece would check
  Square their_king;
};

CheckContext check_context(const Position& pos);

// Why the FEN text cannot be set up (nullopt when it is acceptable).
std::optional<std::string> fen_error(const std::string& fen);

class Position {
 public:
  Position() { clear(); }  // an empty board, so that a position is never garbage
  // Copies for a new owner: the current state becomes the copy's root state
  // (its prior still points into the source's chain) and node_count restarts.
  Position(const Position& other);
  Position& operator=(const Position& other);

  // Replaces the whole position. Any text is safe to pass (nothing is written
  // outside the tables), but only text accepted by fen_error gives a position
  // the rest of the engine may search.
  void set_fen(const std::string& fen, bool chess960, EvalCacheSlots* owner);
  std::string to_fen() const;

  // ------------------------------------------------------------ placement
  Piece piece_on(Square s) const { return squares_[s]; }
  bool is_empty(Square s) const { return squares_[s] == NoPiece; }
  Bitboard pieces() const { return by_type_[NoPieceType]; }
  Bitboard occupied() const { return by_type_[NoPieceType]; }
  Bitboard pieces(Color c) const { return by_color_[c]; }
  Bitboard pieces(PieceType pt) const { return by_type_[pt]; }
  Bitboard pieces(PieceType pt1, PieceType pt2) const { return by_type_[pt1] | by_type_[pt2]; }
  Bitboard pieces(Color c, PieceType pt) const { return by_color_[c] & by_type_[pt]; }
  Bitboard pieces(Color c, PieceType pt1, PieceType pt2) const {
    return by_color_[c] & (by_type_[pt1] | by_type_[pt2]);
  }
  // NoPieceType gives the colour's total, king included.
  int count(Color c, PieceType pt) const { return type_count_[c][pt]; }
  // The first count(c, pt) entries are valid, the rest are NoSquare.
  const Square* square_list(Color c, PieceType pt) const { return square_lists_[c][pt]; }
  Square king_square(Color c) const { return square_lists_[c][King][0]; }
  Piece moved_piece(Move m) const { return squares_[from_square(m)]; }

  // ------------------------------------------------------------ game
  Color side_to_move() const { return side_to_move_; }
  int game_ply() const { return game_ply_; }
  bool is_chess960() const { return chess960_; }
  // The evaluation caches of the thread searching this position (or nullptr).
  EvalCacheSlots* eval_tables() const { return eval_tables_; }
  void set_eval_tables(EvalCacheSlots* tables) { eval_tables_ = tables; }
  // Relaxed atomic accesses: the timer thread reads the counters of positions
  // other threads are searching (a node limit); on x86 these are plain moves.
  uint64_t node_count() const { return relaxed_load(node_count_); }
  void set_node_count(uint64_t n) { relaxed_store(node_count_, n); }

  // ------------------------------------------------------------ current state
  const PositionState* state() const { return state_; }
  HashKey full_key() const { return state_->full_key; }
  HashKey pawn_structure_key() const { return state_->pawn_structure_key; }
  HashKey material_signature() const { return state_->material_signature; }
  // Key of this node searched with one move excluded.
  HashKey exclusion_key() const;
  Value piece_material(Color c) const { return state_->piece_material[c]; }
  PhaseScore placement_score() const { return state_->placement_score; }
  int castle_rights() const { return state_->castle_rights; }
  bool has_castle_right(CastlingRight r) const { return (state_->castle_rights & r) != 0; }
  bool can_castle(Color c) const { return (state_->castle_rights & (3 << (2 * c))) != 0; }
  Square en_passant_square() const { return state_->en_passant_square; }
  int halfmove_clock() const { return state_->halfmove_clock; }
  int plies_since_null() const { return state_->plies_since_null; }
  Bitboard checking_pieces() const { return state_->checking_pieces; }
  bool in_check() const { return state_->checking_pieces != 0; }
  PieceType last_captured() const { return state_->last_captured; }

  // ------------------------------------------------------------ castling geometry
  Square castle_rook_from(Color c, CastlingSide side) const {
    return castle_rook_from_[castling_index(c, side)];
  }
  Bitboard castle_path(Color c, CastlingSide side) const { return castle_path_[castling_index(c, side)]; }
  bool castling_impeded(Color c, CastlingSide side) const {
    return (by_type_[NoPieceType] & castle_path_[castling_index(c, side)]) != 0;
  }
  int castle_rights_lost(Square s) const { return castle_rights_lost_[s]; }

  // ------------------------------------------------------------ moves
  // The move must be pseudo-legal and legal; gives_check = move_gives_check(m, ctx).
  void make_move(Move m, PositionState& new_state, const CheckContext& ctx, bool gives_check);
  void make_move(Move m, PositionState& new_state);
  void unmake_move(Move m);
  void make_null_move(PositionState& new_state);
  void unmake_null_move();

  // ------------------------------------------------------------ queries
  // Pieces of both colours attacking s; slider rays see the given occupancy.
  Bitboard attackers_of(Square s, Bitboard occupied) const;
  Bitboard attackers_of(Square s) const { return attackers_of(s, by_type_[NoPieceType]); }
  // Pieces of blocker colour that alone stand between s and a slider of slider colour.
  Bitboard line_blockers(Square s, Color slider, Color blocker) const;
  Bitboard pinned_pieces() const {
    return line_blockers(king_square(side_to_move_), ~side_to_move_, side_to_move_);
  }
  bool move_gives_check(Move m, const CheckContext& ctx) const;
  bool is_legal(Move m, Bitboard pinned) const;
  bool is_pseudo_legal(Move m) const;
  bool is_capture(Move m) const {
    return (!is_empty(to_square(m)) && move_kind(m) != Castling) || move_kind(m) == EnPassant;
  }
  bool is_noisy(Move m) const {
    return move_kind(m) == Normal ? !is_empty(to_square(m)) : move_kind(m) != Castling;
  }
  Value exchange_value(Move m, Value threshold = 0) const;
  Value exchange_sign(Move m) const;
  bool is_drawn() const;
  Phase game_phase() const;

  // ------------------------------------------------------------ development commands
  std::string describe() const;  // board diagram of "d", without the final line end
  std::string key_text() const;  // the three key lines of "key", without the final line end
  void mirror();                 // colour flip of "flip"

  // Empty when every redundant field agrees with a recomputation (tests, debugging).
  std::string consistency_error() const;

 private:
  void clear();
  void put_piece(Piece pc, Square s);
  void remove_piece(Square s);
  void move_piece(Square from, Square to);
  void add_castling_right(Color c, Square rook_from);
  void relocate_castling_pieces(Color us, Square king_from, Square rook_from, Square king_to, Square rook_to);
  HashKey compute_full_key() const;
  HashKey compute_pawn_key() const;
  HashKey compute_material_signature() const;
  PhaseScore compute_placement_score() const;
  Value compute_piece_material(Color c) const;

  Piece squares_[64];
  Bitboard by_type_[8];
  Bitboard by_color_[2];
  int type_count_[2][8];
  Square square_lists_[2][8][16];
  int list_slot_[64];
  int castle_rights_lost_[64];
  Square castle_rook_from_[4];
  Bitboard castle_path_[4];
  PositionState root_state_;
  uint64_t node_count_;
  int game_ply_;
  Color side_to_move_;
  EvalCacheSlots* eval_tables_;
  PositionState* state_;
  bool chess960_;
};
