/*
 * Sets up small positions where each capture, killer, counter move and history score has a known
 * effect, drains a MoveOrderer to exhaustion and compares the sequence move by move. The
 * constructor arguments choose the flavour: killers and counters for the main search, a recapture
 * square for quiescence, a captured piece type for ProbCut. History has to be filled before the
 * orderer is drained, since the expected order of the quiets depends on it. The MoveStatistics
 * tests need no position and step the tables that feed the ordering through updates, checking the
 * stored value after each one.
 */
#include "search/move_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"

namespace {

// White: Ke1 Qd1 Nc3 Pa2 Pe4; Black: Ke8 Ra4 Pd5 Pe6. Good captures Nxa4, Qxa4,
// exd5; bad captures Nxd5, Qxd5 (e6 guards d5); Qh5 is the only quiet check.
const char* const Fixture = "4k3/8/4p3/3p4/r3P3/2N5/P7/3QK3 w - - 0 1";

// GoogleTest builds a new fixture object for each test, so history entries written by one test
// don't reach the next, and SetUp puts the position back after tests that load their own.
class MoveOrderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { init_board(); }
  void SetUp() override { pos.set_fen(Fixture, false, nullptr); }

  Move mv(Square from, Square to) const { return encode_move(from, to); }

  // The orderer is used up by this call. One further request after the first NoMove checks that
  // the end is stable and doesn't restart or repeat a stage.
  std::vector<Move> drain(MoveOrderer& orderer) {
    std::vector<Move> out;
    for (Move m; (m = orderer.next_move()) != NoMove;) out.push_back(m);
    EXPECT_EQ(orderer.next_move(), NoMove);  // stays exhausted
    return out;
  }

  // Every pseudo-legal move of the position exactly once.
  void expect_each_move_once(const std::vector<Move>& got) {
    // Multisets ignore the order but keep duplicates, so a move handed out by two stages fails
    // here just as a lost one does. The list comes from the non-evasion generator, so this check
    // suits only positions where the side to move is not in check.
    ScoredMove all[MaxMoves];
    ScoredMove* end = generate<GenNonEvasions>(pos, all);
    std::multiset<int> want, have(got.begin(), got.end());
    for (ScoredMove* it = all; it != end; ++it) want.insert(it->move);
    EXPECT_EQ(have, want);
  }

  Position pos;
  HistoryTable history;
};

