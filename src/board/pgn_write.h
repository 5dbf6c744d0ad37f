#pragma once

// Writing games as PGN export text: tags in their order, then the movetext in
// lines of at most 79 characters (a longer comment stands on a line of its own),
// move numbers as the standard writes them, suffixes as NAGs, comments to the end
// of the line in braces where their text allows.

#include <string>

#include "board/pgn.h"

// The game's text: tag pairs, a blank line, the movetext with the result, a blank line.
std::string pgn_text(const PgnGame& game);

// A chunk copied through unchanged, followed by a blank line when it has none.
std::string pgn_passthrough(const PgnChunk& chunk);
