#pragma once

// Option values a search reads, copied by the shell when a search is started so
// the search never touches the option table while the command loop may write it.
// The defaults here are the options' defaults: the option table takes them from
// these fields.

#include <cstdint>
#include <string>

#include "search/strength.h"
#include "search/time_budget.h"

struct SearchOptions {
  // Root driver
  int contempt_factor = 0;
  bool analyse_mode = false;  // UCI_AnalyseMode
  int multi_pv = 1;
  bool show_wdl = false;  // UCI_ShowWDL: win/draw/loss chances in the info lines
  int skill_level = 20;   // Skill Level, or the level UCI_Elo maps to
  uint32_t skill_weakness = level_weakness(20);
  bool idle_threads_sleep = false;

  // Opening book
  bool own_book = false;
  std::string book_file = "book.bin";
  bool best_book_move = false;

  // Search log
  bool write_search_log = false;
  std::string search_log_filename = "SearchLog.txt";

  // Time management (Emergency ..., Minimum Thinking Time, Slow Mover, Ponder)
  TimeOptions time;
};
