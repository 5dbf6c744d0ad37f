/*
 * Turns search verdicts on a game's positions into a review, writes it into the game as PGN
 * annotations, and reads such annotations back. review_game comes first, since annotated_game
 * takes its result; written_review needs only the annotated game. All three replay the main line
 * with one Position kept in step with the move index. Search scores are seen from the side to move
 * but written from White's view, so signs flip on the way. The written text is a shared format:
 * changes to eval_text, summary_text or the item order in annotated_items must be matched in the
 * reading functions.
 */
#include "shell/annotation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "search/score.h"
#include "search/win_chances.h"
#include "shell/identity.h"

namespace {

Value white_view(Value score, Color side_to_move) { return side_to_move == White ? score : Value(-score); }

// [%eval] text of a score from White's view: pawns with two decimals, or "#N" moves to mate.
std::string eval_text(Value white_score) {
  if (is_mate_score(white_score)) return "#" + std::to_string(mate_moves(white_score));
  const int cp = centipawns(white_score);
  char text[32];
  // The sign is printed apart because integer division loses it for small scores: -7 / 100 is 0,
  // yet the text must read "-0.07".
  std::snprintf(text, sizeof text, "%s%d.%02d", cp < 0 ? "-" : "", std::abs(cp) / 100, std::abs(cp) % 100);
  return text;
}

// Needs the position before the move: at ply 23 Black is to move and 23 / 2 + 1 gives "12... ".
std::string numbered_san(const Position& pos, Move m) {
  const int number = pos.game_ply() / 2 + 1;
  return std::to_string(number) + (pos.side_to_move() == White ? ". " : "... ") + move_to_san(pos, m);
}

std::string counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// read_summary finds these numbers by their order alone, four to a side, so no other digit may
// enter the text.
std::string summary_text(const GameReview& review) {
  std::string text;
  for (const Color c : {White, Black}) {
    const SideSummary& s = review.sides[c];
    char accuracy[16];
    std::snprintf(accuracy, sizeof accuracy, "%.1f", s.accuracy);
    text += std::string(c == White ? "White: " : "; Black: ") +
            counted(s.counts[MarkInaccuracy], "inaccuracy", "inaccuracies") + ", " +
            counted(s.counts[MarkMistake], "mistake", "mistakes") + ", " +
            counted(s.counts[MarkBlunder], "blunder", "blunders") + ", accuracy " + accuracy + "%";
  }
  return text;
}

bool is_assessment(const PgnItem& item) {
  return item.kind == PgnItem::Nag && item.nag >= 1 && item.nag <= 6;
}

// The engine's line from pos, at most BetterLinePlies moves, the first with its evaluation.
PgnLine better_line(Position& pos, const PositionVerdict& verdict) {
  PgnLine line;
  // A deque leaves its elements in place as it grows, so the states handed to earlier make_move
  // calls keep their addresses.
  std::deque<PositionState> states;
  for (Move m : verdict.pv) {
    // The first move that is not legal here ends the line, and the legal moves before it are kept.
    if (line.moves.size() >= size_t(BetterLinePlies) || !LegalMoveList(pos).contains(m)) break;
    line.moves.push_back({m, {}});
    pos.make_move(m, states.emplace_back());
  }
  // Undone last move first, which gives the caller its position back. The score below needs this
  // too: it belongs to the side to move at the root, and after an odd number of plies that would
  // be the other side.
  for (auto it = line.moves.rbegin(); it != line.moves.rend(); ++it) pos.unmake_move(it->move);
  if (!line.moves.empty())
    line.moves.front().after.push_back(
        PgnItem::of_comment("[%eval " + eval_text(white_view(verdict.score, pos.side_to_move())) + "]"));
  return line;
}

// A main-line move's items: its NAGs, the mark, the evaluation, what else it had, the better line.
std::vector<PgnItem> annotated_items(const std::vector<PgnItem>& old, const MoveReview& review,
                                     PgnLine better) {
  std::vector<PgnItem> items;
  size_t i = 0;
  for (; i < old.size() && old[i].kind == PgnItem::Nag; ++i) items.push_back(old[i]);
  // The whole old list is searched, so an assessment placed after a comment also keeps the
  // engine's mark out.
  if (review.mark != MarkNone && std::none_of(old.begin(), old.end(), is_assessment))
    items.push_back(PgnItem::of_nag(MarkNags[review.mark]));
  // Directly after the mark, because written_mark looks only at the item just before the
  // evaluation, and ahead of the old comments, so that eval_of meets this [%eval] before one the
  // game already had.
  items.push_back(PgnItem::of_comment("[%eval " + review.eval_text + "]"));
  items.insert(items.end(), old.begin() + long(i), old.end());
  // Goes last, where written_better looks for it.
  if (!better.moves.empty()) {
    PgnItem variation = PgnItem::of_comment("", PgnItem::Variation);
    variation.variation.push_back(std::move(better));
    items.push_back(std::move(variation));
  }
  return items;
}

// ------------------------------------------------------------------ reading back

// An evaluation as [%eval] writes it, from White's side: centipawns, or moves to mate.
struct WrittenEval {
  bool mate = false;
  int value = 0;
};

// A whole number filling text.
bool read_whole(const std::string& text, int& value) {
  // from_chars takes a leading minus but no plus or blank; comparing end with the end of the text
  // rejects trailing characters, as in "12x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::optional<WrittenEval> read_eval(const std::string& comment) {
  const std::string prefix = "[%eval ";
  // The prefix test comes first and ensures that the comment is not empty when back() is called.
  if (comment.rfind(prefix, 0) != 0 || comment.back() != ']') return std::nullopt;
  const std::string text = comment.substr(prefix.size(), comment.size() - prefix.size() - 1);
  WrittenEval eval;
  if (!text.empty() && text[0] == '#')
    return read_whole(text.substr(1), eval.value) ? std::optional(WrittenEval{true, eval.value})
                                                  : std::nullopt;
  const bool negative = !text.empty() && text[0] == '-';
  const size_t dot = text.find('.');
  int whole = 0, hundredths = 0;
  // Exactly two digits must follow the point. For "-0.07" the dot is at 2 and negative counts as
  // 1, so the parts are "0" and "07" and the value is -7. A second minus, as in "--1.00" or
  // "1.-5", parses as a number below zero and is refused.
  if (dot == std::string::npos || text.size() != dot + 3 ||
      !read_whole(text.substr(negative, dot - negative), whole) ||
      !read_whole(text.substr(dot + 1), hundredths) || whole < 0 || hundredths < 0)
    return std::nullopt;
  eval.value = (negative ? -1 : 1) * (whole * 100 + hundredths);
  return eval;
}

// The expected score of the side to move of pos, as expected_score gives it for the search's score.
double side_expected(const WrittenEval& eval, const Position& pos) {
  const bool white = pos.side_to_move() == White;
  // With "#3" the result is 100 when White is to move and 0 when Black is.
  if (eval.mate) return eval.value != 0 && (eval.value > 0) == white ? 100 : 0;  // #0: mated on the board
  const WinChances c = win_chances(white ? eval.value : -eval.value, win_model_phase(pos));
  // Chances are in thousandths: win 400 and draw 300 give (400 + 150) / 10 = 55 percent.
  return (c.win + c.draw / 2.0) / 10;
}

// Leaves in at the index of the first [%eval] comment, or items.size() without one. That first
// comment decides: if it cannot be parsed, no later one is tried.
std::optional<WrittenEval> eval_of(const std::vector<PgnItem>& items, size_t& at) {
  for (at = 0; at < items.size(); ++at)
    if (items[at].kind == PgnItem::Comment && items[at].text.rfind("[%eval ", 0) == 0)
      return read_eval(items[at].text);
  return std::nullopt;
}

MoveMark written_mark(const std::vector<PgnItem>& items, size_t eval_at) {
  if (eval_at == 0 || items[eval_at - 1].kind != PgnItem::Nag) return MarkNone;
  for (int m = MarkInaccuracy; m <= MarkBlunder; ++m)
    if (items[eval_at - 1].nag == MarkNags[m]) return MoveMark(m);
  return MarkNone;
}

// The better line's first move: a last variation whose first move carries an [%eval].
std::string written_better(const Position& pos, const std::vector<PgnItem>& items) {
  if (items.empty() || items.back().kind != PgnItem::Variation) return "";
  const PgnLine& line = items.back().variation.front();
  size_t at = 0;
  // The evaluation on its first move tells the engine's line from a variation without one.
  if (line.moves.empty() || !eval_of(line.moves.front().after, at)) return "";
  return move_to_san(pos, line.moves.front().move);
}

// Each side's counts and accuracy, the numbers of summary_text in its order.
bool read_summary(const std::string& text, GameReview& review) {
  if (text.rfind("White: ", 0) != 0) return false;
  std::vector<double> numbers;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      size_t used = 0;
      // stod takes a number such as "87.5" whole; i then moves to its last character so that its
      // decimals are not read as another number.
      numbers.push_back(std::stod(text.substr(i), &used));
      i += used - 1;
    }
  if (numbers.size() != 8) return false;
  for (int side = 0; side < 2; ++side) {
    for (int m = MarkInaccuracy; m <= MarkBlunder; ++m)
      review.sides[side].counts[m] = int(numbers[4 * side + m - 1]);
    review.sides[side].accuracy = numbers[4 * side + 3];
  }
  return true;
}

}  // namespace

