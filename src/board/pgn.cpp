/*
 * Cuts a PGN stream into games and turns each into tags, a main line and nested variations.
 * PgnSplitter::next() follows just enough syntax, through MovetextScan, to find where a game ends,
 * and hands out its text with the number of its first line. read_pgn_game() then runs a GameParser
 * over that chunk: tags come first because they decide the start position, and then read_line()
 * plays the moves on one board, calling itself through read_variation() for each bracketed line.
 * The first failure ends the parse with a line number and a reason.
 */
#include "board/pgn.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <istream>

#include "board/notation.h"
#include "board/position.h"

// With duplicate tags the first one wins, and set_tag() changes that same one.
std::optional<std::string> PgnGame::tag(const std::string& name) const {
  for (const PgnTag& t : tags)
    if (t.name == name) return t.value;
  return std::nullopt;
}

void PgnGame::set_tag(const std::string& name, const std::string& value) {
  for (PgnTag& t : tags)
    if (t.name == name) {
      t.value = value;
      return;
    }
  tags.push_back({name, value});
}

// The index in the table is the NAG number, so "!?" gives 5. Zero means no such suffix, and
// callers use it as false; the empty string gives zero too.
int suffix_nag(const std::string& suffix) {
  static const char* const Suffixes[] = {"", "!", "?", "!!", "??", "!?", "?!"};
  for (int i = 1; i < 7; ++i)
    if (suffix == Suffixes[i]) return i;
  return 0;
}

void set_start_position(const PgnGame& game, Position& pos, EvalCacheSlots* owner) {
  pos.set_fen(game.start_fen, game.chess960, owner);
}

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_result(const std::string& t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*"; }
// Characters that end a plain token (a move, number, NAG or result).
bool ends_token(char c) { return is_space(c) || std::strchr("{};()[]", c) != nullptr; }

// ------------------------------------------------------------------ splitting

// Follows the movetext of one game line by line: comments, variation depth and
// whether the result has been seen.
struct MovetextScan {
  // Kept from one line to the next, since a brace comment may span several.
  bool in_comment = false;
  int depth = 0;
  bool has_tags = false;
  bool has_movetext = false;  // a comment before the first tag pair is no movetext: it goes with the tags
  bool ended = false;

  void scan(const std::string& line) {
    for (size_t i = 0; i < line.size() && !ended; ++i) {
      const char c = line[i];
      if (in_comment) {
        // Braces do not nest: the first closing one ends the comment, and brackets or results
        // inside it are ignored.
        in_comment = c != '}';
      } else if (c == '{') {
        in_comment = true;
        has_movetext = has_movetext || has_tags;
      } else if (c == ';') {
        has_movetext = has_movetext || has_tags;
        // A semicolon comment ends with its line, so in_comment stays false for the next one.
        return;
      } else if (c == '(' || c == ')') {
        depth += c == '(' ? 1 : -1;
      } else if (c == '[' && !has_movetext) {
        has_tags = true;
        // Jumping past the tag keeps the "1-0" of a Result tag from ending the game before its
        // moves. Without a closing bracket the rest of the line is skipped.
        i = std::min(line.find(']', i), line.size());  // a tag, read again by the parser
      } else if (!is_space(c)) {
        size_t end = i;
        while (end < line.size() && !ends_token(line[end])) ++end;
        // A result inside a variation does not end the game. A surplus ")" makes depth negative,
        // which still counts as the main line.
        ended = depth <= 0 && is_result(line.substr(i, end - i));
        has_movetext = true;
        // Stops on the token's last character, because the loop's own step moves on by one. For
        // "1-0" at index 4, end is 7 and i becomes 6. When no token was read, i stays on the
        // delimiter and the step passes it.
        i = std::max(i, end) - (end > i ? 1 : 0);
      }
    }
  }
};

bool starts_tag(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  return i < line.size() && line[i] == '[';
}

bool is_blank(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return is_space(c); });
}

}  // namespace

