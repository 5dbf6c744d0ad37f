// Any text must split and read in bounded time (libFuzzer's -timeout catches a
// reader that stops advancing); a game that reads must write back as text that
// reads as the same moves and writes the same again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "board/notation.h"
#include "board/pgn.h"
#include "board/pgn_write.h"
#include "board/position.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string main_line(const PgnGame& game) {
  std::string text;
  for (const PgnMove& m : game.main.moves) text += move_to_uci(m.move, game.chess960) + " ";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = (init_board(), true);
  (void)ready;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  PgnSplitter splitter(in);
  PgnChunk chunk;
  for (int n = 0; splitter.next(chunk); ++n) {
    check(n <= int(size));  // every chunk holds at least one byte of the input
    PgnGame game;
    if (read_pgn_game(chunk, game)) continue;
    const std::string text = pgn_text(game);
    PgnGame again;
    check(!read_pgn_game({text, 1}, again));
    check(main_line(again) == main_line(game));
    check(pgn_text(again) == text);
  }
  return 0;
}