// Thresholds are inclusive and tested from the largest down: a drop of 20 is a mistake, 19.9 an
// inaccuracy.
MoveMark mark_of(double drop) {
  return drop >= MarkThresholds[2]   ? MarkBlunder
         : drop >= MarkThresholds[1] ? MarkMistake
         : drop >= MarkThresholds[0] ? MarkInaccuracy
                                     : MarkNone;
}

double move_accuracy(double drop) {
  // A drop of 10 gives about 63.6; near a drop of 100 the curve falls below zero, hence the clamp.
  return std::clamp(103.1668 * std::exp(-0.04354 * std::max(drop, 0.0)) - 3.1669, 0.0, 100.0);
}

double expected_score(Value score, int phase) {
  if (is_mate_score(score)) return score > 0 ? 100 : 0;
  const WinChances c = win_chances(centipawns(score), phase);
  return (c.win + c.draw / 2.0) / 10;
}

GameReview review_game(const PgnGame& game, const std::vector<PositionVerdict>& verdicts) {
  GameReview review;
  Position pos;
  set_start_position(game, pos);
  std::deque<PositionState> states;
  double accuracy_sum[2] = {};
  int moves[2] = {};
  for (size_t k = 0; k < game.main.moves.size(); ++k) {
    const Move m = game.main.moves[k].move;
    const Color us = pos.side_to_move();
    MoveReview r;
    r.san = numbered_san(pos, m);
    const double before = expected_score(verdicts[k].score, win_model_phase(pos));
    const bool engine_move = !verdicts[k].pv.empty() && verdicts[k].pv.front() == m;
    const std::string best = verdicts[k].pv.empty() ? "" : move_to_san(pos, verdicts[k].pv.front());
    pos.make_move(m, states.emplace_back());
    // The verdict after the move is the opponent's view, so its complement is the mover's. With 55
    // before and 68 for the opponent after, the mover keeps 32 and drops 23: a mistake.
    const Value after = verdicts[k + 1].score;
    const double after_for_us = 100 - expected_score(after, win_model_phase(pos));
    r.white_expected = us == White ? after_for_us : 100 - after_for_us;
    r.eval_text = eval_text(white_view(after, pos.side_to_move()));
    // The engine's own choice is no error, whatever the next search finds.
    r.drop = engine_move ? 0 : std::max(0.0, before - after_for_us);
    r.mark = mark_of(r.drop);
    if (r.mark != MarkNone) r.better = best;
    // Adds 1 for a marked move and 0 otherwise, so counts[MarkNone] stays 0.
    review.sides[us].counts[r.mark] += r.mark != MarkNone;
    accuracy_sum[us] += move_accuracy(r.drop);
    ++moves[us];
    review.moves.push_back(std::move(r));
  }
  for (const Color c : {White, Black})
    if (moves[c]) review.sides[c].accuracy = accuracy_sum[c] / moves[c];
  return review;
}

