/*
 * Sweeps the win, draw and loss model over every score from -5000 to 5000 at every phase from -10
 * to 200 and checks rules that hold whatever numbers were fitted: the three parts add up to 1000,
 * and swapping sides swaps win and loss. The last test ties the phase to real positions, through
 * their material and move number.
 */
#include "search/win_chances.h"

#include <gtest/gtest.h>

#include "board/position.h"

namespace {

// Every phase the model can be asked about, and some it clamps.
constexpr int PhaseLow = -10, PhaseHigh = 200;
// Wide enough for both ends to be certain: -5000 must give exactly 0, 0, 1000 and 5000 exactly
// 1000, 0, 0.
constexpr int ScoreRange = 5000;

TEST(WinChances, PerMilleAddUpAndWinNeverFallsAsTheScoreRises) {
  for (int phase = PhaseLow; phase <= PhaseHigh; ++phase) {
    WinChances previous = win_chances(-ScoreRange, phase);
    EXPECT_EQ(previous, (WinChances{0, 0, 1000})) << "phase " << phase;
    for (int score = -ScoreRange; score <= ScoreRange; ++score) {
      const WinChances c = win_chances(score, phase);
      ASSERT_TRUE(c.win >= 0 && c.draw >= 0 && c.loss >= 0) << score << " at phase " << phase;
      ASSERT_EQ(c.win + c.draw + c.loss, 1000) << score << " at phase " << phase;
      ASSERT_GE(c.win, previous.win) << score << " at phase " << phase;
      ASSERT_LE(c.loss, previous.loss) << score << " at phase " << phase;
      // Each score is compared with the one just below it, so one wrong step fails; after the loop
      // this holds the result for the highest score.
      previous = c;
    }
    EXPECT_EQ(previous, (WinChances{1000, 0, 0})) << "phase " << phase;
  }
}

TEST(WinChances, TheOtherSideSeesWinAndLossSwapped) {
  for (int phase = PhaseLow; phase <= PhaseHigh; ++phase)
    for (int score = 0; score <= ScoreRange; ++score) {
      const WinChances ours = win_chances(score, phase), theirs = win_chances(-score, phase);
      ASSERT_EQ(theirs, (WinChances{ours.loss, ours.draw, ours.win})) << score << " at phase " << phase;
    }
}

TEST(WinChances, AnEqualScoreIsMostlyADraw) {
  // The draw band: at 0 neither side is favoured and a draw is the likeliest result.
  for (int phase = PhaseLow; phase <= PhaseHigh; ++phase) {
    const WinChances c = win_chances(0, phase);
    EXPECT_EQ(c.win, c.loss) << "phase " << phase;
    EXPECT_GT(c.draw, c.win) << "phase " << phase;
  }
}

TEST(WinChances, PhaseOfAPosition) {
  init_board();
  struct Case {
    const char* fen;
    int material;
    int move_number;
  };
  // Material counts both sides together: 2 x (9 + 2x5 + 4x3 + 8x1) = 78 at the start, and three
  // queens give 27.
  const Case cases[] = {
      {StartFen, 78, 1},
      {"8/8/4k3/8/8/3K4/8/8 w - - 0 60", 0, 60},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 3 41", 5, 41},
      {"4k3/8/8/8/8/8/Q7/QQ2K3 w - - 0 90", 27, 90},  // promoted queens count as queens
      {"r1bqkbnr/pppppppp/2n5/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2", 78, 2},
  };
  Position pos;
  for (const Case& c : cases) {
    pos.set_fen(c.fen, false, nullptr);
    EXPECT_EQ(board_material(pos), c.material) << c.fen;
    const int phase = win_model_phase(pos);  // whichever the model was fitted with
    EXPECT_TRUE(phase == c.material || phase == c.move_number) << c.fen << ": " << phase;
  }
}

}  // namespace
