#pragma once

// Value types shared by the whole engine. The numeric encodings are binding:
// tables are indexed by them, hash entries store them and code compares them.

#include <cstdint>

using Bitboard = uint64_t;
using HashKey = uint64_t;

// ---------------------------------------------------------------- colours, pieces

enum Color : int { White = 0, Black = 1, ColorCount = 2 };

enum PieceType : int {
  NoPieceType = 0,
  Pawn = 1,
  Knight = 2,
  Bishop = 3,
  Rook = 4,
  Queen = 5,
  King = 6,
  PieceTypeCount = 8  // tables by type have 8 entries; 0 = all pieces of a colour
};

// Coloured piece code = colour * 8 + type.
// clang-format off
enum Piece : int {
  NoPiece = 0,
  WhitePawn = 1, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
  BlackPawn = 9, BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing,
  PieceCount = 16
};
// clang-format on

// Character of each piece code (FEN, diagram).
inline constexpr char PieceChars[] = " PNBRQK  pnbrqk";

constexpr Color operator~(Color c) { return Color(c ^ 1); }
constexpr Color opposite(Color c) { return Color(c ^ 1); }
constexpr Piece make_piece(Color c, PieceType pt) { return Piece(c * 8 + pt); }
constexpr PieceType type_of(Piece pc) { return PieceType(pc & 7); }
constexpr Color color_of(Piece pc) { return Color(pc >> 3); }

// ---------------------------------------------------------------- squares

// clang-format off
enum Square : int {
  SqA1, SqB1, SqC1, SqD1, SqE1, SqF1, SqG1, SqH1,
  SqA2, SqB2, SqC2, SqD2, SqE2, SqF2, SqG2, SqH2,
  SqA3, SqB3, SqC3, SqD3, SqE3, SqF3, SqG3, SqH3,
  SqA4, SqB4, SqC4, SqD4, SqE4, SqF4, SqG4, SqH4,
  SqA5, SqB5, SqC5, SqD5, SqE5, SqF5, SqG5, SqH5,
  SqA6, SqB6, SqC6, SqD6, SqE6, SqF6, SqG6, SqH6,
  SqA7, SqB7, SqC7, SqD7, SqE7, SqF7, SqG7, SqH7,
  SqA8, SqB8, SqC8, SqD8, SqE8, SqF8, SqG8, SqH8,
  NoSquare = 64, SquareCount = 64
};
// clang-format on

enum File : int { FileA, FileB, FileC, FileD, FileE, FileF, FileG, FileH, FileCount = 8 };
enum Rank : int { Rank1, Rank2, Rank3, Rank4, Rank5, Rank6, Rank7, Rank8, RankCount = 8 };

// Pawn steps (White's view; Black uses the negatives).
enum Direction : int {
  StepUp = 8,
  StepDown = -8,
  StepRight = 1,
  StepLeft = -1,
  StepUpRight = 9,
  StepUpLeft = 7,
  StepDownRight = -7,
  StepDownLeft = -9
};

#define ORMOLITH_ENUM_STEPS(T)                                       \
  constexpr T operator+(T a, int b) { return T(int(a) + b); }        \
  constexpr T operator-(T a, int b) { return T(int(a) - b); }        \
  constexpr T& operator+=(T& a, int b) { return a = T(int(a) + b); } \
  constexpr T& operator-=(T& a, int b) { return a = T(int(a) - b); } \
  constexpr T& operator++(T& a) { return a = T(int(a) + 1); }        \
  constexpr T& operator--(T& a) { return a = T(int(a) - 1); }
ORMOLITH_ENUM_STEPS(Square)
ORMOLITH_ENUM_STEPS(File)
ORMOLITH_ENUM_STEPS(Rank)
ORMOLITH_ENUM_STEPS(PieceType)
ORMOLITH_ENUM_STEPS(Piece)
ORMOLITH_ENUM_STEPS(Color)
#undef ORMOLITH_ENUM_STEPS
constexpr int operator-(Square a, Square b) { return int(a) - int(b); }

constexpr Square make_square(File f, Rank r) { return Square(r * 8 + f); }
constexpr File file_of(Square s) { return File(s & 7); }
constexpr Rank rank_of(Square s) { return Rank(s >> 3); }
constexpr bool is_on_board(int s) { return s >= 0 && s <= 63; }
// The square seen from c's side: mirrors the rank for Black.
constexpr Square relative_square(Color c, Square s) { return Square(s ^ (c * 56)); }
constexpr Rank relative_rank(Color c, Rank r) { return Rank(r ^ (c * 7)); }
constexpr Rank relative_rank(Color c, Square s) { return relative_rank(c, rank_of(s)); }
constexpr int pawn_push(Color c) { return c == White ? 8 : -8; }
constexpr char file_char(File f) { return char('a' + f); }
constexpr char rank_char(Rank r) { return char('1' + r); }