// A game ends at its result, at a tag that follows movetext, or at the end of the stream. The last
// game is therefore returned even without a result, and the call after it returns false.
bool PgnSplitter::next(PgnChunk& chunk) {
  chunk = {};
  MovetextScan scan;
  bool started = false;
  std::string line;
  for (;;) {
    int number = 0;
    if (!pending_.empty()) {
      line = std::move(pending_);
      pending_.clear();
      // The held-back line was counted when it was read, so it keeps that number.
      number = pending_line_;
    } else if (std::getline(in_, line)) {
      number = ++line_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '%') continue;
    } else {
      // Comments after the last game, with neither tags nor moves, are text between games.
      chunk.game = scan.has_tags || scan.has_movetext;
      return started;
    }
    // Blank lines between games are dropped so that first_line points at real text.
    if (!started && is_blank(line)) continue;
    // This tag opens the next game, the current one having had no result. It is kept in pending_
    // for the next call. Inside a comment a line starting with a bracket is plain text.
    if (started && scan.has_movetext && !scan.in_comment && starts_tag(line)) {
      pending_ = line.empty() ? " " : line;
      pending_line_ = number;
      return true;
    }
    if (!started) chunk.first_line = number;
    started = true;
    chunk.text += line + "\n";
    scan.scan(line);
    if (scan.ended) return true;
  }
}

namespace {

// ------------------------------------------------------------------ parsing

std::string unexpected(char c) {
  if (std::isprint(static_cast<unsigned char>(c))) return std::string("unexpected '") + c + "'";
  char text[32];
  std::snprintf(text, sizeof text, "unexpected byte 0x%02x", static_cast<unsigned char>(c));
  return text;
}

// A recursive-descent reader with one cursor, i_, and its line number, line_. Its methods return
// false after fail(), and each caller passes that straight up, so nothing is read after the first
// error.
class GameParser {
 public:
  GameParser(const PgnChunk& chunk, PgnGame& game) : s_(chunk.text), line_(chunk.first_line), game_(game) {}

  // False with error() set when the text cannot be read.
  bool parse() {
    if (!read_tags()) return false;
    Position pos;
    set_start_position(game_, pos);
    return read_line(pos, game_.main, false);
  }
  const PgnError& error() const { return error_; }

 private:
  // Reports the current line_, so a caller that means an earlier line sets line_ back first.
  // Returning false lets callers write "return fail(...)".
  bool fail(const std::string& reason) {
    error_ = {line_, reason};
    return false;
  }

  // Gives NUL at the end of the text. A NUL byte in the text looks the same, so loops that stop at
  // some other character test i_ as well.
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  // The cursor must be inside the text. Stepping through here keeps line_ right.
  char get() {
    const char c = s_[i_++];
    if (c == '\n') ++line_;
    return c;
  }
  void skip_space() {
    while (i_ < s_.size() && is_space(s_[i_])) get();
  }

  void read_prelude();
  bool read_tags();
  bool read_tag_value(std::string& value);
  bool read_line(Position& pos, PgnLine& line, bool variation);
  bool read_comment(char end, std::string& text);
  std::string read_token();
  bool read_move(Position& pos, PgnLine& line, std::deque<PositionState>& states, std::string token);
  bool read_variation(Position& pos, PgnLine& line, std::deque<PositionState>& states);

