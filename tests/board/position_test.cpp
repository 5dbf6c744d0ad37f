/*
 * Exercises a position through its whole life: set up from FEN, changed by moves, restored,
 * copied, mirrored and printed. Much of the checking compares state updated move by move with a
 * position built afresh from the same text, or asks consistency_error, which returns an empty
 * string when it finds no mismatch. Each move is given a PositionState owned by the caller, and
 * these states form a chain through their prior pointers. A state must therefore stay alive while
 * its move is in force, and moves are taken back last first.
 */
#include <gtest/gtest.h>

#include <random>

#include "board/movegen.h"
#include "board/notation.h"
#include "board_fixture.h"

namespace {

// Plays every legal move to the given depth and checks the board on the way back.
uint64_t walk(Position& pos, int plies) {
  // Each line of play that reaches full depth counts as one, so a mate or stalemate met earlier
  // adds nothing.
  if (plies == 0) return 1;
  uint64_t n = 0;
  for (const ScoredMove& m : LegalMoveList(pos)) {
    // The state lives in this stack frame, which outlasts the deeper calls, so it is still valid
    // when the move is unmade below.
    PositionState st;
    pos.make_move(m.move, st);
    n += walk(pos, plies - 1);
    pos.unmake_move(m.move);
  }
  return n;
}

TEST(PositionSetup, StartPosition) {
  const Position pos = position_from(StartFen);
  EXPECT_EQ(popcount(pos.occupied()), 32);
  // NoPieceType asks for the number of all pieces of that side, king and pawns included.
  EXPECT_EQ(pos.count(White, NoPieceType), 16);
  EXPECT_EQ(pos.count(Black, NoPieceType), 16);
  EXPECT_EQ(pos.castle_rights(), CastlingAll);
  EXPECT_EQ(pos.castle_path(White, KingSide), squares_of({SqF1, SqG1}));
  // The path includes b1, which the king never crosses, because the rook passes over it on the way
  // to d1.
  EXPECT_EQ(pos.castle_path(White, QueenSide), squares_of({SqB1, SqC1, SqD1}));
  EXPECT_EQ(pos.game_ply(), 0);
  EXPECT_EQ(pos.halfmove_clock(), 0);
  // Two knights, two bishops, two rooks and a queen, 8367 in total; pawns and king are not part of
  // this sum.
  EXPECT_EQ(pos.piece_material(White), 2 * 817 + 2 * 836 + 2 * 1270 + 2521);
  EXPECT_EQ(pos.placement_score(), 0);  // symmetric
  EXPECT_EQ(pos.to_fen(), StartFen);
  EXPECT_EQ(pos.consistency_error(), "");
}

TEST(PositionSetup, RoundTripsAndMoveNumbers) {
  // The ply is twice the move number less one, plus one when Black is to move: move 40 gives 2 *
  // 39 = 78 for White and 79 for Black.
  struct Case {
    std::string fen;
    bool chess960;
    int ply;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 0},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 5 40", false, 78},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 5 40", false, 79},
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", false, 5},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 16},
      {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9", true, 16},
  };
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen, c.chess960);
    // The output must match the input character for character, so these texts have to be in the
    // printed form already: castling letters in the style of the mode, and an en passant square
    // that can be used.
    EXPECT_EQ(pos.to_fen(), c.fen);
    EXPECT_EQ(pos.game_ply(), c.ply) << c.fen;
    EXPECT_EQ(pos.consistency_error(), "") << c.fen;
  }
  // Move number 0 is treated like 1, which keeps the ply from going negative.
  EXPECT_EQ(position_from("8/8/8/8/8/8/8/K6k w - - 0 0").game_ply(), 0);
  EXPECT_EQ(position_from("8/8/8/8/8/8/8/K6k b - - 0 0").game_ply(), 1);
  // Counters that are left out read as 0 and 1.
  EXPECT_EQ(position_from("8/8/8/8/8/8/8/K6k w - -").to_fen(), "8/8/8/8/8/8/8/K6k w - - 0 1");
  EXPECT_EQ(position_from("r3k2r/8/8/8/8/8/8/R3K2R b KQkq").to_fen(), "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  EXPECT_EQ(position_from("4k3/8/8/8/3pP3/8/8/4K3 b - e3").to_fen(), "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1");
  // A sign before a counter is read: plus as the number, minus as 0.
  EXPECT_EQ(position_from("8/8/8/8/8/8/8/K6k w - - +5 +40").to_fen(), "8/8/8/8/8/8/8/K6k w - - 5 40");
  EXPECT_EQ(position_from("8/8/8/8/8/8/8/K6k w - - -5 40").to_fen(), "8/8/8/8/8/8/8/K6k w - - 0 40");
  // A huge move number is held at 2^20, far from any overflow of the ply count.
  EXPECT_EQ(position_from("8/8/8/8/8/8/8/K6k w - - 7 99999999999").to_fen(),
            "8/8/8/8/8/8/8/K6k w - - 7 1048576");
}

