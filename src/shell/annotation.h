#pragma once

// What the annotator adds to a game from the searches of its positions: the
// evaluation after each main-line move, the marks for inaccuracies, mistakes and
// blunders with the better line, each side's counts and accuracy, and the tags.

#include <optional>
#include <string>
#include <vector>

#include "board/pgn.h"
#include "shell/position_analysis.h"

// Marks from the drop in the mover's expected score (win + half the draw
// chance, in percent) between the position before the move and after it.
enum MoveMark { MarkNone, MarkInaccuracy, MarkMistake, MarkBlunder };
inline constexpr double MarkThresholds[] = {10, 20, 30};  // inaccuracy, mistake, blunder
inline constexpr int MarkNags[] = {0, 6, 2, 4};           // by MoveMark
inline constexpr int BetterLinePlies = 6;

struct MoveReview {
  std::string san;             // as written in the game, with its number: "12... Qg5"
  double white_expected = 50;  // after the move: White's expected score, percent
  std::string eval_text;       // the [%eval] value: "0.17", "#-3"
  double drop = 0;             // the mover's loss in expected score, percent points, at least 0
  MoveMark mark = MarkNone;
  std::string better;  // the engine's move in SAN when the move is marked
};

struct SideSummary {
  int counts[4] = {};  // by MoveMark; [0] unused
  double accuracy = 100;
};

struct GameReview {
  std::vector<MoveReview> moves;  // main line, in order
  SideSummary sides[2];           // White, Black
};

// Mark of a drop in percent points.
MoveMark mark_of(double drop);
// Accuracy of one move from its drop: 103.1668 e^(-0.04354 drop) - 3.1669, within 0..100.
double move_accuracy(double drop);
// The mover's expected score in percent for a score of the side to move at a phase.
double expected_score(Value score, int phase);

// Reviews the game from the verdicts of its positions (one more than its main
// line has moves: the start and after each move).
GameReview review_game(const PgnGame& game, const std::vector<PositionVerdict>& verdicts);

// The review an annotated game states, read back from what annotated_game wrote:
// the marks from our NAGs before each [%eval], White's expected score after each
// move and the drops from the evaluations, the better move from the better line,
// each side's counts and accuracy from the summary. nullopt for a game without
// them. A marked first move, with no evaluation written before it, has its mark's
// threshold as its drop; an inaccuracy names no better move (none is written).
std::optional<GameReview> written_review(const PgnGame& annotated);

// The game with the annotator's additions: the summary as the first comment, after
// each main-line move its NAG (unless it carries an assessment already), its
// [%eval] comment, and for a mistake or blunder the better line as a variation;
// the Annotator tag names the engine and the search setting.
PgnGame annotated_game(const PgnGame& game, const std::vector<PositionVerdict>& verdicts,
                       const GameReview& review, const std::string& setting);
