#pragma once

// The Random64 constants published with the PolyGlot book format, in index order.

#include <cstdint>

constexpr int PolyglotRandomCount = 781;
constexpr int PolyglotCastlingOffset = 768;   // 768-771: castling rights
constexpr int PolyglotEnPassantOffset = 772;  // 772-779: en-passant files
constexpr int PolyglotTurnOffset = 780;       // White to move

extern const uint64_t PolyglotRandom64[PolyglotRandomCount];