// The square is kept when it lies on the right rank for the side to move, the pawn that made the
// double step stands in front of it, its origin square is empty, and an enemy pawn attacks it. For
// e3 with Black to move that means a white pawn on e4, nothing on e2, and a black pawn on d4 or
// f4. Dropping it otherwise gives equal positions equal keys.
TEST(PositionSetup, EnPassantFieldKeptOnlyWhenUsable) {
  // clang-format off
  struct Case { const char* fen; const char* printed_ep; } cases[] = {
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", "e3"},      // pawn on d4 can take
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "-"},        // nobody can take
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 3", "-"},       // wrong side to move
      {"rnbqkbnr/ppp1pppp/8/8/3p4/4P3/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", "-"},      // no pawn on e4
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPPNPPP/RNBQKB1R b KQkq e3 0 3", "-"},       // e2 occupied
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 3", "e6"},
      {"rnbqkbnr/ppppppp1/8/6Pp/8/8/PPPPPP1P/RNBQKBNR w KQkq h6 0 3", "h6"},      // the edge files too
      {"rnbqkbnr/1ppppppp/8/pP6/8/8/P1PPPPPP/RNBQKBNR w KQkq a6 0 3", "a6"},
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e5 0 3", "-"},       // not rank 3 or 6
  };
  // clang-format on
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen);
    EXPECT_EQ(square_to_text(pos.en_passant_square()), c.printed_ep) << c.fen;
    EXPECT_EQ(pos.consistency_error(), "");
  }
}

TEST(PositionSetup, CastlingFields) {
  const std::string corners = "r3k2r/8/8/8/8/8/8/R3K2R w ";
  const Position std_letters = position_from(corners + "KQkq - 0 1", true);
  const Position file_letters = position_from(corners + "HAha - 0 1", true);
  EXPECT_EQ(file_letters.castle_rights(), CastlingAll);
  // KQkq and HAha name the same four rooks here, so the spelling must leave no trace in the key.
  EXPECT_EQ(file_letters.full_key(), std_letters.full_key());
  EXPECT_EQ(file_letters.to_fen(), corners + "HAha - 0 1");
  // The printed style follows the chess960 flag and not the letters that were read.
  EXPECT_EQ(position_from(corners + "HAha - 0 1", false).to_fen(), corners + "KQkq - 0 1");

  // The scan for 'K' starts in the corner.
  const Position two_rooks = position_from("4k3/8/8/8/8/8/8/4K1RR w K - 0 1");
  EXPECT_EQ(two_rooks.castle_rook_from(White, KingSide), SqH1);
  // The second rook stands on g1, inside the path, so the right exists although castling has to
  // wait until that square is cleared.
  EXPECT_EQ(two_rooks.castle_path(White, KingSide), squares_of({SqF1, SqG1}));

  // Letters without a rook, or whose king left its first rank, are dropped; the rest stay.
  EXPECT_EQ(position_from("r3k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1").to_fen(),
            "r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1");
  // The black king on e7 costs Black both rights even though its rooks are still in their corners.
  EXPECT_EQ(position_from("r6r/4k3/8/8/8/8/8/R3K2R w KQkq - 0 1").to_fen(),
            "r6r/4k3/8/8/8/8/8/R3K2R w KQ - 0 1");
  // A file letter that names an empty square grants nothing.
  EXPECT_EQ(position_from("4k3/8/8/8/8/8/8/R3K3 w C - 0 1", true).castle_rights(), 0);
}

