#include "shell/uci_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/position.h"
#include "search/score.h"

namespace {

TEST(ScoreText, CentipawnsMatesAndBounds) {
  struct Case {
    Value value, alpha, beta;
    const char* text;
  };
  const Case cases[] = {
      {0, -ValueInfinite, ValueInfinite, "cp 0"},
      {197, -ValueInfinite, ValueInfinite, "cp 99"},
      {-197, -ValueInfinite, ValueInfinite, "cp -99"},
      {29899, -ValueInfinite, ValueInfinite, "cp 15100"},
      {-29899, -ValueInfinite, ValueInfinite, "cp -15100"},
      {29900, -ValueInfinite, ValueInfinite, "mate 50"},
      {29999, -ValueInfinite, ValueInfinite, "mate 1"},
      {29998, -ValueInfinite, ValueInfinite, "mate 1"},
      {29997, -ValueInfinite, ValueInfinite, "mate 2"},
      {-29998, -ValueInfinite, ValueInfinite, "mate -1"},
      {-30000, -ValueInfinite, ValueInfinite, "mate 0"},
      {50, -10, 50, "cp 25 lowerbound"},
      {-10, -10, 50, "cp -5 upperbound"},
      {20, 20, 20, "cp 10 lowerbound"},  // both bounds hit: lower wins
      {29999, 0, 100, "mate 1 lowerbound"},
      {10, -10, 50, "cp 5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(score_text(c.value, score_bound(c.value, c.alpha, c.beta)), c.text) << c.value;
  EXPECT_EQ(score_text(ValueInfinite - 2), "mate 1");  // the default is no bound
}

TEST(ReportLines, Formats) {
  const Move e2e4 = encode_move(SqE2, SqE4);
  const Move castle = encode_move(Castling, SqE1, SqH1);
  EXPECT_EQ(current_move_line(7, e2e4, 3, false), "info depth 7 currmove e2e4 currmovenumber 3");
  EXPECT_EQ(final_count_line(123456789012ULL, 1), "info nodes 123456789012 time 1");
  EXPECT_EQ(best_move_line(e2e4, encode_move(SqE7, SqE5), false), "bestmove e2e4 ponder e7e5");
  // Without a move to ponder on the ponder part is left out.
  EXPECT_EQ(best_move_line(e2e4, NoMove, false), "bestmove e2e4");
  EXPECT_EQ(best_move_line(castle, NoMove, false), "bestmove e1g1");
  EXPECT_EQ(best_move_line(castle, NoMove, true), "bestmove e1h1");
  EXPECT_EQ(best_move_line(NoMove, NoMove, false), "bestmove (none)");
  EXPECT_EQ(no_legal_moves_line(true), "info depth 0 score mate 0");
  EXPECT_EQ(no_legal_moves_line(false), "info depth 0 score cp 0");
  // With the chances on, a position without moves shows the game's result.
  EXPECT_EQ(no_legal_moves_line(true, true), "info depth 0 score mate 0 wdl 0 0 1000");
  EXPECT_EQ(no_legal_moves_line(false, true), "info depth 0 score cp 0 wdl 0 1000 0");
}

}  // namespace

namespace {

class PvInfoLines : public ::testing::Test {
 protected:
  void SetUp() override {
    init_board();
    pos_.set_fen(StartFen, false, nullptr);
    pos_.set_node_count(5000);
    lines_.emplace_back(encode_move(SqE2, SqE4));
    lines_.emplace_back(encode_move(SqD2, SqD4));
    lines_[0].pv = {encode_move(SqE2, SqE4), encode_move(SqE7, SqE5), NoMove};
    lines_[0].score = 40;
    lines_[0].previous_score = 30;
    lines_[1].score = 20;
    lines_[1].previous_score = 10;
  }

  // The text of the iteration report the search makes of lines_.
  std::string lines(int depth, Value alpha, Value beta, const PvInfoContext& ctx) {
    return pv_info_lines(iteration_report(pos_, depth, alpha, beta, ctx));
  }

  Position pos_;
  std::vector<RootMoveLine> lines_;
};

TEST_F(PvInfoLines, MultiPvLinesShowUpdatedAndPreviousScores) {
  // MultiPV 3 with two root moves: two lines; the first is being searched (its
  // window marks the bound), the second still shows the previous iteration.
  const PvInfoContext ctx{lines_, 0, 3, 7, 1000};
  EXPECT_EQ(
      lines(5, 30, 40, ctx),
      "info depth 5 seldepth 7 score cp 20 lowerbound nodes 5000 nps 5000 time 1000 multipv 1 pv e2e4 e7e5\n"
      "info depth 4 seldepth 7 score cp 5 nodes 5000 nps 5000 time 1000 multipv 2 pv d2d4");
  // At depth 1 lines not yet searched are left out.
  EXPECT_EQ(lines(1, -ValueInfinite, ValueInfinite, ctx),
            "info depth 1 seldepth 7 score cp 20 nodes 5000 nps 5000 time 1000 multipv 1 pv e2e4 e7e5");
  // Only MultiPV lines are printed, and a mate score uses the mate form.
  lines_[0].score = mate_in(3);
  const PvInfoContext one{lines_, 1, 1, 7, 1};
  EXPECT_EQ(lines(3, -ValueInfinite, ValueInfinite, one),
            "info depth 3 seldepth 7 score mate 2 nodes 5000 nps 5000000 time 1 multipv 1 pv e2e4 e7e5");
}

TEST_F(PvInfoLines, ShowWdlPutsTheChancesAfterTheScoreAndItsBound) {
  // Each line's chances come from its own value; the bound stays with the score.
  const PvInfoContext ctx{.lines = lines_,
                          .pv_index = 0,
                          .multi_pv = 3,
                          .selective_depth = 7,
                          .elapsed_ms = 1000,
                          .show_wdl = true};
  EXPECT_EQ(lines(5, 30, 40, ctx),
            "info depth 5 seldepth 7 score cp 20 lowerbound " + wdl_text(score_chances(40, pos_)) +
                " nodes 5000 nps 5000 time 1000 multipv 1 pv e2e4 e7e5\n"
                "info depth 4 seldepth 7 score cp 5 " +
                wdl_text(score_chances(10, pos_)) + " nodes 5000 nps 5000 time 1000 multipv 2 pv d2d4");
  lines_[0].score = mate_in(3);
  EXPECT_EQ(lines(1, -ValueInfinite, ValueInfinite, ctx),
            "info depth 1 seldepth 7 score mate 2 wdl 1000 0 0 nodes 5000 nps 5000 time 1000 multipv 1 pv "
            "e2e4 e7e5");
}

TEST_F(PvInfoLines, WdlTextOfScoresAndMates) {
  struct Case {
    Value value;
    const char* text;  // nullptr: the model's chances of the centipawns
    int centipawns;
  };
  const Case cases[] = {
      {ValueMate - 1, "wdl 1000 0 0", 0},
      {MateThreshold, "wdl 1000 0 0", 0},
      {-ValueMate, "wdl 0 0 1000", 0},
      {-MateThreshold, "wdl 0 0 1000", 0},
      {MateThreshold - 1, nullptr, 15100},
      {-197, nullptr, -99},
      {197, nullptr, 99},
      {0, nullptr, 0},
  };
  for (const Case& c : cases) {
    const WinChances w = win_chances(c.centipawns, win_model_phase(pos_));
    const std::string model =
        "wdl " + std::to_string(w.win) + " " + std::to_string(w.draw) + " " + std::to_string(w.loss);
    EXPECT_EQ(wdl_text(score_chances(c.value, pos_)), c.text ? c.text : model) << c.value;
  }
}

TEST_F(PvInfoLines, LineStoppedBeforeAnyScoreNeverShowsTheInfiniteBound) {
  // A stop while the second variation is searched, before any of its moves was
  // scored: it shows the previous iteration, without the window's bound.
  lines_[1].score = -ValueInfinite;
  const PvInfoContext second{lines_, 1, 2, 7, 1000};
  EXPECT_EQ(lines(6, -ValueInfinite, 50, second),
            "info depth 6 seldepth 7 score cp 20 nodes 5000 nps 5000 time 1000 multipv 1 pv e2e4 e7e5\n"
            "info depth 5 seldepth 7 score cp 5 nodes 5000 nps 5000 time 1000 multipv 2 pv d2d4");
  // Without a previous score (depth 1, or a line never scored) the line is left out.
  EXPECT_EQ(lines(1, -ValueInfinite, ValueInfinite, second),
            "info depth 1 seldepth 7 score cp 20 nodes 5000 nps 5000 time 1000 multipv 1 pv e2e4 e7e5");
  lines_[1].previous_score = -ValueInfinite;
  EXPECT_EQ(lines(6, -ValueInfinite, 50, second),
            "info depth 6 seldepth 7 score cp 20 nodes 5000 nps 5000 time 1000 multipv 1 pv e2e4 e7e5");
  lines_[0].score = -ValueInfinite;
  const PvInfoContext first{lines_, 0, 1, 7, 1000};
  EXPECT_EQ(lines(1, -ValueInfinite, ValueInfinite, first), "");
}

TEST_F(PvInfoLines, OnlyTheLineBeingSearchedShowsTheWindowsBound) {
  // The second variation is searched with the window (30, 50): the first, done
  // earlier in this iteration, is exact whatever the window says about its score.
  lines_[0].score = 60;
  const PvInfoContext second{lines_, 1, 2, 7, 1000};
  EXPECT_EQ(lines(6, 30, 50, second),
            "info depth 6 seldepth 7 score cp 30 nodes 5000 nps 5000 time 1000 multipv 1 pv e2e4 e7e5\n"
            "info depth 6 seldepth 7 score cp 10 upperbound nodes 5000 nps 5000 time 1000 multipv 2 pv d2d4");
  lines_[0].score = 20;
  lines_[1].score = 55;
  EXPECT_EQ(lines(6, 30, 50, second),
            "info depth 6 seldepth 7 score cp 10 nodes 5000 nps 5000 time 1000 multipv 1 pv e2e4 e7e5\n"
            "info depth 6 seldepth 7 score cp 27 lowerbound nodes 5000 nps 5000 time 1000 multipv 2 pv d2d4");
}

}  // namespace