  // A reference, so the chunk must outlive the parser.
  const std::string& s_;
  size_t i_ = 0;
  int line_;
  PgnGame& game_;
  PgnError error_;
};

// Comments before the first tag pair stay with the game as they are written.
void GameParser::read_prelude() {
  const size_t start = i_;
  const int start_line = line_;
  for (skip_space(); peek() == '{' || peek() == ';'; skip_space()) {
    const char end = get() == '{' ? '}' : '\n';
    while (i_ < s_.size() && peek() != end) get();
    // An unterminated comment leaves the cursor at the end, so the code below rewinds and
    // read_line() meets the comment again and reports it.
    if (i_ >= s_.size()) break;
    get();
  }
  if (peek() == '[' && i_ > start) {
    size_t end = i_;
    while (end > start && is_space(s_[end - 1])) --end;
    game_.prelude = s_.substr(start, end - start);
  } else {
    // With no tag following, these comments belong to the movetext: rewinding lets read_line()
    // store them as leading items.
    i_ = start;
    line_ = start_line;
  }
}

bool GameParser::read_tags() {
  read_prelude();
  // By the time the FEN is checked the cursor is past all the tags, so the line of its tag is
  // remembered for the error.
  int fen_line = line_;
  for (skip_space(); peek() == '['; skip_space()) {
    const int tag_line = line_;
    get();
    skip_space();
    std::string name;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_'))
      name += get();
    skip_space();
    if (name.empty() || peek() != '"') return fail("broken tag");
    std::string value;
    if (!read_tag_value(value)) return false;
    skip_space();
    if (peek() != ']') return fail("broken tag " + name);
    get();
    game_.tags.push_back({name, value});
    if (name == "FEN") fen_line = tag_line;
  }
  std::string variant = game_.tag("Variant").value_or("");
  std::transform(variant.begin(), variant.end(), variant.begin(),
                 [](char c) { return char(std::tolower(c)); });
  game_.chess960 =
      variant.find("960") != std::string::npos || variant.find("fischerandom") != std::string::npos;
  game_.start_fen = game_.tag("FEN").value_or(StartFen);
  // Checked here, before parse() sets up the board from it.
  if (auto error = fen_error(game_.start_fen)) {
    line_ = fen_line;
    return fail("broken FEN tag: " + *error);
  }
  // The tag stands in for a result missing from the movetext, only if it is one.
  const std::string result = game_.tag("Result").value_or("*");
  // A result in the movetext replaces this in read_line().
  game_.result = is_result(result) ? result : "*";
  return true;
}

bool GameParser::read_tag_value(std::string& value) {
  get();  // the opening quote
  // Stopping at a newline reports a missing quote on the tag's own line.
  while (i_ < s_.size() && peek() != '"' && peek() != '\n') {
    // Drops the backslash before a quote or another backslash; the next line then takes the
    // escaped character, so an escaped quote does not end the value. Before any other character
    // the backslash is kept.
    if (peek() == '\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == '"' || s_[i_ + 1] == '\\')) get();
    value += get();
  }
  if (peek() != '"') return fail("broken tag value");
  get();
  return true;
}

// The caller has already consumed the opening character. A line comment may end with the text, but
// a brace comment must be closed.
bool GameParser::read_comment(char end, std::string& text) {
  const int start = line_;
  while (i_ < s_.size() && peek() != end) text += get();
  if (end == '}' && i_ >= s_.size()) {
    // The error names the line where the comment opened, not the end of the game.
    line_ = start;
    return fail("unterminated comment");
  }
  if (i_ < s_.size()) get();
  return true;
}

std::string GameParser::read_token() {
  std::string token;
  while (i_ < s_.size() && !ends_token(peek())) {
    token += get();
    // A move number may stand right before its move: "12.e4", "12...Nf6".
    if (token.back() == '.' && std::isdigit(static_cast<unsigned char>(token[0]))) {
      while (peek() == '.') get();
      // The remaining dots are consumed but not stored: "12...Nf6" gives "12." now and "Nf6" on
      // the next call.
      return token;
    }
  }
  return token;
}

// Reads moves and annotations until the line ends, leaving pos as it found it on success. After a
// failure the moves stay on the board, as the whole parse is given up.
bool GameParser::read_line(Position& pos, PgnLine& line, bool variation) {
  // A deque keeps earlier states at their addresses as it grows, which a vector would not.
  std::deque<PositionState> states;
  // Annotations attach to the move before them, or to the line itself when no move has been read
  // yet.
  const auto add = [&line](PgnItem item) {
    (line.moves.empty() ? line.leading : line.moves.back().after).push_back(std::move(item));
  };
  for (;;) {
    skip_space();
    if (i_ >= s_.size()) {
      if (variation) return fail("unterminated variation");
      break;
    }
    const char c = peek();
    if (c == '{' || c == ';') {
      get();
      PgnItem item = PgnItem::of_comment("", c == '{' ? PgnItem::Comment : PgnItem::LineComment);
      if (!read_comment(c == '{' ? '}' : '\n', item.text)) return false;
      add(std::move(item));
    } else if (c == '(') {
      get();
      if (!read_variation(pos, line, states)) return false;
    } else if (c == ')') {
      if (!variation) return fail("unmatched ')'");
      get();
      break;
    } else {
      std::string token = read_token();
      // A byte no token takes ('[', ']', '}', NUL) would be met again and again.
      if (token.empty()) return fail(unexpected(c));
      if (token[0] == '$') {
        const bool digits = token.size() > 1 && std::all_of(token.begin() + 1, token.end(), ::isdigit);
        // At most three digits are accepted, "$999" but not "$1000", which also keeps std::stoi
        // within range.
        if (!digits || token.size() > 4) return fail("broken NAG " + token);
        add(PgnItem::of_nag(std::stoi(token.substr(1))));
      } else if (int nag = suffix_nag(token)) {
        add(PgnItem::of_nag(nag));
      } else if (is_result(token)) {
        if (variation) return fail("result inside a variation");
        game_.result = token;
        // Whatever follows the result in the chunk is left unread.
        break;
      } else if (!read_move(pos, line, states, token)) {
        return false;
      }
    }
  }
  // Takes the moves back, last one first. read_variation() depends on this to replay the move it
  // had removed.
  for (auto it = line.moves.rbegin(); it != line.moves.rend(); ++it) pos.unmake_move(it->move);
  return true;
}

bool GameParser::read_move(Position& pos, PgnLine& line, std::deque<PositionState>& states,
                           std::string token) {
  std::string suffix;
  // Inserting at the front restores the written order: "e4!?" gives up "?" and then "!", making
  // "!?".
  while (!token.empty() && (token.back() == '!' || token.back() == '?'))
    suffix.insert(0, 1, token.back()), token.pop_back();
  // Digits and dots alone name a move number ("12", "12...").
  if (std::all_of(token.begin(), token.end(), [](char c) { return std::isdigit(c) || c == '.'; }))
    return true;
  const SanReading reading = san_to_move(pos, token);
  if (reading.error == SanError::Ambiguous) return fail("ambiguous move " + token);
  if (reading.error != SanError::None) return fail("illegal move " + token);
  pos.make_move(reading.move, states.emplace_back());
  line.moves.push_back({reading.move, {}});
  // A suffix outside the table, such as "!!!", is dropped and the move is kept.
  if (int nag = suffix_nag(suffix)) line.moves.back().after.push_back(PgnItem::of_nag(nag));
  return true;
}

// A variation is an alternative to the last move, so that move is taken back first. In "1. e4 e5
// (1... c5) 2. Nf3" the bracket removes e5, c5 is read from the position after e4, and e5 is
// replayed before Nf3.
bool GameParser::read_variation(Position& pos, PgnLine& line, std::deque<PositionState>& states) {
  if (line.moves.empty()) return fail("variation before any move");
  const Move replaced = line.moves.back().move;
  pos.unmake_move(replaced);
  PgnItem item = PgnItem::of_comment("", PgnItem::Variation);
  item.variation.emplace_back();
  if (!read_line(pos, item.variation.back(), true)) return false;
  // The replay gets a new state at the end of the deque; the one from the first time stays there
  // unused.
  pos.make_move(replaced, states.emplace_back());
  // Attached to the replaced move, so several variations and comments on it keep their written
  // order.
  line.moves.back().after.push_back(std::move(item));
  return true;
}

}  // namespace

std::optional<PgnError> read_pgn_game(const PgnChunk& chunk, PgnGame& game) {
  // Clears what an earlier call left. After an error, game holds the part read so far.
  game = {};
  GameParser parser(chunk, game);
  if (!parser.parse()) return parser.error();
  return std::nullopt;
}