// The overlaps are deliberate: Nb5 is both a killer and a counter move, and Nd5 is a killer that
// captures in this position. Nb5 must come once, in the killer slot, while Nd5 is passed over
// there and waits for the losing captures at the end.
TEST_F(MoveOrderTest, MainSearchStagesInOrder) {
  const Move tt = mv(SqA2, SqA3);
  const Move killers[2] = {mv(SqC3, SqB5), mv(SqC3, SqD5)};  // the second is a capture here
  const Move counters[2] = {mv(SqC3, SqB5), mv(SqD1, SqG4)};
  // 100 is the highest score in the table, so a3 would lead the quiets if the history stage did
  // not skip the move already played from the TT slot.
  history.update(WhitePawn, SqA3, 100);   // TT move: not repeated
  history.update(WhiteKnight, SqB5, 80);  // killer: not repeated
  history.update(WhiteQueen, SqG4, 40);   // counter move: not repeated
  history.update(WhiteQueen, SqH5, 50);
  history.update(WhiteKing, SqF2, 30);
  history.update(WhiteKnight, SqE2, 10);
  history.update(WhiteKnight, SqB1, -5);

  // After the TT move come the three winning captures, killer Nb5 and counter move Qg4. The quiets
  // with positive history follow by score: Qh5 (50), Kf2 (30), Ne2 (10).
  const std::vector<Move> head = {tt,
                                  mv(SqC3, SqA4),
                                  mv(SqD1, SqA4),
                                  mv(SqE4, SqD5),
                                  mv(SqC3, SqB5),
                                  mv(SqD1, SqG4),
                                  mv(SqD1, SqH5),
                                  mv(SqE1, SqF2),
                                  mv(SqC3, SqE2)};
  const std::vector<Move> bad = {mv(SqC3, SqD5), mv(SqD1, SqD5)};

  // The remaining quiets: partition order below 3 plies (the scans from both
  // ends swapped the positive entries out of the way), stably sorted from 3
  // plies on, where the negative knight retreat sinks behind the zeros.
  const std::vector<std::string> partitioned = {"d1b1", "d1c1", "d1c2", "d1d2", "d1e2",
                                                "d1b3", "d1d3", "d1f3", "d1d4", "d1a1",
                                                "c3b1", "e1f1", "e1d2", "e1e2", "e4e5"};
  // Only c3b1 differs from the list above: its -5 moves it from eleventh place to last, while the
  // zeros keep their relative order because the sort is stable.
  const std::vector<std::string> sorted = {"d1b1", "d1c1", "d1c2", "d1d2", "d1e2", "d1b3", "d1d3", "d1f3",
                                           "d1d4", "d1a1", "e1f1", "e1d2", "e1e2", "e4e5", "c3b1"};

  std::vector<Move> by_depth[2];
  // Depth counts two units per ply, so 4 is 2 plies and 6 is 3 plies, the two sides of the sorting
  // threshold.
  for (Depth depth : {4, 6}) {
    std::vector<Move> want = head;
    for (const std::string& m : depth >= 6 ? sorted : partitioned) want.push_back(uci_to_move(pos, m));
    want.insert(want.end(), bad.begin(), bad.end());

    MoveOrderer orderer(pos, tt, depth, history, counters, killers);
    const std::vector<Move> got = drain(orderer);
    EXPECT_EQ(got, want) << "depth " << depth;
    expect_each_move_once(got);
    by_depth[depth == 6] = got;
  }
  // The negative entry only sinks behind the zeros when sorted.
  EXPECT_NE(by_depth[0], by_depth[1]);
  // The two losing captures close the sequence, so the third entry from the end is the last quiet
  // move.
  EXPECT_EQ(by_depth[1].end()[-3], mv(SqC3, SqB1));
}

TEST_F(MoveOrderTest, KillerSlotsAndTTMoveEdgeCases) {
  struct Case {
    const char* name;
    Move tt, killer0, killer1, counter0, counter1;
    // Only this prefix is compared in order; the rest of the sequence is covered by the
    // exactly-once check.
    std::vector<Move> first;  // expected start of the sequence
  };
  const Move none = NoMove;
  // a2a4 is unplayable because the black rook stands on a4, and e8e7 because it moves a black king
  // with White to move. Skipping the first killer must not lose the second, so Qd3 still follows
  // the captures.
  const Case cases[] = {
      {"no TT move: captures first",
       none,
       mv(SqE1, SqF1),
       none,
       none,
       none,
       {mv(SqC3, SqA4), mv(SqD1, SqA4), mv(SqE4, SqD5), mv(SqE1, SqF1)}},
      {"a losing TT capture comes once, first",
       mv(SqD1, SqD5),
       none,
       none,
       none,
       none,
       {mv(SqD1, SqD5), mv(SqC3, SqA4), mv(SqD1, SqA4), mv(SqE4, SqD5)}},
      {"a TT move that is not playable is dropped", mv(SqA2, SqA4), none, none, none, none, {mv(SqC3, SqA4)}},
      {"a doubled counter move is handed out once",
       none,
       none,
       none,
       mv(SqD1, SqG4),
       mv(SqD1, SqG4),
       {mv(SqC3, SqA4), mv(SqD1, SqA4), mv(SqE4, SqD5), mv(SqD1, SqG4)}},
      {"killers that are not playable are skipped",
       none,
       mv(SqE8, SqE7),
       mv(SqD1, SqD3),
       none,
       none,
       {mv(SqC3, SqA4), mv(SqD1, SqA4), mv(SqE4, SqD5), mv(SqD1, SqD3)}},
  };
  for (const Case& c : cases) {
    const Move killers[2] = {c.killer0, c.killer1};
    const Move counters[2] = {c.counter0, c.counter1};
    MoveOrderer orderer(pos, c.tt, 4, history, counters, killers);
    const std::vector<Move> got = drain(orderer);
    // The length has to be asserted first, as the prefix copy below would otherwise read past the
    // end of a short sequence.
    ASSERT_GE(got.size(), c.first.size()) << c.name;
    EXPECT_EQ(std::vector<Move>(got.begin(), got.begin() + c.first.size()), c.first) << c.name;
    expect_each_move_once(got);
  }
}

