/*
 * Turns reviewed games into one HTML string. report_game first converts each annotated game to a
 * ReportGame, taking its figures from written_review, and report_html then joins a colour key, the
 * players' table, the worst moves and a section per game. The pieces are built by plain string
 * concatenation, so text from the games goes through html before it enters the page. Marks serve
 * as array indices throughout: 1 to 3 select the colour, the name and the error count. Nothing is
 * kept between calls.
 */
#include "shell/annotate_report.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int GraphWidth = 720, GraphHeight = 160;
// Indexed directly by a move's mark, so both arrays must follow the order of the MoveMark values.
// Entry 0 stands for no mark and is never drawn.
constexpr const char* MarkColors[] = {"", "#d9a400", "#e06c00", "#c8102e"};  // by MoveMark
constexpr const char* MarkNames[] = {"", "inaccuracy", "mistake", "blunder"};

// Escapes text for element content and double-quoted attributes. Each input character is looked at
// once, so the ampersand of an entity just written is not escaped again: "a<b" becomes "a&lt;b".
std::string html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Formats with a set number of decimals, so coordinates and percentages stay short: fixed(79.96,
// 1) gives "80.0". snprintf cuts off a text longer than the buffer instead of overrunning it.
std::string fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// White's expected score over the moves: 100 at the top, the marks as dots.
std::string graph_svg(const GameReview& review) {
  const size_t n = review.moves.size();
  // Move i is drawn at i + 1 steps, which leaves x = 0 for the position before the first move and
  // puts the last move on the right edge. With 40 moves a step is 18, so move 0 is at 18.0 and
  // move 39 at 720.0. The test of n avoids a division by zero.
  const auto x = [n](size_t i) { return fixed(n ? double(i + 1) * GraphWidth / double(n) : 0, 1); };
  // A margin keeps the dots of won and lost positions inside the picture.
  const auto y = [](double expected) { return fixed(5 + (GraphHeight - 10) * (1 - expected / 100), 1); };
  std::string svg = "<svg class=\"graph\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(GraphWidth) + "\" height=\"" + std::to_string(GraphHeight) +
                    "\" viewBox=\"0 0 " + std::to_string(GraphWidth) + " " + std::to_string(GraphHeight) +
                    "\">";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#333\"/>";
  // The outline starts at an even score on the left edge, passes through the score after each
  // move, then drops to the bottom and closes, which fills White's share of the picture.
  std::string area = "M0," + y(50);
  for (size_t i = 0; i < n; ++i) area += " L" + x(i) + "," + y(review.moves[i].white_expected);
  // For a game without moves, n - 1 would wrap around to a huge index, so 0 is used and the area
  // collapses to a line on the left edge.
  svg += "<path d=\"" + area + " L" + x(n ? n - 1 : 0) + "," + std::to_string(GraphHeight) + " L0," +
         std::to_string(GraphHeight) + " Z\" fill=\"#eee\"/>";
  svg += "<line x1=\"0\" y1=\"" + y(50) + "\" x2=\"" + std::to_string(GraphWidth) + "\" y2=\"" + y(50) +
         "\" stroke=\"#888\" stroke-dasharray=\"4 4\"/>";
  // SVG paints in document order, so the dots come after the area and the middle line to lie on
  // top of them.
  for (size_t i = 0; i < n; ++i) {
    const MoveReview& m = review.moves[i];
    if (m.mark == MarkNone) continue;
    svg += "<circle cx=\"" + x(i) + "\" cy=\"" + y(m.white_expected) + "\" r=\"4\" fill=\"" +
           MarkColors[m.mark] + "\"><title>" + html(m.san) + ": " + MarkNames[m.mark] +
           (m.better.empty() ? "" : ", " + html(m.better) + " was better") + "</title></circle>";
  }
  return svg + "</svg>";
}

// Sums for one name over the games played with either colour. counts is indexed by mark, and its
// entry 0 stays zero.
struct PlayerTally {
  int games = 0;
  int moves = 0;
  int counts[4] = {};
  double accuracy_sum = 0;  // over games
};

std::string players_table(const std::vector<ReportGame>& games) {
  std::map<std::string, PlayerTally> players;
  for (const ReportGame& g : games)
    for (int side = 0; side < 2; ++side) {
      // Looking up a name creates its entry, so a player's games as White and as Black add up in
      // one row. Games whose tag is missing share the row "?".
      PlayerTally& t = players[side == 0 ? g.white : g.black];
      const SideSummary& s = g.review.sides[side];
      ++t.games;
      // Even indices count for White and odd ones for Black: of 5 moves, White gets 0, 2 and 4,
      // Black 1 and 3.
      for (size_t i = size_t(side); i < g.review.moves.size(); i += 2) ++t.moves;
      for (int m = MarkInaccuracy; m <= MarkBlunder; ++m) t.counts[m] += s.counts[m];
      t.accuracy_sum += s.accuracy;
    }
  std::string table =
      "<table><tr><th>Player</th><th>Games</th><th>Moves</th><th>Inaccuracies</th><th>Mistakes</th>"
      "<th>Blunders</th><th>Accuracy</th></tr>";
  // The map yields the names in sorted order. Each entry was counted in at least one game, so the
  // division by t.games is defined. The accuracy is a mean over games, not moves: 90 in a long
  // game and 70 in a short one give 80.0.
  for (const auto& [name, t] : players)
    table += "<tr><td>" + html(name) + "</td><td>" + std::to_string(t.games) + "</td><td>" +
             std::to_string(t.moves) + "</td><td>" + std::to_string(t.counts[1]) + "</td><td>" +
             std::to_string(t.counts[2]) + "</td><td>" + std::to_string(t.counts[3]) + "</td><td>" +
             fixed(t.accuracy_sum / t.games, 1) + "%</td></tr>";
  return table + "</table>";
}

std::string worst_moves_table(const std::vector<ReportGame>& games) {
  struct Worst {
    double drop;
    // Both pointers refer into the caller's vector, which must stay unchanged while the table is
    // built.
    const ReportGame* game;
    const MoveReview* move;
  };
  std::vector<Worst> worst;
  for (const ReportGame& g : games)
    for (const MoveReview& m : g.review.moves)
      if (m.mark != MarkNone) worst.push_back({m.drop, &g, &m});
  // Ties keep the input order, so the page is the same on every run.
  std::stable_sort(worst.begin(), worst.end(),
                   [](const Worst& a, const Worst& b) { return a.drop > b.drop; });
  // Cut after sorting, so that the largest drops of the whole collection remain. A shorter list is
  // shown in full.
  if (worst.size() > size_t(WorstMovesShown)) worst.resize(size_t(WorstMovesShown));
  std::string table =
      "<table><tr><th>Game</th><th>Players</th><th>Move</th><th>Mark</th><th>Loss</th><th>Better</th></tr>";
  for (const Worst& w : worst)
    table += "<tr><td><a href=\"#game-" + std::to_string(w.game->number) + "\">" +
             std::to_string(w.game->number) + "</a></td><td>" + html(w.game->white) + " – " +
             html(w.game->black) + "</td><td>" + html(w.move->san) + "</td><td>" + MarkNames[w.move->mark] +
             "</td><td>" + fixed(w.drop, 1) + "%</td><td>" + html(w.move->better) + "</td></tr>";
  return table + "</table>";
}

// The id must keep the form "game-" plus number, because the links in worst_moves_table point to
// it.
std::string game_section(const ReportGame& g) {
  std::string s = "<section class=\"game\" id=\"game-" + std::to_string(g.number) + "\"><h3>" +
                  std::to_string(g.number) + ". " + html(g.white) + " – " + html(g.black) + " " +
                  html(g.result) + "</h3><p>" + html(g.event) + "</p>" + graph_svg(g.review) + "<p>";
  for (int side = 0; side < 2; ++side) {
    const SideSummary& sum = g.review.sides[side];
    s += std::string(side ? " · " : "") + html(side ? g.black : g.white) + ": " +
         std::to_string(sum.counts[1]) + " inaccuracies, " + std::to_string(sum.counts[2]) + " mistakes, " +
         std::to_string(sum.counts[3]) + " blunders, accuracy " + fixed(sum.accuracy, 1) + "%";
  }
  return s + "</p></section>";
}

}  // namespace

