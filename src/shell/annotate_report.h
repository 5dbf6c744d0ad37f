#pragma once

// The annotator's report: one self-contained HTML page (inline SVG, no script)
// with each game's graph of White's expected score and its marks, a table of
// the players with their errors and accuracy, and the worst moves of the collection.

#include <string>
#include <vector>

#include "shell/annotation.h"

struct ReportGame {
  int number = 0;  // in the input, from 1
  std::string white, black, event, result;
  GameReview review;
};

inline constexpr int WorstMovesShown = 10;

std::string report_html(const std::vector<ReportGame>& games, const std::string& setting);
