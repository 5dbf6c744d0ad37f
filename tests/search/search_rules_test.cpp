#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/notation.h"
#include "board/position.h"
#include "search/root_search.h"
#include "search/search.h"
#include "threads/pool.h"
#include "threads/pool_fixture.h"

namespace {

class SearchRules : public PoolSuite<1> {
 protected:
  // The best root line's score after a search to depth of the position that
  // the moves reach from fen (the earlier positions kept, as "position" does).
  static Value best_score(const char* fen, const std::vector<std::string>& moves, int depth) {
    SearchRequest request;
    request.position.set_fen(fen, false, worker_pool.main()->eval_tables());
    request.states = std::make_unique<SetupStateList>();
    for (const std::string& m : moves)
      request.position.make_move(uci_to_move(request.position, m), request.states->emplace_back());
    request.limits.depth = depth;
    request.reporter = &uci_reporter();
    testing::internal::CaptureStdout();
    worker_pool.start_thinking(std::move(request));
    worker_pool.wait_for_search_finished();
    testing::internal::GetCapturedStdout();
    return last_search().root_moves[0].score;
  }
};

// A line into a drawn position scores the draw, however far ahead the material
// is: the side a queen up runs into the fifty-move rule with every move (none
// mates or captures), and the side a queen and a rook down repeats the
// position with Kb1.
TEST_F(SearchRules, DrawnPositionsInsideTheTreeScoreTheDraw) {
  struct Case {
    const char* fen;
    std::vector<std::string> moves;
  } cases[] = {
      {"7k/8/8/8/8/8/8/KQ6 w - - 99 120", {}},
      {"2rq3k/8/8/8/8/8/8/K7 w - - 0 1", {"a1b1", "h8g8", "b1a1", "g8h8"}},
  };
  for (const Case& c : cases)
    for (int depth : {1, 5})
      EXPECT_EQ(best_score(c.fen, c.moves, depth), ValueDraw) << c.fen << " depth " << depth;
}

// A threat to take a piece is met by moving the piece away or by guarding it
// against an attacker worth no less (or the king); guarding it against a
// cheaper attacker is no answer.
TEST_F(SearchRules, ThreatsAreMetByGuardingOnlyAgainstAttackersWorthNoLess) {
  struct Case {
    const char* fen;
    const char* threat;  // the opponent's move, as after a null move
    const char* move;
    bool meets;
  } cases[] = {
      {"rnbqk1nr/pppp1ppp/8/4p3/1b2P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 2 3", "b4c3", "d1f3", true},
      {"rnbqk1nr/pppp1ppp/8/4p3/1b2P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 2 3", "b4c3", "c3e2", true},
      {"rnbqk1nr/pppp1ppp/8/4p3/1b2P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 2 3", "b4c3", "h2h3", false},
      {"rnbqkbnr/p1pppppp/8/8/1p2P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 0 3", "b4c3", "d1f3", false},
      {"8/8/8/8/8/3k4/2N5/6KR w - - 0 1", "d3c2", "h1h2", true},
  };
  for (const Case& c : cases) {
    Position pos;
    pos.set_fen(c.fen, false, worker_pool.main()->eval_tables());
    Position after_null = pos;
    PositionState st;
    after_null.make_null_move(st);
    const Move threat = uci_to_move(after_null, c.threat);
    ASSERT_NE(threat, NoMove) << c.fen << " " << c.threat;
    EXPECT_EQ(move_meets_threat(pos, uci_to_move(pos, c.move), threat), c.meets) << c.fen << " " << c.move;
  }
}

}  // namespace
