/*
 * Checks how search verdicts become a reviewed game and how that review survives being written
 * out. A drop in expected score gives a move its mark and accuracy, review_game applies this along
 * a game, annotated_game puts the result into the PGN, and written_review reads it back. The
 * verdicts number one more than the moves, since the positions before the first move and after the
 * last both count. The remaining tests pass tasks, verdicts and settings through their text forms,
 * and check the progress line.
 */
#include "shell/annotation.h"

#include <gtest/gtest.h>

#include <deque>

#include "board/notation.h"
#include "board/position.h"
#include "shell/annotate_settings.h"
#include "shell/position_analysis.h"
#include "shell/progress.h"

namespace {

TEST(Annotation, MarksAndAccuracyFromTheDrop) {
  struct Case {
    double drop;
    MoveMark mark;
  };
  // Each threshold belongs to the harsher mark: 9.99 is still unmarked and 10 is an inaccuracy;
  // likewise 20 opens mistakes and 30 blunders.
  for (const Case& c :
       {Case{0, MarkNone}, Case{9.99, MarkNone}, Case{10, MarkInaccuracy}, Case{19.9, MarkInaccuracy},
        Case{20, MarkMistake}, Case{30, MarkBlunder}, Case{100, MarkBlunder}})
    EXPECT_EQ(mark_of(c.drop), c.mark) << c.drop;
  // A move that gains (a negative drop) scores the same as one that loses nothing, so gains cannot
  // lift the accuracy further.
  EXPECT_DOUBLE_EQ(move_accuracy(0), 99.9999);
  EXPECT_DOUBLE_EQ(move_accuracy(-5), 99.9999);
  EXPECT_NEAR(move_accuracy(10), 63.6, 0.1);
  EXPECT_EQ(move_accuracy(100), 0);
  // Mate scores give exactly 100 or 0, whatever the distance to mate.
  EXPECT_EQ(expected_score(ValueMate - 3, 20), 100);
  EXPECT_EQ(expected_score(-ValueMate + 4, 20), 0);
  EXPECT_NEAR(expected_score(0, 20) + expected_score(0, 20), 100, 1e-9);
  EXPECT_GT(expected_score(200, 20), expected_score(100, 20));
}

TEST(Annotation, ReviewReadsTheVerdictsFromTheMoversSide) {
  init_board();
  PgnGame game;
  game.start_fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
  Position pos;
  pos.set_fen(game.start_fen, false, nullptr);
  game.main.moves = {{san_to_move(pos, "Rh8+").move, {}}};
  // Made-up verdicts: even before Rh8+, Black far ahead after it (its own view).
  const Move best = san_to_move(pos, "Kd2").move;
  // One verdict before the move and one after it. The second is Black's view, so White's text has
  // the sign turned: 2000 becomes -10.10, about 198 units to the pawn.
  const std::vector<PositionVerdict> verdicts = {{0, {best}, 0}, {Value(2000), {}, 0}};
  const GameReview review = review_game(game, verdicts);
  ASSERT_EQ(review.moves.size(), 1u);
  EXPECT_EQ(review.moves[0].san, "1. Rh8+");
  EXPECT_EQ(review.moves[0].eval_text, "-10.10");
  EXPECT_EQ(review.moves[0].mark, MarkBlunder);
  EXPECT_EQ(review.moves[0].better, "Kd2");
  EXPECT_EQ(review.sides[White].counts[MarkBlunder], 1);
  // Black has made no move in this game, and a side without moves reads 100.
  EXPECT_EQ(review.sides[Black].accuracy, 100);
  const PgnGame out = annotated_game(game, verdicts, review, "depth 1");
  EXPECT_EQ(out.tag("Annotator")->rfind("Ormolith ", 0), 0u);
  // The order of the notes is fixed: the blunder glyph, the evaluation comment, then the variation
  // with the better move.
  ASSERT_EQ(out.main.moves[0].after.size(), 3u);
  EXPECT_EQ(out.main.moves[0].after[0].nag, 4);
  EXPECT_EQ(out.main.moves[0].after[1].text, "[%eval -10.10]");
  EXPECT_EQ(out.main.moves[0].after[2].variation.at(0).moves.at(0).move, best);
}

TEST(Annotation, WrittenReviewReadsBackWhatTheAnnotatorWrote) {
  init_board();
  PgnGame game;
  game.start_fen = StartFen;
  Position pos;
  pos.set_fen(StartFen, false, nullptr);
  // A deque leaves its elements in place as it grows, so the states already handed to make_move
  // stay valid; a vector could move them.
  std::deque<PositionState> states;
  for (const char* san : {"f3", "e5", "g4", "Qh4#"}) {
    // SAN has a meaning only in the position where the move is played, so each move is read before
    // it is made.
    game.main.moves.push_back({san_to_move(pos, san).move, {}});
    pos.make_move(game.main.moves.back().move, states.emplace_back());
  }
  // Made-up verdicts, each for the side to move: White throws the game away on move 2.
  pos.set_fen(StartFen, false, nullptr);
  const Move d4 = san_to_move(pos, "d4").move;
  const std::vector<PositionVerdict> verdicts = {
      {20, {d4}, 0}, {-30, {}, 0}, {45, {}, 0}, {ValueMate - 2, {}, 0}, {-ValueMate, {}, 0}};
  const GameReview review = review_game(game, verdicts);
  const std::optional<GameReview> back = written_review(annotated_game(game, verdicts, review, "depth 1"));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->moves.size(), review.moves.size());
  for (size_t k = 0; k < review.moves.size(); ++k) {
    SCOPED_TRACE(review.moves[k].san);
    EXPECT_EQ(back->moves[k].san, review.moves[k].san);
    EXPECT_EQ(back->moves[k].eval_text, review.moves[k].eval_text);
    EXPECT_EQ(back->moves[k].mark, review.moves[k].mark);
    EXPECT_DOUBLE_EQ(back->moves[k].white_expected, review.moves[k].white_expected);
    // A drop is measured from the evaluation before the move, while the written evaluations stand
    // after moves, so the first move is left out.
    if (k > 0) {
      EXPECT_DOUBLE_EQ(back->moves[k].drop, review.moves[k].drop);
    }
    if (review.moves[k].mark >= MarkMistake) {
      EXPECT_EQ(back->moves[k].better, review.moves[k].better);
    }
  }
  EXPECT_EQ(review.moves[2].mark, MarkBlunder);
  // The last verdict, -ValueMate, is for the side already mated, hence mate in 0.
  EXPECT_EQ(review.moves[3].eval_text, "#0");
  for (const Color c : {White, Black}) {
    for (int m = MarkInaccuracy; m <= MarkBlunder; ++m)
      EXPECT_EQ(back->sides[c].counts[m], review.sides[c].counts[m]);
    EXPECT_NEAR(back->sides[c].accuracy, review.sides[c].accuracy, 0.05);
  }
  EXPECT_FALSE(written_review(game));  // not annotated
}

