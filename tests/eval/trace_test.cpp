/*
 * Checks the exact text that trace_evaluation produces, so a change of spacing, sign or rounding
 * fails just as a changed score does. The tests turn a FEN into that text, then either compare it
 * whole with a table built on the shared header or search it for single rows. Scores are printed
 * in pawns, each side's columns from its own point of view and the totals from White's.
 */
#include "eval/trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "eval/evaluate.h"
#include "eval_test_support.h"

namespace {

std::string trace_of(const std::string& fen) {
  const Position pos = position_of(fen);
  return trace_evaluation(pos, pos.side_to_move());
}

const std::string Header =
    "           Eval term |    White    |    Black    |     Total     \n"
    "                     |   MG    EG  |   MG    EG  |   MG     EG   \n"
    "---------------------+-------------+-------------+---------------\n";

// Everything but the Total row is the same with either side to move.
std::string start_position_table(const std::string& total_row) {
  // The comparison is of whole strings, so total_row must bring its own line end. The White and
  // Black columns are equal in each term row, which leaves the tempo alone in the total.
  return Header +
         "Material, PST, Tempo |   ---   --- |   ---   --- |   0.00   0.00 \n"
         "  Material imbalance |   ---   --- |   ---   --- |   0.00   0.00 \n"
         "               Pawns |   ---   --- |   ---   --- |   0.00   0.00 \n"
         "             Knights |  0.16  0.00 |  0.16  0.00 |  +0.00  +0.00 \n"
         "             Bishops | -0.16 -0.48 | -0.16 -0.48 |  +0.00  +0.00 \n"
         "               Rooks | -0.41  0.00 | -0.41  0.00 |  +0.00  +0.00 \n"
         "              Queens |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
         "            Mobility | -0.52 -0.80 | -0.52 -0.80 |  +0.00  +0.00 \n"
         "         King safety |  1.33 -0.08 |  1.33 -0.08 |  +0.00  +0.00 \n"
         "             Threats |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
         "        Passed pawns |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
         "               Space |  0.46  0.00 |  0.46  0.00 |  +0.00  +0.00 \n"
         "---------------------+-------------+-------------+---------------\n" +
         total_row;
}

TEST(Trace, StartPositionWhiteToMove) {
  // The tempo (24, 11) in pawns of 198: 24 / 198 prints as 0.12 and 11 / 198 as 0.06.
  EXPECT_EQ(trace_of(StartFen),
            start_position_table("               Total |   ---   --- |   ---   --- |  +0.12  +0.06 \n") +
                "\nScaling: 100.00% MG,   0.00% * 100.00% EG.\nTotal evaluation: 0.12");
}

TEST(Trace, StartPositionBlackToMove) {
  // evaluate gives the side to move +24 here too; the trace turns it to White's view, hence -0.12.
  EXPECT_EQ(trace_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"),
            start_position_table("               Total |   ---   --- |   ---   --- |  -0.12  -0.06 \n") +
                "\nScaling: 100.00% MG,   0.00% * 100.00% EG.\nTotal evaluation: -0.12");
}

// Material and placement, and the imbalance (here White's rook and bishop pair
// against pawns alone), each have a row of their own.
TEST(Trace, MaterialAndImbalanceRows) {
  const std::string text = trace_of("4k3/pppppppp/8/8/8/8/PPPPPPPP/RB2KB2 w - - 0 1");
  // The leading line break ties the match to the start of a row, so the label's padding is checked
  // as well.
  EXPECT_NE(text.find("\nMaterial, PST, Tempo |   ---   --- |   ---   --- |  14.42  14.74 \n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  Material imbalance |   ---   --- |   ---   --- |   1.51   1.51 \n"),
            std::string::npos);
}

// The trace given its own tables gives the same text as the ordinary one with
// the same root colour. Here the root colour weighs the black king's danger.
TEST(Trace, OwnTablesAndRootColour) {
  const Position pos = position_of("7k/pp5p/4N3/8/6Q1/8/8/1K6 b - - 0 1");
  const std::string black_root = trace_evaluation(pos, Black);
  const auto own = std::make_unique<EvalTables>();
  // The new tables start without the entries that earlier probes left in the shared ones, so equal
  // text shows that the result does not depend on them.
  EXPECT_EQ(trace_evaluation(pos, *own, Black), black_root);
  // Black's king safety is 37 - 1277 with Black as root but 37 - 1447 with White, so the two texts
  // must differ.
  EXPECT_NE(trace_evaluation(pos, White), black_root);
}

TEST(Trace, SpecialisedEndingPrintsAnEmptyTable) {
  std::string expected = Header;
  for (const char* label : {"Material, PST, Tempo", "  Material imbalance", "               Pawns"})
    expected += std::string(label) + " |   ---   --- |   ---   --- |  +0.00  +0.00 \n";
  for (const char* label : {"             Knights", "             Bishops", "               Rooks",
                            "              Queens", "            Mobility", "         King safety",
                            "             Threats", "        Passed pawns", "               Space"})
    expected += std::string(label) + " |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n";
  expected +=
      "---------------------+-------------+-------------+---------------\n"
      "               Total |   ---   --- |   ---   --- |  +0.00  +0.00 \n";
  // A specialised function values this ending, so no term is recorded and the rows stay zero
  // although the evaluation is not. The text ends at the Total row, with no scaling or evaluation
  // line after it.
  EXPECT_EQ(trace_of("8/8/8/3k4/8/8/8/R3K3 w - - 0 1"), expected);
}

TEST(Trace, PhaseZeroPosition) {
  const std::string fen = "8/5k2/8/2p5/8/8/1P3PK1/8 w - - 0 1";
  const std::string text = trace_of(fen);
  const std::size_t scaling = text.find("\nScaling: ");
  ASSERT_NE(scaling, std::string::npos);
  // The total is the evaluation itself (White to move), in pawns of 198.
  const Value value = evaluate(position_of(fen), White);
  // A value of 0 would hide a wrong sign in the printed total.
  ASSERT_NE(value, 0);
  char total[32];
  std::snprintf(total, sizeof total, "%.2f", value / 198.0);
  EXPECT_EQ(text.substr(scaling),
            std::string("\nScaling:   0.00% MG, 100.00% * 100.00% EG.\nTotal evaluation: ") + total);
  EXPECT_EQ(text.compare(0, Header.size(), Header), 0);
  // The table has the header, 12 term rows, the separator and the total.
  int lines = 0;
  // scaling is the index of the blank line's own line break, which the count therefore leaves out.
  for (std::size_t i = 0; i < scaling; ++i) lines += text[i] == '\n';
  EXPECT_EQ(lines, 3 + 12 + 2);
}

}  // namespace