std::string report_html(const std::vector<ReportGame>& games, const std::string& setting) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Annotated games</title>"
      "<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse;margin:1em 0}"
      "td,th{border:1px solid #bbb;padding:.2em .6em;text-align:left}th{background:#eee}"
      "svg.graph{display:block;border:1px solid #999}section.game{margin:1.5em 0}"
      ".key span{display:inline-block;width:.8em;height:.8em;border-radius:50%;margin:0 .3em 0 1em}</style>"
      "</head><body>\n<h1>Annotated games</h1><p>" +
      std::to_string(games.size()) + " games, searched at " + html(setting) +
      ". The graphs show White's expected score after each move (top: White wins).</p><p class=\"key\">";
  for (int m = MarkInaccuracy; m <= MarkBlunder; ++m)
    page += std::string("<span style=\"background:") + MarkColors[m] + "\"></span>" + MarkNames[m];
  page += "</p>\n<h2>Players</h2>" + players_table(games) + "\n<h2>Worst moves</h2>" +
          worst_moves_table(games) + "\n<h2>Games</h2>\n";
  for (const ReportGame& g : games) page += game_section(g) + "\n";
  return page + "</body></html>\n";
}

// Missing player names become "?" and a missing event becomes empty, so the page functions need no
// case for absent tags. The review is moved into the result, as the local copy is not used
// afterwards.
std::optional<ReportGame> report_game(int number, const PgnGame& annotated) {
  std::optional<GameReview> review = written_review(annotated);
  if (!review) return std::nullopt;
  return ReportGame{number,
                    annotated.tag("White").value_or("?"),
                    annotated.tag("Black").value_or("?"),
                    annotated.tag("Event").value_or(""),
                    annotated.result,
                    std::move(*review)};
}

std::string annotated_setting(const PgnGame& annotated) {
  const std::string annotator = annotated.tag("Annotator").value_or("");
  // Takes the text between the last parentheses, so earlier ones in the tag do no harm. For "X
  // (depth 12)" open is 2 and close is 11, and the 8 characters from index 3 are "depth 12". A tag
  // without parentheses gives an empty text.
  const size_t open = annotator.rfind('('), close = annotator.rfind(')');
  return open != std::string::npos && close > open ? annotator.substr(open + 1, close - open - 1) : "";
}
