#pragma once

// The annotator's report: one self-contained HTML page (inline SVG, no script)
// with each game's graph of White's expected score and its marks, a table of
// the players with their errors and accuracy, and the worst moves of the collection.

#include <optional>
#include <string>
#include <vector>

#include "shell/annotation.h"

struct ReportGame {
  int number = 0;  // in the annotated output, from 1
  std::string white, black, event, result;
  GameReview review;
};

inline constexpr int WorstMovesShown = 10;

// A game of the report from the game as annotated (see written_review), so that a
// report built while annotating and one read back from the output are the same;
// nullopt for a game without the annotator's additions. number counts from 1.
std::optional<ReportGame> report_game(int number, const PgnGame& annotated);

// The search setting an annotated game's Annotator tag names: "depth 12".
std::string annotated_setting(const PgnGame& annotated);

std::string report_html(const std::vector<ReportGame>& games, const std::string& setting);
