#pragma once

// Opening moves from a book file in the PolyGlot format: 16-byte big-endian
// entries (key, move, weight, learn) sorted by key. The file is read in place,
// never loaded into memory.

#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <string>

#include "base/rand64.h"
#include "board/types.h"

class Position;

// The PolyGlot key of a position (not the engine's own hash key).
uint64_t book_key(const Position& pos);

struct BookEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint32_t learn;
};

class OpeningBook {
 public:
  // warm_up: number of random draws thrown away, so that random picks vary.
  explicit OpeningBook(int warm_up);

  // The book move for pos, or NoMove when there is none (missing file, no
  // entry, only zero weights in random mode, move not legal here).
  // pick_best: take the highest weight instead of a weighted random choice.
  Move probe(const Position& pos, const std::string& file_name, bool pick_best);

  // Opens file_name (closing any open file); false when it cannot be read.
  // Only a regular file is opened (see base/regular_file.h).
  bool open(const std::string& file_name);
  // Why the last file name that failed to open is not used, once per name in a
  // row; empty when there is nothing new to say.
  std::string take_refusal();
  // Index of the first entry whose key is not below key (the last entry when
  // all are smaller).
  int64_t find_first(uint64_t key);

 private:
  bool read_entry(BookEntry& e);

  std::unique_ptr<std::streambuf> file_;  // nullptr while no file is open
  std::istream stream_{nullptr};
  std::string file_name_;
  std::string refused_name_;  // the last name refused, reported once
  std::string refusal_;
  Rand64 random_;
};

// The root search's book lookup on the process-wide book (created on the first
// call). searchmoves, when not empty, restricts the answer to those moves. A
// book file that cannot be used is named once in an "info string" line.
Move book_probe(const Position& pos, const std::string& file_name, bool pick_best,
                std::span<const Move> searchmoves);
