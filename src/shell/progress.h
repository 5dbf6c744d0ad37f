#pragma once

// The progress of a long batch job on standard error: a bar redrawn in place on
// a terminal, a plain line every so often otherwise, nothing when quiet.

#include <cstdint>
#include <iosfwd>
#include <string>

class ProgressDisplay {
 public:
  enum Style { Quiet, Bar, Lines };

  // total_games 0: not known in advance (standard input).
  ProgressDisplay(std::ostream& out, Style style, int total_games);

  // Called as work is done; draws only when its interval has passed.
  void update(int games_done, uint64_t positions_done);
  // The last state and the end of the bar's line.
  void finish(int games_done, uint64_t positions_done);

  // "games 12/200, positions 960, 95 positions/s, 1:23 left" at elapsed_ms.
  static std::string status_text(int games_done, int total_games, uint64_t positions_done,
                                 int64_t elapsed_ms);

 private:
  void draw(int games_done, uint64_t positions_done);

  std::ostream& out_;
  Style style_;
  int total_games_;
  int64_t start_ms_;
  int64_t last_draw_ms_ = -1000000;
};