PgnGame annotated_game(const PgnGame& game, const std::vector<PositionVerdict>& verdicts,
                       const GameReview& review, const std::string& setting) {
  PgnGame out = game;
  const std::string annotator = engine_name() + " (" + setting + ")";
  const std::optional<std::string> previous = game.tag("Annotator");
  // An annotator already named in the game is kept, with the engine added after "; ".
  out.set_tag("Annotator", previous && !previous->empty() ? *previous + "; " + annotator : annotator);
  out.main.leading.insert(out.main.leading.begin(), PgnItem::of_comment(summary_text(review)));
  Position pos;
  set_start_position(game, pos);
  std::deque<PositionState> states;
  for (size_t k = 0; k < out.main.moves.size(); ++k) {
    PgnMove& m = out.main.moves[k];
    // A marked move can lack a better move when its verdict had an empty line; no variation is
    // written then.
    const bool show_line = review.moves[k].mark >= MarkMistake && !review.moves[k].better.empty();
    // pos still stands before the move here, the position verdicts[k] is about.
    m.after =
        annotated_items(m.after, review.moves[k], show_line ? better_line(pos, verdicts[k]) : PgnLine{});
    pos.make_move(m.move, states.emplace_back());
  }
  return out;
}

std::optional<GameReview> written_review(const PgnGame& annotated) {
  GameReview review;
  // The summary has to be the very first leading comment, where annotated_game puts it.
  if (annotated.main.leading.empty() || !read_summary(annotated.main.leading.front().text, review))
    return std::nullopt;
  Position pos;
  set_start_position(annotated, pos);
  std::deque<PositionState> states;
  std::optional<WrittenEval> before;  // the evaluation of the position before the move
  for (const PgnMove& m : annotated.main.moves) {
    const Color us = pos.side_to_move();
    size_t at = 0;
    const std::optional<WrittenEval> after = eval_of(m.after, at);
    // One main-line move without a readable evaluation rejects the whole game.
    if (!after) return std::nullopt;
    MoveReview r;
    r.san = numbered_san(pos, m.move);
    // The mark comes from the NAG and is not worked out again from the drop.
    r.mark = written_mark(m.after, at);
    if (r.mark != MarkNone) r.better = written_better(pos, m.after);
    const double before_for_us = before ? side_expected(*before, pos) : 0;
    pos.make_move(m.move, states.emplace_back());
    const double after_for_us = 100 - side_expected(*after, pos);
    r.white_expected = us == White ? after_for_us : 100 - after_for_us;
    // Cuts the 7 characters of "[%eval " and the closing bracket: "[%eval 0.17]" has 12
    // characters, so 4 remain.
    r.eval_text = m.after[at].text.substr(7, m.after[at].text.size() - 8);
    // For a marked first move the mark indexes its own threshold: a mistake is 2, and
    // MarkThresholds[1] is 20.
    r.drop = before               ? std::max(0.0, before_for_us - after_for_us)
             : r.mark != MarkNone ? MarkThresholds[r.mark - 1]
                                  : 0;
    before = after;
    review.moves.push_back(std::move(r));
  }
  return review;
}
