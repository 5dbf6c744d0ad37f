// Any text must be safe to set up; text the validation accepts must give a
// consistent position that prints back stably and survives a few moves.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/movegen.h"
#include "board/position.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Plays up to 8 legal moves picked by the input bytes, then takes them back.
void play_a_few_moves(Position& pos, const uint8_t* data, std::size_t size) {
  const std::string before = pos.to_fen();
  PositionState states[8];
  Move played[8];
  int n = 0;
  for (; n < 8 && size > 0; ++n) {
    LegalMoveList moves(pos);
    if (moves.size() == 0) break;
    played[n] = moves.moves[data[n % size] % moves.size()].move;
    pos.make_move(played[n], states[n]);
    check(pos.consistency_error().empty());
  }
  while (n > 0) pos.unmake_move(played[--n]);
  check(pos.to_fen() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = (init_board(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);

  Position pos;
  pos.set_fen(text, false, nullptr);  // unvalidated text: must only stay in bounds
  (void)pos.to_fen();
  if (fen_error(text)) return 0;

  for (bool chess960 : {false, true}) {
    pos.set_fen(text, chess960, nullptr);
    check(pos.consistency_error().empty());
    const std::string fen = pos.to_fen();
    Position again;
    again.set_fen(fen, chess960, nullptr);
    check(again.to_fen() == fen);
    check(again.full_key() == pos.full_key());
    if (!chess960) check(!fen_error(fen));
    play_a_few_moves(pos, data, size);
  }
  return 0;
}
