#pragma once

// Games in Portable Game Notation: the game tree (tags, moves, comments, NAGs,
// nested variations, result) and its reading from text. Every move is checked
// against the position it is played in, variations included.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "board/types.h"

class Position;
struct EvalCacheSlots;

struct PgnMove;
struct PgnItem;

// A line of moves: the main line, or a variation replacing a move. Comments
// before its first move are its leading items.
struct PgnLine {
  std::vector<PgnItem> leading;
  std::vector<PgnMove> moves;
};

// What may follow a move (or lead a line), in the order written.
struct PgnItem {
  enum Kind { Nag, Comment, LineComment, Variation } kind = Comment;
  int nag = 0;
  std::string text;                // a comment's text, without its braces or ';'
  std::vector<PgnLine> variation;  // one line for a Variation

  static PgnItem of_nag(int n);
  static PgnItem of_comment(std::string text, Kind kind = Comment);
};

struct PgnMove {
  Move move = NoMove;
  std::vector<PgnItem> after;  // NAGs, comments and variations that follow it
};

// Defined where PgnMove is complete: building a PgnItem destroys an empty PgnLine.
inline PgnItem PgnItem::of_nag(int n) { return {Nag, n, {}, {}}; }
inline PgnItem PgnItem::of_comment(std::string text, Kind kind) { return {kind, 0, std::move(text), {}}; }

struct PgnTag {
  std::string name;
  std::string value;
};

struct PgnGame {
  std::string prelude;  // comments before the tag pairs, as written, without the line end
  std::vector<PgnTag> tags;
  std::string start_fen;  // the [FEN] tag's, or the standard start
  bool chess960 = false;
  PgnLine main;
  std::string result = "*";

  // The value of a tag, or nullopt.
  std::optional<std::string> tag(const std::string& name) const;
  void set_tag(const std::string& name, const std::string& value);
};

// One game's text as it stands in the file: what a game that cannot be read is
// copied through as. first_line counts from 1.
struct PgnChunk {
  std::string text;
  int first_line = 1;
  bool game = true;  // false for comments after the last game: text between games, copied as it is
};

// Splits a PGN stream into the text of its games: a game ends with its result
// outside comments and variations, or where the tags of the next one begin.
// Comments before a game's tags belong to that game. Lines starting with '%'
// are escape lines and dropped.
class PgnSplitter {
 public:
  explicit PgnSplitter(std::istream& in) : in_(in) {}
  // The next game's text; false at the end of the stream.
  bool next(PgnChunk& chunk);

 private:
  std::istream& in_;
  int line_ = 0;
  std::string pending_;  // a tag line read ahead, which starts the next game
  int pending_line_ = 0;
};

struct PgnError {
  int line = 0;
  std::string reason;
};

// Reads one game's text into game; on failure says where and why.
std::optional<PgnError> read_pgn_game(const PgnChunk& chunk, PgnGame& game);

// The position a game starts from ([FEN], [SetUp], [Variant "Chess960"]),
// with owner's evaluation caches.
void set_start_position(const PgnGame& game, Position& pos, EvalCacheSlots* owner = nullptr);

// NAG numbers of the traditional suffixes "!", "?", "!!", "??", "!?", "?!"; 0 for other text.
int suffix_nag(const std::string& suffix);