TEST(PositionAnalysis, TaskAndVerdictLinesRoundTrip) {
  init_board();
  PositionTask task{"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true, {}};
  Position pos;
  pos.set_fen(task.start_fen, true, nullptr);
  task.moves.push_back(san_to_move(pos, "O-O").move);
  const std::optional<PositionTask> back = read_task_line(task_line(task));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->start_fen, task.start_fen);
  EXPECT_TRUE(back->chess960);
  EXPECT_EQ(back->moves, task.moves);
  PositionState st;
  // The verdict is about the position after the task's moves, so Black's O-O-O can be read only
  // once White has castled.
  pos.make_move(task.moves[0], st);
  const PositionVerdict verdict{-ValueMate + 7, {san_to_move(pos, "O-O-O").move}, 1234};
  EXPECT_EQ(read_verdict_line(verdict_line(verdict, true), task), verdict);
  EXPECT_FALSE(read_task_line("fen nonsense chess960 0 moves"));
  EXPECT_FALSE(read_verdict_line("12 5 e2e5", task));
}

TEST(AnnotateSettings, WorkerArgumentsReadBackAsTheSameSearch) {
  AnnotateSettings s;
  // A result that tests false means the arguments were accepted.
  ASSERT_FALSE(
      read_annotate_arguments({"--nodes", "500", "--hash", "4", "--option", "Skill Level=3", "in.pgn"}, s));
  AnnotateSettings worker;
  std::vector<std::string> args = worker_arguments(s);
  args.erase(args.begin());  // "annotate"
  ASSERT_FALSE(read_annotate_arguments(args, worker));
  EXPECT_TRUE(worker.worker);
  EXPECT_EQ(worker.limit_text(), "nodes 500");
  EXPECT_EQ(worker.hash, 4);
  EXPECT_EQ(worker.options, s.options);
  // Reading into the same settings again must drop the earlier limit of 500 nodes for the default.
  ASSERT_FALSE(read_annotate_arguments({"x.pgn"}, s));
  EXPECT_EQ(s.limit_text(), "nodes " + std::to_string(DefaultAnnotateNodes));
}

TEST(Progress, StatusText) {
  // 800 positions in 4000 ms are 200 a second; 10 games took 4 s, so the other 30 need 12 s.
  EXPECT_EQ(ProgressDisplay::status_text(10, 40, 800, 4000),
            "games 10/40, positions 800, 200 positions/s, 0:12 left");
  // With no games in total and no time passed, the total and the time left are omitted and the
  // rate reads 0.
  EXPECT_EQ(ProgressDisplay::status_text(0, 0, 0, 0), "games 0, positions 0, 0 positions/s");
}

}  // namespace
