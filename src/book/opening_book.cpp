#include "book/opening_book.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/output_lock.h"
#include "base/regular_file.h"
#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/position.h"
#include "book/polyglot_random.h"

namespace {

constexpr int EntrySize = 16;

uint64_t read_big_endian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Book moves: bits 0-5 destination, 6-11 origin, 12-14 promotion (1 knight .. 4 queen).
// Codes 5 to 7 name no piece: such an entry is no move (the engine searches instead).
Move engine_move(uint16_t book_move) {
  const Square to = Square(book_move & 63);
  const Square from = Square((book_move >> 6) & 63);
  const int promotion = (book_move >> 12) & 7;
  if (promotion > 4) return NoMove;
  if (promotion) return encode_move(Promotion, from, to, PieceType(promotion + 1));
  return encode_move(from, to);
}

// The legal move of pos that the book move stands for. Castling (king takes
// own rook) and en passant share origin and destination with the book's
// encoding, so only the promotion piece needs a separate comparison.
Move legal_match(const Position& pos, Move m) {
  for (const ScoredMove& sm : LegalMoveList(pos)) {
    const Move legal = sm.move;
    if (from_square(legal) != from_square(m) || to_square(legal) != to_square(m)) continue;
    if (is_promotion(m) && (!is_promotion(legal) || promotion_type(legal) != promotion_type(m))) continue;
    return legal;
  }
  return NoMove;
}

int clock_warm_up() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return int(ms % 10000);
}

}  // namespace

uint64_t book_key(const Position& pos) {
  uint64_t key = 0;
  for (Bitboard b = pos.pieces(); b;) {
    const Square s = pop_lsb(b);
    const Piece pc = pos.piece_on(s);
    // The format orders kinds black pawn, white pawn, black knight, ...
    const int kind = 2 * (type_of(pc) - 1) + (color_of(pc) == White ? 1 : 0);
    key ^= PolyglotRandom64[64 * kind + s];
  }
  // The engine's castling bits are in the format's order (WK, WQ, BK, BQ).
  for (int bit = 0; bit < 4; ++bit)
    if (pos.castle_rights() & (1 << bit)) key ^= PolyglotRandom64[PolyglotCastlingOffset + bit];
  // The engine records an en-passant square only when it can be taken, as the format wants.
  if (pos.en_passant_square() != NoSquare)
    key ^= PolyglotRandom64[PolyglotEnPassantOffset + file_of(pos.en_passant_square())];
  if (pos.side_to_move() == White) key ^= PolyglotRandom64[PolyglotTurnOffset];
  return key;
}

OpeningBook::OpeningBook(int warm_up) : random_(warm_up) {}

bool OpeningBook::open(const std::string& file_name) {
  OpenedFile file = open_regular_file(file_name, FileAccess::ReadBinary);
  const std::string why = std::move(file.refusal);
  file_ = std::move(file.buffer);  // closes the file open before
  stream_.rdbuf(file_.get());      // resets the stream's error state too
  file_name_ = why.empty() ? file_name : std::string();
  if (why.empty()) {
    refused_name_.clear();  // a later failure of this name is news again
  } else if (file_name != refused_name_) {
    refused_name_ = file_name;
    refusal_ = "Book file " + file_name + " not used: " + why;
  }
  return !file_name_.empty();
}

std::string OpeningBook::take_refusal() { return std::exchange(refusal_, {}); }

bool OpeningBook::read_entry(BookEntry& e) {
  unsigned char bytes[EntrySize];
  if (!stream_.read(reinterpret_cast<char*>(bytes), EntrySize)) return false;
  e.key = read_big_endian(bytes, 8);
  e.move = uint16_t(read_big_endian(bytes + 8, 2));
  e.weight = uint16_t(read_big_endian(bytes + 10, 2));
  e.learn = uint32_t(read_big_endian(bytes + 12, 4));
  return true;
}

int64_t OpeningBook::find_first(uint64_t key) {
  stream_.seekg(0, std::ios::end);
  const int64_t length = int64_t(stream_.tellg());
  int64_t lo = 0, hi = length / EntrySize - 1;
  BookEntry e;
  while (lo < hi && stream_.good()) {
    const int64_t mid = (lo + hi) / 2;
    stream_.seekg(mid * EntrySize, std::ios::beg);
    if (!read_entry(e)) break;
    if (e.key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

Move OpeningBook::probe(const Position& pos, const std::string& file_name, bool pick_best) {
  if (file_name != file_name_ && !open(file_name)) return NoMove;
  if (!file_) return NoMove;  // an empty name never opened anything
  // A previous probe may have read up to the end of the file; without this the
  // stream would stay failed and every later probe would find nothing.
  stream_.clear();

  const uint64_t key = book_key(pos);
  stream_.seekg(find_first(key) * EntrySize, std::ios::beg);

  uint16_t best = 0;
  uint32_t sum = 0;
  uint16_t chosen = 0;
  BookEntry e;
  while (read_entry(e) && e.key == key) {
    best = std::max(best, e.weight);
    sum += e.weight;
    if (pick_best) {
      // Among equal top weights the last one read wins.
      if (e.weight == best) chosen = e.move;
    } else if (sum != 0 && uint32_t(random_.next()) % sum < e.weight) {
      // Replacing with probability weight / sum-so-far picks each entry in
      // proportion to its weight.
      chosen = e.move;
    }
  }
  const Move m = chosen ? engine_move(chosen) : NoMove;
  return m == NoMove ? NoMove : legal_match(pos, m);
}

Move book_probe(const Position& pos, const std::string& file_name, bool pick_best,
                std::span<const Move> searchmoves) {
  static OpeningBook book(clock_warm_up());
  const Move m = book.probe(pos, file_name, pick_best);
  if (const std::string refusal = book.take_refusal(); !refusal.empty())
    write_block("info string " + refusal);
  if (m == NoMove || searchmoves.empty()) return m;
  for (Move allowed : searchmoves)
    if (allowed == m) return m;
  return NoMove;
}