// Validation is stricter than set_fen, which copes with any text. Pieces beyond the starting set
// must be covered by missing pawns: a second queen with seven pawns passes, but with eight it
// fails. The en passant field is judged by its form alone, so h3 passes from the start position
// although no such capture exists.
TEST(PositionSetup, FenErrors) {
  init_board();
  struct Case {
    const char* fen;
    bool valid;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b - - 0 1 ", true},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", false},             // 7 ranks
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1", false},  // 9 ranks
      {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},    // unknown digit
      {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},   // 9 squares
      {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},     // 7 squares
      {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", false},      // no black king
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w - - 0 1", false},       // two white kings
      {"rnbqkbnP/ppppppp1/8/8/8/8/PPPPPPP1/RNBQKBNR w - - 0 1", false},       // pawn on rank 8
      {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", false},                              // pawn on rank 1
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", false},                       // nine pawns
      {"QQQQkQQQ/QQQQ4/8/8/8/8/8/4K3 w - - 0 1", false},                      // too many promoted
      {"4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1", false},   // a second queen, no pawn missing
      {"4k3/8/8/8/8/8/PPPPPPP1/QQ2K3 w - - 0 1", true},    // one pawn promoted
      {"4k3/8/8/8/8/8/PPPPPPPP/RRR1K3 w - - 0 1", false},  // a third rook
      {"4k3/8/8/8/8/8/PPPPPPP1/RRR1K3 w - - 0 1", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", false},   // side letter
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1", false},   // castling letter
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1", false},  // en passant square
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i6 0 1", false},  // en passant file past h
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq `3 0 1", false},  // en passant file before a
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq h3 0 1", true},   // file h is fine
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq a6 0 1", true},   // and so is file a
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNZ w KQkq - 0 1", false},   // unknown piece
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1", false},   // counter
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1", false},  // double blank
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", false},                // no side
      {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", false},                            // side not to move in check
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", true},                             // side to move in check is fine
      {"", false},
  };
  for (const Case& c : cases) {
    const auto error = fen_error(c.fen);
    // An empty result means the text was accepted; otherwise it carries the message shown on
    // failure.
    EXPECT_EQ(!error.has_value(), c.valid) << c.fen << " -> " << error.value_or("ok");
  }
}

// Whatever the text, set_fen stays within its tables and leaves a consistent
// board; text that fen_error accepts can be searched.
TEST(PositionSetup, MangledFenIsSafe) {
  init_board();
  const std::string seeds[] = {StartFen,
                               "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                               "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"};
  const std::string alphabet = "pnbrqkPNBRQK0123456789/ -wbKQkqA-Hah36e";
  // A fixed seed gives the same sequence on each run, so a failing text can be reproduced.
  std::mt19937 rng(7);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string fen = seeds[i % 3];
    for (int edits = 1 + int(rng() % 4); edits > 0; --edits) {
      // The index may equal the length, which lets an insertion append at the end. Erasing and
      // replacing need an existing character and are skipped there, so an edit may change nothing.
      const size_t at = rng() % (fen.size() + 1);
      const char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0:
          fen.insert(fen.begin() + at, c);
          break;
        case 1:
          if (at < fen.size()) fen.erase(at, 1);
          break;
        default:
          if (at < fen.size()) fen[at] = c;
          break;
      }
    }
    Position pos;
    for (bool chess960 : {false, true}) {
      // The same object is set up twice, so leftovers from the first reading would show up as an
      // inconsistency in the second.
      pos.set_fen(fen, chess960, nullptr);
      ASSERT_EQ(pos.consistency_error(), "") << fen;
      // Rejected text must still leave a consistent board, but it is not played on: it may lack a
      // king or let the side to move capture one.
      if (fen_error(fen)) continue;
      ++accepted;
      walk(pos, 3);
      ASSERT_EQ(pos.consistency_error(), "") << fen;
      // Once walk has undone its moves, the printed FEN must be a fixed point: reading it back and
      // printing it again changes nothing.
      ASSERT_EQ(position_from(pos.to_fen(), chess960).to_fen(), pos.to_fen());
    }
  }
  // Guards against an empty success: if nearly all 6000 readings were rejected, the move walk
  // above would hardly have been tested.
  EXPECT_GT(accepted, 100);

  // Castling letters without a rook to take them from grant nothing.
  for (bool chess960 : {false, true}) {
    Position pos;
    pos.set_fen("4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", chess960, nullptr);
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  }
}

// Make and unmake every legal move two plies deep from a few rich positions:
// incremental fields equal the from-scratch sums and unmaking restores the
// position.
TEST(MakeMove, IncrementalStateAndUnmake) {
  struct Case {
    const char* fen;
    bool chess960;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
      {"qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9", true},
  };
  for (const Case& c : cases) {
    Position pos = position_from(c.fen, c.chess960);
    const std::string fen = pos.to_fen();
    // The list is a temporary that the range-based for keeps alive until the loop ends, so the
    // moves stay available while pos changes in the body.
    for (const ScoredMove& m1 : LegalMoveList(pos)) {
      PositionState s1;
      // The prediction needs the position before the move, because its check context describes the
      // current king, pins and discoverers. It is compared with the real check state once the move
      // is made.
      const bool gives_check = pos.move_gives_check(m1.move, check_context(pos));
      pos.make_move(m1.move, s1);
      ASSERT_EQ(pos.in_check(), gives_check) << fen << " " << move_to_uci(m1.move, c.chess960);
      ASSERT_EQ(pos.consistency_error(), "") << fen << " " << move_to_uci(m1.move, c.chess960);
      // Rebuilding from the printed text computes the key from scratch, so a wrong incremental
      // change to side, castling or en passant shows here.
      ASSERT_EQ(position_from(pos.to_fen(), c.chess960).full_key(), pos.full_key());
      const std::string after1 = pos.to_fen();
      for (const ScoredMove& m2 : LegalMoveList(pos)) {
        PositionState s2;
        const bool gives_check2 = pos.move_gives_check(m2.move, check_context(pos));
        pos.make_move(m2.move, s2);
        ASSERT_EQ(pos.in_check(), gives_check2) << after1 << " " << move_to_uci(m2.move, c.chess960);
        ASSERT_EQ(pos.consistency_error(), "") << after1 << " " << move_to_uci(m2.move, c.chess960);
        pos.unmake_move(m2.move);
      }
      // All replies have been undone by now, so this is the position after the first move again.
      // Testing it before undoing that move tells which level failed to restore.
      ASSERT_EQ(pos.to_fen(), after1);
      pos.unmake_move(m1.move);
      ASSERT_EQ(pos.to_fen(), fen);
      ASSERT_EQ(pos.consistency_error(), "");
    }
  }
}

// The lists are filled from the eighth rank down, so they start as a3, h1. Capturing on a3 moves
// the last entry, h1, into the gap, and unmaking appends a3 again. Unmaking thus restores the set
// of pieces but not the order of the list, so code must not rely on an index staying the same
// across a make and unmake.
TEST(MakeMove, CapturedPieceReturnsAtEndOfItsList) {
  Position pos = position_from("4k3/8/8/8/8/r7/1K6/7r w - - 0 1");
  ASSERT_EQ(pos.square_list(Black, Rook)[0], SqA3);
  const Move take = uci_to_move(pos, "b2a3");
  ASSERT_NE(take, NoMove);
  PositionState st;
  pos.make_move(take, st);
  pos.unmake_move(take);
  EXPECT_EQ(pos.square_list(Black, Rook)[0], SqH1);
  EXPECT_EQ(pos.square_list(Black, Rook)[1], SqA3);
  EXPECT_EQ(pos.consistency_error(), "");
}

// With no enemy pawn beside the target square the double step leaves no en passant square, and the
// key equals that of a FEN with a dash. This is the same rule set_fen applies, and the two must
// agree or one position would have two keys.
TEST(MakeMove, DoubleStepSetsEnPassantOnlyNextToEnemyPawn) {
  Position pos = position_from("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  PositionState st;
  pos.make_move(uci_to_move(pos, "e2e4"), st);
  EXPECT_EQ(pos.en_passant_square(), NoSquare);
  EXPECT_EQ(pos.full_key(), position_from("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1").full_key());

  Position beside = position_from("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  // Reusing st overwrites the state that pos still refers to, which is fine because pos is not
  // used again.
  beside.make_move(uci_to_move(beside, "e2e4"), st);
  EXPECT_EQ(beside.en_passant_square(), SqE3);
  EXPECT_EQ(beside.full_key(), position_from("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1").full_key());
}

// The last three cases have king and rook start or land on each other's squares. Moving one and
// then the other would overwrite a piece, both when making and when unmaking the move. For f1g1
// the king goes to g1 while the rook goes to f1. Castling also counts as a quiet move, so the
// halfmove clock goes from 0 to 1.
TEST(MakeMove, CastlingMovesKingAndRook) {
  struct Case {
    const char* fen;
    bool chess960;
    const char* move;
    const char* after;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 1 2"},
      // The king already stands on its destination.
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", true, "g1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
      // King and rook swap squares.
      {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true, "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
      {"4k3/8/8/8/8/8/8/1RK5 w B - 0 1", true, "c1b1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
  };
  for (const Case& c : cases) {
    Position pos = position_from(c.fen, c.chess960);
    const Move m = uci_to_move(pos, c.move);
    ASSERT_NE(m, NoMove) << c.fen;
    ASSERT_EQ(move_kind(m), Castling);
    PositionState st;
    pos.make_move(m, st);
    EXPECT_EQ(pos.to_fen(), c.after);
    EXPECT_EQ(pos.consistency_error(), "");
    pos.unmake_move(m);
    EXPECT_EQ(pos.to_fen(), c.fen);
  }
}

// Rights depend on both the origin and the target square. The rook going from h1 to h8 ends
// White's king side by leaving and Black's king side by capturing, which leaves the two queen
// sides.
TEST(MakeMove, CastlingRightsLost) {
  struct Case {
    const char* fen;
    const char* move;
    int rights;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a2", CastlingAll & ~CastlingWhiteQueenSide},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", CastlingBlackKingSide | CastlingBlackQueenSide},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", CastlingWhiteQueenSide | CastlingBlackQueenSide},
  };
  for (const Case& c : cases) {
    Position pos = position_from(c.fen);
    PositionState st;
    pos.make_move(uci_to_move(pos, c.move), st);
    EXPECT_EQ(pos.castle_rights(), c.rights) << c.move;
  }
}

TEST(MakeMove, EnPassantPinAndDiscoveredCheck) {
  // Taking en passant would expose the own king along the rank.
  const Position pinned = position_from("8/8/8/8/k2pP2R/8/8/7K b - e3 0 1");
  // The square is kept because the d4 pawn attacks it, even though the capture turns out to be
  // illegal.
  ASSERT_EQ(pinned.en_passant_square(), SqE3);
  // Two pawns stand between king and rook, so neither counts as pinned. Both leave the rank in
  // this one move, which is why legality has to be tested on the board as it would be after the
  // capture, beyond the pinned set.
  EXPECT_FALSE(pinned.is_legal(encode_move(EnPassant, SqD4, SqE3), pinned.pinned_pieces()));
  EXPECT_FALSE(LegalMoveList(pinned).contains(encode_move(EnPassant, SqD4, SqE3)));
  // Removing the captured pawn opens the rook's rank onto the white king.
  Position reveal = position_from("8/8/8/8/1K1pP2r/8/8/7k b - e3 0 1");
  const Move ep = uci_to_move(reveal, "d4e3");
  ASSERT_EQ(move_kind(ep), EnPassant);
  PositionState st;
  reveal.make_move(ep, st);
  EXPECT_EQ(reveal.checking_pieces(), squares_of({SqH4}));
}

TEST(MakeMove, NullMoveKey) {
  Position pos = position_from("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
  PositionState st;
  pos.make_null_move(st);
  // Passing the turn flips the side in the key and removes the en passant part, giving the key of
  // the same board with White to move and no square.
  EXPECT_EQ(pos.full_key(),
            position_from("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3").full_key());
  EXPECT_EQ(pos.plies_since_null(), 0);
  pos.unmake_null_move();
  // The square comes back from the state before the null move.
  EXPECT_EQ(pos.en_passant_square(), SqE3);
}

// A knight move changes neither the material nor the pawns, so both partial keys must stay as they
// were.
TEST(MakeMove, KeysOfUnchangedParts) {
  Position pos = position_from(StartFen);
  const HashKey material = pos.material_signature(), pawns = pos.pawn_structure_key();
  PositionState st;
  pos.make_move(uci_to_move(pos, "g1f3"), st);
  EXPECT_EQ(pos.material_signature(), material);
  EXPECT_EQ(pos.pawn_structure_key(), pawns);
}

TEST(PositionCopy, CopyKeepsHistoryAndResetsNodes) {
  Position pos = position_from(StartFen);
  PositionState st[2];
  pos.make_move(uci_to_move(pos, "e2e4"), st[0]);
  pos.make_move(uci_to_move(pos, "e7e5"), st[1]);
  Position copy(pos);
  EXPECT_EQ(copy.node_count(), 0u);
  EXPECT_EQ(copy.to_fen(), pos.to_fen());
  // The copy has a current state of its own but shares the earlier ones by pointer. The st array
  // must therefore outlive the copy as well as the original.
  EXPECT_EQ(copy.state()->prior, &st[0]);
  EXPECT_NE(copy.state(), pos.state());
}

// Every entry of the piece-square table, folded into one number: an entry no
// benchmark or test position reaches (a king on the far rank, a pawn on its
// seventh beside the edge) is still watched. A deliberate change of the table
// changes it, as it does the bench.
TEST(Placement, TableIsPinned) {
  init_board();
  // Multiplying before each addition makes the result depend on the order of entries as well as
  // their values. Unsigned arithmetic wraps without harm, and the int64_t step extends the sign so
  // that a negative score folds in the same way whatever its own width.
  uint64_t signature = 0;
  for (const auto& piece : placement_table)
    for (const PhaseScore score : piece) signature = signature * 1000003 + uint64_t(int64_t(score));
  EXPECT_EQ(signature, 3277832215085481984u);
}

TEST(DevelopmentText, DiagramOfStartPosition) {
  const Position pos = position_from(StartFen);
  const std::string border = "\n+---+---+---+---+---+---+---+---+";
  // Empty dark squares are drawn with a dot, so a6 is blank and b6 is dotted. Moves appear in
  // generator order, and each is followed by a blank, the last one too.
  const std::string expected =
      border + "\n| r | n | b | q | k | b | n | r |" + border + "\n| p | p | p | p | p | p | p | p |" +
      border + "\n|   | . |   | . |   | . |   | . |" + border + "\n| . |   | . |   | . |   | . |   |" +
      border + "\n|   | . |   | . |   | . |   | . |" + border + "\n| . |   | . |   | . |   | . |   |" +
      border + "\n| P | P | P | P | P | P | P | P |" + border + "\n| R | N | B | Q | K | B | N | R |" +
      border + "\nFen: " + StartFen + "\nKey: " + hex_key(pos.full_key()) +
      "\nCheckers: " + "\nLegal moves: a3 b3 c3 d3 e3 f3 g3 h3 a4 b4 c4 d4 e4 f4 g4 h4 Na3 Nc3 Nf3 Nh3 ";
  EXPECT_EQ(pos.describe(), expected);
  const Position check = position_from("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
  EXPECT_NE(check.describe().find("\nCheckers: e2 \nLegal moves: Kd1 Kf1 Kxe2 "), std::string::npos);
}

TEST(DevelopmentText, KeyLinesAndHexDigits) {
  // Keys are padded with zeros to sixteen upper-case digits.
  EXPECT_EQ(hex_key(0xABCDEFULL), "0000000000ABCDEF");
  const Position pos = position_from(StartFen);
  EXPECT_EQ(pos.key_text(), "position key: " + hex_key(pos.full_key()) +
                                "\nmaterial key: " + hex_key(pos.material_signature()) +
                                "\npawn key:     " + hex_key(pos.pawn_structure_key()));
  // Pins the order in which keys are drawn (every printed and hashed key depends on it).
  EXPECT_EQ(pos.key_text(),
            "position key: 5F299FE070F04003\nmaterial key: 0841BCF2C2F78B46\npawn key:     C24B9216B951634E");
}

// Mirroring flips the board top to bottom and swaps the colours, the side to move and the castling
// rights; e3 becomes e6. Kq turns into Qk because White's letters print first: Black's queen side
// becomes White's, and White's king side becomes Black's. Doing it twice must give back the first
// text.
TEST(DevelopmentText, Mirror) {
  struct Case {
    const char* fen;
    const char* mirrored;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
       "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 1"},
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b Kq e3 0 3",
       "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w Qk e6 0 3"},
  };
  for (const Case& c : cases) {
    Position pos = position_from(c.fen);
    pos.mirror();
    EXPECT_EQ(pos.to_fen(), c.mirrored);
    pos.mirror();
    EXPECT_EQ(pos.to_fen(), c.fen);
  }
}

}  // namespace