// With only kings and one pawn on the board there is nothing to capture, so the first request has
// to fall through two empty stages to the killers.
TEST_F(MoveOrderTest, FirstMoveWithoutTTMoveOrCapturesIsTheFirstKiller) {
  pos.set_fen("4k3/8/8/8/8/8/P7/4K3 w - - 0 1", false, nullptr);
  const Move killers[2] = {mv(SqE1, SqD2), mv(SqA2, SqA4)};
  const Move counters[2] = {NoMove, NoMove};
  MoveOrderer orderer(pos, NoMove, 4, history, counters, killers);
  EXPECT_EQ(orderer.next_move(), mv(SqE1, SqD2));
  EXPECT_EQ(orderer.next_move(), mv(SqA2, SqA4));
}

TEST_F(MoveOrderTest, EvasionsByScoreFirstOfEqualsAfterSelectionSwaps) {
  // White Kh1 in check from Ra1; Bxa1 wins, Nd1 / Nf1 / Be1 interpose and lose the piece.
  pos.set_fen("7k/8/8/8/b7/2B1N3/8/r6K w - - 0 1", false, nullptr);
  // Without this entry both king moves would score 0; the 7 puts Kh2 ahead of Kg2.
  history.update(WhiteKing, SqH2, 7);
  const std::vector<Move> order = {mv(SqC3, SqA1), mv(SqH1, SqH2), mv(SqH1, SqG2),
                                   mv(SqE3, SqF1), mv(SqE3, SqD1), mv(SqC3, SqE1)};
  const Move none[2] = {NoMove, NoMove};
  // With Kg2 as TT move the expected order becomes Kg2, Bxa1, Kh2, Nf1, Nd1, Be1: the move is
  // taken from its place and put in front, so it must not come a second time.
  for (Move tt : {Move(NoMove), mv(SqH1, SqG2)}) {
    MoveOrderer main(pos, tt, 10, history, none, none);
    std::vector<Move> want = order;
    if (tt) {
      want.erase(std::find(want.begin(), want.end(), tt));
      want.insert(want.begin(), tt);
    }
    EXPECT_EQ(drain(main), want) << "main search, TT " << int(tt);
    // In check, quiescence has to offer quiet replies too, so the list equals the main search's
    // even at depth -6, although out of check a negative depth yields captures alone.
    MoveOrderer qs(pos, tt, -6, history, SqA1);
    EXPECT_EQ(drain(qs), want) << "quiescence, TT " << int(tt);
  }
}

TEST_F(MoveOrderTest, EnPassantEvasionScoresTheCapturedPawn) {
  // Ke4 in check from the pawn that just reached d5: exd6 takes a pawn (198 - 1 + 2000)
  // and comes before Kxd5 (198 - 6 + 2000), although its destination square is empty.
  pos.set_fen("7k/8/8/3pP3/4K3/8/8/8 w - d6 0 1", false, nullptr);
  const Move none[2] = {NoMove, NoMove};
  MoveOrderer main(pos, NoMove, 10, history, none, none);
  const std::vector<Move> got = drain(main);
  ASSERT_GE(got.size(), 2u);
  // The scores are 2197 against 2192. Looking for the victim on d6 would find no pawn there and
  // let Kxd5 come first.
  EXPECT_EQ(got[0], encode_move(EnPassant, SqE5, SqD6));
  EXPECT_EQ(got[1], mv(SqE4, SqD5));
}

