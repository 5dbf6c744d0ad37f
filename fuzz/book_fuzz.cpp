// Any bytes as a book file: a probe must stay in bounds and answer either no
// move or a legal move of the position, in both ways of choosing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "board/movegen.h"
#include "board/position.h"
#include "book/opening_book.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Positions whose book moves take each conversion path: plain, castling,
// promotion with and without capture, en passant.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "3n4/4P1k1/8/8/8/8/8/4K3 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = (init_board(), true);
  (void)ready;
  // Runs in a scratch working directory (run.sh).
  const std::string file = "book_fuzz.bin";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  OpeningBook book(73);
  for (const char* fen : Fens) {
    Position pos;
    pos.set_fen(fen, false, nullptr);
    for (bool pick_best : {true, false}) {
      const Move m = book.probe(pos, file, pick_best);
      check(m == NoMove || LegalMoveList(pos).contains(m));
    }
  }
  return 0;
}