// ---------------------------------------------------------------- castling

enum CastlingSide : int { KingSide = 0, QueenSide = 1 };

// Bit set of castling rights.
using CastlingRight = int;
constexpr CastlingRight CastlingNone = 0;
constexpr CastlingRight CastlingWhiteKingSide = 1;
constexpr CastlingRight CastlingWhiteQueenSide = 2;
constexpr CastlingRight CastlingBlackKingSide = 4;
constexpr CastlingRight CastlingBlackQueenSide = 8;
constexpr CastlingRight CastlingAll = 15;

// Index of the per-right tables: 2 * colour + side.
constexpr int castling_index(Color c, CastlingSide s) { return 2 * c + s; }
constexpr CastlingRight castling_right(Color c, CastlingSide s) { return 1 << (2 * c + s); }

// ---------------------------------------------------------------- moves

// Bits 0-5 destination, 6-11 origin, 12-13 promotion type - Knight, 14-15 kind.
enum Move : int { NoMove = 0, NullMove = 65 };

enum MoveKind : int { Normal = 0, Promotion = 0x4000, EnPassant = 0x8000, Castling = 0xC000 };

constexpr Square to_square(Move m) { return Square(m & 0x3F); }
constexpr Square from_square(Move m) { return Square((m >> 6) & 0x3F); }
constexpr MoveKind move_kind(Move m) { return MoveKind(m & 0xC000); }
constexpr PieceType promotion_type(Move m) { return PieceType(((m >> 12) & 3) + Knight); }
constexpr bool is_promotion(Move m) { return (m & 0xC000) == Promotion; }
constexpr bool is_special(Move m) { return (m & 0xC000) != 0; }
// A real move: origin and destination differ (false for NoMove and NullMove).
constexpr bool is_ok(Move m) { return from_square(m) != to_square(m); }

constexpr Move encode_move(Square from, Square to) { return Move((from << 6) | to); }
// promo is only meaningful for kind Promotion; leave it Knight otherwise.
constexpr Move encode_move(MoveKind kind, Square from, Square to, PieceType promo = Knight) {
  return Move(kind | ((promo - Knight) << 12) | (from << 6) | to);
}

struct ScoredMove {
  Move move;
  int score;
};

constexpr int MaxMoves = 256;

// ---------------------------------------------------------------- values

using Value = int;

constexpr Value ValueDraw = 0;
constexpr Value ValueZero = 0;
constexpr Value ValueKnownWin = 15000;
constexpr Value ValueMate = 30000;
constexpr Value ValueInfinite = 30001;
constexpr Value ValueNone = 30002;
constexpr int MaxPly = 100;
constexpr Value MateThreshold = ValueMate - MaxPly;  // 29900

constexpr Value mate_in(int ply) { return ValueMate - ply; }
constexpr Value mated_in(int ply) { return ply - ValueMate; }

// Row index of PieceValue and of other per-phase tables.
enum GamePhase : int { Midgame = 0, Endgame = 1 };

// Material by phase and piece code; the black columns are filled at start-up.
extern Value PieceValue[2][16];

constexpr Value PawnValueMg = 198, PawnValueEg = 258;
constexpr Value KnightValueMg = 817, KnightValueEg = 846;
constexpr Value BishopValueMg = 836, BishopValueEg = 857;
constexpr Value RookValueMg = 1270, RookValueEg = 1278;
constexpr Value QueenValueMg = 2521, QueenValueEg = 2558;

// ---------------------------------------------------------------- packed scores

// Middlegame and endgame value in one integer: mg * 65536 + eg.
using PhaseScore = int32_t;

constexpr PhaseScore make_score(int mg, int eg) { return PhaseScore(mg * 65536 + eg); }
constexpr Value eg_part(PhaseScore s) { return Value((s & 0x7FFF) - (s & 0x8000)); }
// The added 0x8000 undoes the borrow a negative endgame half takes.
constexpr Value mg_part(PhaseScore s) { return Value((s + 0x8000) >> 16); }

// ---------------------------------------------------------------- phase, scale

using Phase = int;
constexpr Phase PhaseEndgame = 0;
constexpr Phase PhaseMidgame = 128;
constexpr Value MidgameLimit = 15581;
constexpr Value EndgameLimit = 3998;

using ScaleFactor = int;
constexpr ScaleFactor ScaleFactorDraw = 0;
constexpr ScaleFactor ScaleFactorNormal = 64;
constexpr ScaleFactor ScaleFactorNone = 255;

// ---------------------------------------------------------------- depth

using Depth = int;
constexpr Depth OnePly = 2;
constexpr Depth DepthZero = 0;
constexpr Depth DepthQsNoChecks = -2;
constexpr Depth DepthQsRecaptures = -10;
constexpr Depth DepthNone = -254;