TEST_F(MoveOrderTest, QuiescenceFlavoursByDepth) {
  const Move tt_quiet = mv(SqA2, SqA3), tt_capture = mv(SqD1, SqD5);
  // Quiescence doesn't hold back losing captures: the order follows the victim, rook before pawn,
  // and then the cheaper attacker, so Nxd5 and Qxd5 simply come last.
  const std::vector<Move> captures = {mv(SqC3, SqA4), mv(SqD1, SqA4), mv(SqE4, SqD5), mv(SqC3, SqD5),
                                      mv(SqD1, SqD5)};
  // Works for both kinds of TT move: a capture is moved to the front, while a quiet move absent
  // from the list is just added. The list is taken by value, so the shared captures stay intact
  // for the other cases.
  auto with_first = [&](Move first, std::vector<Move> rest) {
    rest.erase(std::remove(rest.begin(), rest.end(), first), rest.end());
    rest.insert(rest.begin(), first);
    return rest;
  };
  std::vector<Move> checks_too = captures;
  checks_too.push_back(mv(SqD1, SqH5));
  struct Case {
    const char* name;
    Move tt;
    Depth depth;
    Square recapture;
    std::vector<Move> want;
  };
  // The recapture square matters only in the deepest flavour: at depth -8 captures on a4 still
  // appear although the square is d5. At -10 Qxd5 does land on d5, yet gets no first place as TT
  // move and comes last by its score.
  const Case cases[] = {
      {"depth 0: a quiet TT move, captures, quiet checks", tt_quiet, 0, SqD5,
       with_first(tt_quiet, checks_too)},
      {"depth -2: a quiet TT move is dropped, no checks", tt_quiet, -2, SqD5, captures},
      {"depth -8: a TT capture is kept", tt_capture, -8, SqD5, with_first(tt_capture, captures)},
      {"depth -10: recaptures only, TT move dropped",
       tt_capture,
       -10,
       SqD5,
       {mv(SqE4, SqD5), mv(SqC3, SqD5), mv(SqD1, SqD5)}},
      {"depth -10 elsewhere", NoMove, -12, SqA4, {mv(SqC3, SqA4), mv(SqD1, SqA4)}},
  };
  for (const Case& c : cases) {
    MoveOrderer orderer(pos, c.tt, c.depth, history, c.recapture);
    EXPECT_EQ(drain(orderer), c.want) << c.name;
  }
}

TEST_F(MoveOrderTest, ProbCutWantsCapturesBeyondTheCapturedPiece) {
  const Move nxa4 = mv(SqC3, SqA4), qxa4 = mv(SqD1, SqA4), exd5 = mv(SqE4, SqD5);
  struct Case {
    Move tt;
    PieceType captured;
    std::vector<Move> want;
  };
  // The gain must strictly exceed the captured piece's value. Taking the undefended rook gains
  // exactly a rook, so a rook threshold leaves nothing, while a knight threshold lets both
  // captures on a4 through. A quiet TT move is refused even at threshold zero.
  const Case cases[] = {
      {NoMove, NoPieceType, {nxa4, qxa4, exd5}},  // exd5 wins a pawn net (198 > 0)
      {NoMove, Pawn, {nxa4, qxa4}},               // 198 does not exceed 198
      {NoMove, Rook, {}},
      {qxa4, Knight, {qxa4, nxa4}},
      {exd5, Pawn, {nxa4, qxa4}},  // TT capture below the threshold dropped
      {mv(SqA2, SqA3), NoPieceType, {nxa4, qxa4, exd5}},
  };
  for (const Case& c : cases) {
    MoveOrderer orderer(pos, c.tt, history, c.captured);
    EXPECT_EQ(drain(orderer), c.want) << "captured type " << int(c.captured) << ", TT " << int(c.tt);
  }
}

