/*
 * Shows how far a batch of games has come, at a limited rate. update compares the clock with the
 * last drawing and calls draw only once the style's interval has passed, while finish skips that
 * check so that the final counts appear. Both draw the text of status_text, which depends on its
 * arguments alone.
 */
#include "shell/progress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "base/clock.h"

namespace {

constexpr int64_t BarInterval = 250;     // ms between redraws of the bar
constexpr int64_t LineInterval = 10000;  // ms between plain lines
constexpr int BarWidth = 24;

// Hours appear only from 3600 seconds on: 83 gives "1:23" and 3723 gives "1:02:03".
std::string clock_text(int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                  int(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%d:%02d", int(seconds / 60), int(seconds % 60));
  return text;
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::ostream& out, Style style, int total_games)
    : out_(out), style_(style), total_games_(total_games), start_ms_(now_ms()) {}

std::string ProgressDisplay::status_text(int games_done, int total_games, uint64_t positions_done,
                                         int64_t elapsed_ms) {
  std::string text = "games " + std::to_string(games_done);
  if (total_games) text += "/" + std::to_string(total_games);
  // At least one millisecond, so the rate below never divides by zero.
  const double seconds = std::max<int64_t>(elapsed_ms, 1) / 1000.0;
  text += ", positions " + std::to_string(positions_done) + ", " +
          std::to_string(int64_t(double(positions_done) / seconds)) + " positions/s";
  // Assumes the remaining games take the average time so far: 12 of 200 done in 60 seconds leaves
  // 60 * 188 / 12 = 940 seconds, "15:40". Without a finished game there is no average.
  if (total_games && games_done)
    text += ", " + clock_text(int64_t(seconds * (total_games - games_done) / games_done)) + " left";
  return text;
}

void ProgressDisplay::update(int games_done, uint64_t positions_done) {
  const int64_t now = now_ms();
  if (style_ == Quiet || now - last_draw_ms_ < (style_ == Bar ? BarInterval : LineInterval)) return;
  last_draw_ms_ = now;
  draw(games_done, positions_done);
}

void ProgressDisplay::finish(int games_done, uint64_t positions_done) {
  if (style_ == Quiet) return;
  draw(games_done, positions_done);
  if (style_ == Bar) out_ << "\n" << std::flush;
}

void ProgressDisplay::draw(int games_done, uint64_t positions_done) {
  const std::string status = status_text(games_done, total_games_, positions_done, now_ms() - start_ms_);
  if (style_ == Lines) {
    out_ << "annotate: " << status << "\n" << std::flush;
    return;
  }
  std::string bar;
  if (total_games_) {
    // 12 games of 200 fill 12 * 24 / 200 = 1 cell. The cap keeps the count of dots from going
    // negative when more games are done than announced.
    const int filled = std::min(BarWidth, games_done * BarWidth / total_games_);
    bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(BarWidth - filled), '.') + "] ";
  }
  // \033[K clears what a longer earlier line left behind.
  out_ << "\r" << bar << status << "\033[K" << std::flush;
}
