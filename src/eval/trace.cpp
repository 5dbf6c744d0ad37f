/*
 * Runs the evaluation with term recording and prints the result as a text table. Each entry point
 * resets the shared record, lets the evaluation fill it, then formats it row by row into one
 * shared stream. Both objects outlive a call, so traces must run one at a time. The scaling
 * summary is formatted before the table but appended after it.
 */
#include "eval/trace.h"

#include <iomanip>
#include <sstream>

#include "board/position.h"
#include "eval/eval_tables.h"
#include "eval/eval_terms.h"

namespace {

// Reused by every trace; its formatting state carries over from one step to
// the next (the plus-sign setting in particular decides how rows print).
std::stringstream TraceStream;
EvalTrace Terms;

// Converts internal units to the printed pawn scale: 99 becomes 0.50.
double pawns(Value v) { return double(v) / 198.0; }

const char* const Separator = "---------------------+-------------+-------------+---------------\n";

void single_value_row(const char* label, Value mg, Value eg) {
  TraceStream << std::setw(20) << label << " |   ---   --- |   ---   --- | " << std::setw(6) << pawns(mg)
              << " " << std::setw(6) << pawns(eg) << " \n";
}

// Reads the White slot alone, for terms that have no separate Black column.
void single_value_row(const char* label, EvalTermSlot slot) {
  const PhaseScore s = Terms.terms[White][slot];
  single_value_row(label, mg_part(s), eg_part(s));
}

// Leaves the plus sign switched on, which the final Total row then inherits.
void colour_row(const char* label, EvalTermSlot slot) {
  const PhaseScore w = Terms.terms[White][slot], b = Terms.terms[Black][slot];
  TraceStream << std::setw(20) << label << " | " << std::noshowpos << std::setw(5) << pawns(mg_part(w)) << " "
              << std::setw(5) << pawns(eg_part(w)) << " | " << std::setw(5) << pawns(mg_part(b)) << " "
              << std::setw(5) << pawns(eg_part(b)) << " | " << std::showpos << std::setw(6)
              << pawns(mg_part(w - b)) << " " << std::setw(6) << pawns(eg_part(w - b)) << " \n";
}

std::string totals_text() {
  // Phase 96 prints as 75.00% MG and 25.00% EG; scale factor 32 prints as 50.00%. The plus sign
  // stays off afterwards, so the single-value rows that open the table print positive numbers
  // without it.
  TraceStream << "\nScaling: " << std::noshowpos << std::setw(6) << Terms.phase * 100.0 / 128.0 << "% MG, "
              << std::setw(6) << (1.0 - Terms.phase / 128.0) * 100.0 << "% * " << std::setw(6)
              << Terms.scale_factor * 100.0 / 64.0 << "% EG.\n"
              << "Total evaluation: " << pawns(Terms.blended);
  std::string text = TraceStream.str();
  // Empties the text so the table starts fresh; the formatting flags survive.
  TraceStream.str("");
  return text;
}

// Formats the terms the evaluation has just recorded.
std::string trace_text() {
  TraceStream.str("");
  // Resets only the error bits, not the formatting, hence the explicit manipulators below.
  TraceStream.clear();
  TraceStream << std::fixed << std::setprecision(2) << std::showpoint << std::showpos;

  std::string totals;
  if (Terms.specialised)
    Terms = EvalTrace{};  // the table shows nothing for a decided ending
  else
    totals = totals_text();

  TraceStream << std::setw(21) << "Eval term "
              << "|    White    |    Black    |     Total     \n"
              << "                     |   MG    EG  |   MG    EG  |   MG     EG   \n"
              << Separator;
  single_value_row("Material, PST, Tempo", TermPlacement);
  single_value_row("Material imbalance", TermImbalance);
  single_value_row("Pawns", TermPawns);
  colour_row("Knights", TermKnights);
  colour_row("Bishops", TermBishops);
  colour_row("Rooks", TermRooks);
  colour_row("Queens", TermQueens);
  colour_row("Mobility", TermMobility);
  colour_row("King safety", TermKingSafety);
  colour_row("Threats", TermThreats);
  colour_row("Passed pawns", TermPassedPawns);
  colour_row("Space", TermSpace);
  TraceStream << Separator;
  single_value_row("Total", Terms.total[Midgame], Terms.total[Endgame]);
  return TraceStream.str() + totals;
}

}  // namespace

std::string trace_evaluation(const Position& pos, Color root) {
  // Keeps values of an earlier trace from showing up in terms this evaluation doesn't record.
  Terms = EvalTrace{};
  evaluate_traced(pos, Terms, root);
  return trace_text();
}

std::string trace_evaluation(const Position& pos, EvalTables& tables, Color root) {
  Position own = pos;  // the evaluation probes the tables of its position's owner
  // Only the copy is redirected, so the caller's position keeps its own tables.
  own.set_eval_tables(&tables);
  Terms = EvalTrace{};
  evaluate_traced(own, Terms, root);
  return trace_text();
}
