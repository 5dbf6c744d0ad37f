#pragma once

// The engine's 64-bit pseudo-random generator. Magic factors, position keys,
// the skill level and the book each use their own instance; the sequence is
// binding because printed keys depend on it.

#include <cstdint>

class Rand64 {
 public:
  explicit Rand64(int warm_up = 73) {
    for (int i = 0; i < warm_up; ++i) next();
  }

  uint64_t next() {
    const uint64_t e = a_ - rotl(b_, 7);
    a_ = b_ ^ rotl(c_, 13);
    b_ = c_ + rotl(d_, 37);
    c_ = d_ + e;
    d_ = e + a_;
    return d_;
  }

 private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  uint64_t a_ = 0xF1EA5EED;
  uint64_t b_ = 0xD4E12C77;
  uint64_t c_ = 0xD4E12C77;
  uint64_t d_ = 0xD4E12C77;
};
