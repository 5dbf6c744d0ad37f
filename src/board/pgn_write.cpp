/*
 * Turns a game tree back into text in two stages. First the tree is walked while its moves are
 * played on a board, since a move's notation and number depend on the position, and each piece of
 * movetext becomes a token. Then the tokens are joined into lines. One Position serves the whole
 * recursion, so a line of moves must leave it as it found it.
 */
#include "board/pgn_write.h"

#include <deque>
#include <vector>

#include "board/notation.h"
#include "board/position.h"

namespace {

constexpr size_t LineWidth = 79;

// The backslash is escaped too: a value ending in one would otherwise swallow the closing quote.
std::string escaped(const std::string& value) {
  std::string text;
  for (char c : value) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text;
}

// Movetext tokens; a line comment must end its line.
struct Token {
  std::string text;
  bool ends_line = false;
};

class MovetextWriter {
 public:
  std::vector<Token> tokens;

  void write_line(Position& pos, const PgnLine& line) {
    write_items(pos, line.leading);
    // A deque, because pos keeps pointers to these records and growth must not move them.
    std::deque<PositionState> states;
    bool after_move = false;  // a Black move straight after White's needs no number
    for (const PgnMove& m : line.moves) {
      // Plies 4 and 5 both give number 3.
      const int number = pos.game_ply() / 2 + 1;
      if (pos.side_to_move() == White)
        add(std::to_string(number) + ".");
      else if (!after_move)
        add(std::to_string(number) + "...");
      add(move_to_san(pos, m.move));
      after_move = m.after.empty();
      pos.make_move(m.move, states.emplace_back());
      if (!m.after.empty()) {
        // Variations replace this move: they start from the position before it.
        pos.unmake_move(m.move);
        write_items(pos, m.after);
        pos.make_move(m.move, states.emplace_back());
      }
    }
    // Back to the position passed in, from which the caller of a variation replays the replaced
    // move. This must run while states still holds the records.
    for (auto it = line.moves.rbegin(); it != line.moves.rend(); ++it) pos.unmake_move(it->move);
  }

  void add(std::string text, bool ends_line = false) { tokens.push_back({std::move(text), ends_line}); }

 private:
  void write_items(Position& pos, const std::vector<PgnItem>& items) {
    for (const PgnItem& item : items) {
      switch (item.kind) {
        case PgnItem::Nag:
          add("$" + std::to_string(item.nag));
          break;
        case PgnItem::Comment:
          add("{" + one_line(item.text) + "}");
          break;
        case PgnItem::LineComment:
          // As a brace comment where it can be: not every reader knows ';'.
          if (item.text.find('}') == std::string::npos)
            add("{" + one_line(item.text) + "}");
          else
            add(";" + item.text, true);
          break;
        case PgnItem::Variation:
          add("(");
          write_line(pos, item.variation.front());
          add(")");
          break;
      }
    }
  }

  // A comment is a single token, so a line break inside it would upset the width count in wrapped.
  static std::string one_line(std::string text) {
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    return text;
  }
};

// Joins the tokens into lines; no blank after "(" or before ")".
std::string wrapped(const std::vector<Token>& tokens) {
  std::string text, line;
  bool glue = false;  // the previous token was "("
  for (const Token& t : tokens) {
    const bool closing = t.text == ")";
    // With 75 characters in the line, a 3-character token still fits (75 + 1 + 3 = 79); a
    // 4-character one starts a new line.
    if (!line.empty() && !glue && !closing && line.size() + 1 + t.text.size() > LineWidth) {
      text += line + "\n";
      line.clear();
    }
    if (!line.empty() && !glue && !closing) line += ' ';
    line += t.text;
    glue = t.text == "(";
    // Text following on the same line would be read as part of the ';' comment.
    if (t.ends_line) {
      text += line + "\n";
      line.clear();
    }
  }
  if (!line.empty()) text += line + "\n";
  return text;
}

}  // namespace

std::string pgn_text(const PgnGame& game) {
  std::string text = game.prelude.empty() ? "" : game.prelude + "\n";
  for (const PgnTag& t : game.tags) text += "[" + t.name + " \"" + escaped(t.value) + "\"]\n";
  text += "\n";
  Position pos;
  set_start_position(game, pos);
  MovetextWriter writer;
  writer.write_line(pos, game.main);
  writer.add(game.result);
  return text + wrapped(writer.tokens) + "\n";
}

std::string pgn_passthrough(const PgnChunk& chunk) {
  std::string text = chunk.text;
  // The size test comes first: for shorter text, size() - 2 would wrap round and compare would
  // throw.
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\n\n") != 0) text += "\n";
  return text;
}