TEST(MoveStatistics, HistoryDropsUpdatesThatReachTheLimit) {
  HistoryTable history;
  struct Step {
    int bonus, after;
  };
  // An update whose sum would reach 2000 in either direction is ignored as a whole: 1999 + 1
  // leaves 1999, and -1999 - 1 leaves -1999. The step of -3998 lands on -1999 and is accepted.
  const Step steps[] = {{1990, 1990}, {9, 1999}, {1, 1999}, {-3998, -1999}, {-1, -1999}, {1, -1998}};
  for (const Step& s : steps) {
    history.update(BlackQueen, SqC6, s.bonus);
    EXPECT_EQ(history.value(BlackQueen, SqC6), s.after) << "bonus " << s.bonus;
  }
  // Entries belong to a piece and a square together, so the white queen's value for c6 is
  // untouched by the black queen's updates.
  EXPECT_EQ(history.value(WhiteQueen, SqC6), 0);
  history.clear();
  EXPECT_EQ(history.value(BlackQueen, SqC6), 0);
}

TEST(MoveStatistics, GainFadesByOneUnlessBeaten) {
  GainTable gain;
  struct Step {
    int gain, after;
  };
  // The new value is the larger of the gain and the old value less one: 2 against 5 - 1 gives 4,
  // -10 against 4 - 1 gives 3, and 40 replaces 3 outright.
  const Step steps[] = {{5, 5}, {2, 4}, {-10, 3}, {40, 40}, {-3, 39}};
  for (const Step& s : steps) {
    gain.update(WhiteKnight, SqF3, s.gain);
    EXPECT_EQ(gain.value(WhiteKnight, SqF3), s.after) << "gain " << s.gain;
  }
}

TEST(MoveStatistics, CounterMovesAndKillersKeepTheNewestFirst) {
  const Move a = encode_move(SqG1, SqF3), b = encode_move(SqB1, SqC3), c = encode_move(SqE2, SqE4);
  CounterMoveTable counters;
  Move killers[2] = {NoMove, NoMove};
  struct Step {
    Move m, first, second;
  };
  // Repeating the newest move changes nothing; otherwise it would fill both slots and push out the
  // older one. A third distinct move drops the oldest: after a and b, c leaves c and b.
  const Step steps[] = {{a, a, NoMove}, {a, a, NoMove}, {b, b, a}, {c, c, b}, {c, c, b}};
  for (const Step& s : steps) {
    counters.update(BlackPawn, SqE5, s.m);
    update_killers(killers, s.m);
    EXPECT_EQ(counters.pair(BlackPawn, SqE5)[0], s.first);
    EXPECT_EQ(counters.pair(BlackPawn, SqE5)[1], s.second);
    EXPECT_EQ(killers[0], s.first);
    EXPECT_EQ(killers[1], s.second);
  }
}

TEST_F(MoveOrderTest, FailHighStatistics) {
  pos.set_fen("4k3/8/4p3/3p4/r3P3/2N5/P7/3QK3 w - - 0 1", false, nullptr);
  const Move best = mv(SqD1, SqH5);
  // The best move is itself in the list of tried quiets and must be left out of the penalty, or
  // its +16 would be cancelled to 0.
  const Move quiets[] = {mv(SqA2, SqA3), mv(SqC3, SqE2), best};
  // A counter move is filed under the piece and destination of the previous move, here the black
  // pawn on e6. After a null move there is no such piece, so the counter table stays empty while
  // history and killers are still updated.
  for (Move previous : {encode_move(SqE7, SqE6), Move(NullMove)}) {
    HistoryTable h;
    CounterMoveTable counters;
    Move killers[2] = {mv(SqA2, SqA3), NoMove};
    update_quiet_statistics(pos, best, 4, quiets, 3, killers, previous, h, counters);
    EXPECT_EQ(h.value(WhiteQueen, SqH5), 16);  // the best move gains depth^2 ...
    EXPECT_EQ(h.value(WhitePawn, SqA3), -16);  // ... the other quiets lose it
    EXPECT_EQ(h.value(WhiteKnight, SqE2), -16);
    EXPECT_EQ(killers[0], best);
    EXPECT_EQ(killers[1], mv(SqA2, SqA3));
    EXPECT_EQ(counters.pair(BlackPawn, SqE6)[0], previous == NullMove ? NoMove : best);
  }
}

}  // namespace
