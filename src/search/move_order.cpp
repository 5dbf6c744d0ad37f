/*
 * Keeps the quiet-move statistics and hands out a node's moves in stages. A constructor picks the
 * stage sequence and checks the TT move; next_move then takes entries from the current list and
 * calls advance_stage whenever that list runs out. The stages share one array: fresh lists are
 * generated at its front, while losing captures wait at its back. Scores come from exchange
 * values, piece values and the history table, which update_quiet_statistics feeds after a cutoff.
 */
#include "search/move_order.h"

#include <cstring>
#include <utility>

#include "board/movegen.h"

HistoryTable history_table;
GainTable gain_table;
CounterMoveTable counter_move_table;

// ---------------------------------------------------------------- statistics

void HistoryTable::update(Piece pc, Square to, int bonus) {
  // With the limit at 2000, 1990 plus 9 stores 1999, but 1990 plus 16 leaves 1990. Stored values
  // so stay strictly inside the limits, and score_evasions relies on that gap.
  int v = value(pc, to) + bonus;
  if (v > -HistoryMax && v < HistoryMax) relaxed_store(table_[pc][to], v);
}

void HistoryTable::clear() { std::memset(table_, 0, sizeof(table_)); }

void GainTable::update(Piece pc, Square to, int gain) {
  int old = value(pc, to);
  // An old value of 30 becomes 29 after a gain of 10, and 40 after a gain of 40.
  relaxed_store(table_[pc][to], gain > old - 1 ? gain : old - 1);
}

void GainTable::clear() { std::memset(table_, 0, sizeof(table_)); }

void CounterMoveTable::update(Piece pc, Square to, Move m) {
  Move* pair = table_[pc][to];
  Move first = relaxed_load(pair[0]);
  // Without this return a repeated move would fill both halves and push out the older one.
  // Otherwise a pair A, B becomes B, A when B is given and C, A when C is given.
  if (m == first) return;
  relaxed_store(pair[1], first);
  relaxed_store(pair[0], m);
}

void CounterMoveTable::clear() { std::memset(static_cast<void*>(table_), 0, sizeof(table_)); }

void update_killers(Move killers[2], Move m) {
  if (m == killers[0]) return;
  killers[1] = killers[0];
  killers[0] = m;
}

void update_quiet_statistics(const Position& pos, Move best, Depth depth, const Move* quiets, int quiet_count,
                             Move killers[2], Move previous_move, HistoryTable& history,
                             CounterMoveTable& counter_moves) {
  const int bonus = depth * depth;
  update_killers(killers, best);
  history.update(pos.moved_piece(best), to_square(best), bonus);
  // The last entry is skipped, so a caller that records the best move last does not see its bonus
  // taken back. With a count of 0 or 1 nothing is lowered.
  for (int i = 0; i < quiet_count - 1; ++i)
    history.update(pos.moved_piece(quiets[i]), to_square(quiets[i]), -bonus);
  if (is_ok(previous_move)) {
    // The position must be the node's own, with none of its moves made: the piece now on this
    // square is then the one the previous move brought there, after a promotion the new piece.
    Square prev_to = to_square(previous_move);
    counter_moves.update(pos.piece_on(prev_to), prev_to, best);
  }
}

// ---------------------------------------------------------------- orderer

namespace {

Value mg_value(Piece pc) { return PieceValue[Midgame][pc]; }

}  // namespace

MoveOrderer::MoveOrderer(const Position& pos, Move tt_move, Depth depth, const HistoryTable& history,
                         const Move* counter_moves, const Move* killers)
    : pos_(pos), history_(history), killers_(killers), counter_moves_(counter_moves), depth_(depth) {
  // Losing captures are stored from the last slot downwards, so this pointer marks the next free
  // slot below them.
  end_bad_captures_ = moves_ + MaxMoves - 1;
  stage_ = pos.in_check() ? StageEvasionTT : StageMainTT;
  tt_move_ = tt_move;
  keep_tt_move_if(true);
}

MoveOrderer::MoveOrderer(const Position& pos, Move tt_move, Depth depth, const HistoryTable& history,
                         Square previous_destination)
    : pos_(pos), history_(history), depth_(depth) {
  end_bad_captures_ = moves_ + MaxMoves - 1;
  tt_move_ = tt_move;
  if (pos.in_check()) {
    stage_ = StageEvasionTT;
    keep_tt_move_if(true);
  } else if (depth > DepthQsNoChecks) {  // depth 0: captures and quiet checks
    stage_ = StageQsChecksTT;
    keep_tt_move_if(true);
  } else if (depth > DepthQsRecaptures) {  // -2 to -8: captures only
    stage_ = StageQsTT;
    keep_tt_move_if(pos.is_noisy(tt_move));
  } else {
    // The list starts empty and the TT move is dropped, so the first next_move call goes straight
    // on to the recaptures.
    stage_ = StageRecaptureStart;
    recapture_square_ = previous_destination;
    keep_tt_move_if(false);
  }
}

MoveOrderer::MoveOrderer(const Position& pos, Move tt_move, const HistoryTable& history, PieceType captured)
    : pos_(pos), history_(history) {
  end_bad_captures_ = moves_ + MaxMoves - 1;
  stage_ = StageProbCutTT;
  capture_threshold_ = PieceValue[Midgame][captured];
  tt_move_ = tt_move;
  // The exchange is evaluated only for a move the position can play.
  keep_tt_move_if(tt_move && pos.is_pseudo_legal(tt_move) && pos.is_capture(tt_move) &&
                  pos.exchange_value(tt_move) > capture_threshold_);
}

// The TT stage's list holds the TT move alone, or nothing when it is unusable.
void MoveOrderer::keep_tt_move_if(bool usable) {
  if (!usable || tt_move_ == NoMove || !pos_.is_pseudo_legal(tt_move_)) tt_move_ = NoMove;
  cur_ = moves_;
  // The list has length one or zero, but no entry is written: next_move returns tt_move_ itself in
  // the TT stages. Clearing an unusable move also keeps the later duplicate checks from matching
  // it.
  end_ = moves_ + (tt_move_ != NoMove);
  end_quiets_ = moves_;
}

// Captures by expected gain: the victim's value, the cheaper attacker first.
void MoveOrderer::score_captures() {
  for (ScoredMove* it = moves_; it != end_; ++it) {
    Move m = it->move;
    it->score = mg_value(pos_.piece_on(to_square(m))) - type_of(pos_.moved_piece(m));
    if (is_promotion(m))
      it->score += PieceValue[Midgame][promotion_type(m)] - PawnValueMg;
    else if (move_kind(m) == EnPassant)
      it->score += PawnValueMg;
  }
}

// Losing moves last, then winning and even captures, then quiets by history.
void MoveOrderer::score_evasions() {
  for (ScoredMove* it = moves_; it != end_; ++it) {
    Move m = it->move;
    // The three groups cannot overlap at the lower border: a see of -1 scores -2001, while history
    // never falls below -1999. Adding HistoryMax lifts the captures over the quiet moves in the
    // same way.
    Value see = pos_.exchange_sign(m);
    if (see < 0)
      it->score = see - HistoryMax;
    else if (pos_.is_capture(m))  // en passant captures a pawn from a square beside the destination
      it->score = (move_kind(m) == EnPassant ? PawnValueMg : mg_value(pos_.piece_on(to_square(m)))) -
                  type_of(pos_.moved_piece(m)) + HistoryMax;
    else
      it->score = history_.value(pos_.moved_piece(m), to_square(m));
  }
}

void MoveOrderer::fill_killer_slots() {
  const Move k0 = killers_[0], k1 = killers_[1];
  const Move c0 = relaxed_load(counter_moves_[0]), c1 = relaxed_load(counter_moves_[1]);
  killer_slots_[0].move = k0;
  killer_slots_[1].move = k1;
  // Slots left unfilled must hold NoMove, since the quiet stages compare with all four slots
  // whatever the length of this list.
  killer_slots_[2].move = killer_slots_[3].move = NoMove;
  cur_ = killer_slots_;
  end_ = killer_slots_ + 2;
  // A counter move equal to a killer is not added, so it is not tried twice. If the first is left
  // out, the second moves up into slot 2.
  if (c0 != k0 && c0 != k1) (end_++)->move = c0;
  if (c1 != k0 && c1 != k1) (end_++)->move = c1;
  // Racing threads can leave the same move in both halves of a pair.
  if (c1 != NoMove && c1 == c0) killer_slots_[3].move = NoMove;
}

// Moves with positive history to the front (two scans swapping misplaced
// entries); returns the end of that part.
ScoredMove* MoveOrderer::partition_quiets() {
  // Scores 5, 0, 3, -1 become 5, 3, 0, -1: the first scan stops at 0, the second at 3, and they
  // swap. The returned pointer is then the entry holding 0.
  ScoredMove* first = moves_;
  ScoredMove* last = end_quiets_;
  while (true) {
    while (first != last && first->score > 0) ++first;
    if (first == last) return first;
    --last;
    while (first != last && last->score <= 0) --last;
    if (first == last) return first;
    std::swap(*first, *last);
    ++first;
  }
}

namespace {

// Stable: an entry passes its predecessor only with a strictly greater score.
void insertion_sort(ScoredMove* begin, ScoredMove* end) {
  for (ScoredMove* p = begin + 1; p < end; ++p) {
    ScoredMove tmp = *p;
    ScoredMove* q = p;
    for (; q != begin && (q - 1)->score < tmp.score; --q) *q = *(q - 1);
    *q = tmp;
  }
}

}  // namespace

// Selection of the best remaining entry (first of equals), consumed from the front.
inline ScoredMove MoveOrderer::pick_best() {
  // The list must not be empty. Picking costs one scan per move handed out, so a cutoff after the
  // first move saves sorting the rest.
  ScoredMove* best = cur_;
  for (ScoredMove* it = cur_ + 1; it < end_; ++it)
    if (it->score > best->score) best = it;
  std::swap(*cur_, *best);
  return *cur_++;
}

void MoveOrderer::advance_stage() {
  // Works because the stages of a sequence are consecutive in OrderStage. Stepping past the last
  // one lands on the first stage of the next sequence, or on StageStop, and both end the iteration
  // below.
  stage_ = OrderStage(stage_ + 1);
  cur_ = moves_;
  switch (stage_) {
    case StageGoodCaptures:
    case StageQsCaptures:
    case StageQsCapturesOnly:
    case StageProbCutCaptures:
    case StageRecaptures:
      end_ = generate<GenCaptures>(pos_, moves_);
      score_captures();
      return;
    case StageKillers:
      fill_killer_slots();
      return;
    case StageQuietsSorted:
      end_quiets_ = generate<GenQuiets>(pos_, moves_);
      for (ScoredMove* it = moves_; it != end_quiets_; ++it)
        it->score = history_.value(pos_.moved_piece(it->move), to_square(it->move));
      end_ = partition_quiets();
      insertion_sort(cur_, end_);
      return;
    case StageQuietsRest:
      // end_ still marks the border left by partition_quiets, so it has to be read before the next
      // line overwrites it.
      cur_ = end_;  // right after the positive part
      end_ = end_quiets_;
      // At lower depths these moves are handed out unsorted.
      if (depth_ >= 3 * OnePly) insertion_sort(cur_, end_);
      return;
    case StageBadCaptures:
      // This list runs downwards from the last slot, giving the losing captures in the order they
      // were set aside. The equality test in next_move works in this direction too.
      cur_ = moves_ + MaxMoves - 1;
      end_ = end_bad_captures_;
      return;
    case StageEvasions:
      end_ = generate<GenEvasions>(pos_, moves_);
      if (end_ - moves_ > 1)
        score_evasions();
      else
        moves_[0].score = 0;  // a single evasion needs no order
      return;
    case StageQsQuietChecks:
      end_ = generate<GenQuietChecks>(pos_, moves_);
      return;
    case StageEvasionTT:
    case StageQsChecksTT:
    case StageQsTT:
    case StageProbCutTT:
    case StageRecaptureStart:
      stage_ = StageStop;  // the sequence is used up
      end_ = cur_;
      return;
    default:
      // StageMainTT cannot be reached by advancing; StageStop stays empty.
      stage_ = StageStop;
      end_ = cur_;
      return;
  }
}

Move MoveOrderer::next_move() {
  while (true) {
    // A loop, because a new stage may itself be empty. Once StageStop is reached, further calls
    // keep returning NoMove.
    while (cur_ == end_) {
      if (stage_ == StageStop) return NoMove;
      advance_stage();
    }

    switch (stage_) {
      case StageMainTT:
      case StageEvasionTT:
      case StageQsChecksTT:
      case StageQsTT:
      case StageProbCutTT:
        ++cur_;
        return tt_move_;

      case StageGoodCaptures: {
        Move m = pick_best().move;
        // This break leaves the switch alone; the outer loop goes on to the next entry. The TT
        // move was already handed out in the first stage.
        if (m == tt_move_) break;
        if (pos_.exchange_sign(m) >= 0) return m;
        (end_bad_captures_--)->move = m;  // losing: after the quiet moves
        break;
      }

      case StageKillers: {
        Move m = (cur_++)->move;
        // These moves were recorded in other positions, so here one may be impossible or a
        // capture. Captures belong to the capture stages and would otherwise come twice.
        if (m != NoMove && m != tt_move_ && !pos_.is_capture(m) && pos_.is_pseudo_legal(m)) return m;
        break;
      }

      case StageQuietsSorted:
      case StageQuietsRest: {
        Move m = (cur_++)->move;
        // Nothing is lost by skipping the four slots: a quiet move in them that can be played here
        // was returned by the killer stage, or before it as the TT move.
        if (m != tt_move_ && m != killer_slots_[0].move && m != killer_slots_[1].move &&
            m != killer_slots_[2].move && m != killer_slots_[3].move)
          return m;
        break;
      }

      case StageBadCaptures:
        return (cur_--)->move;

      case StageEvasions:
      case StageQsCaptures:
      case StageQsCapturesOnly: {
        Move m = pick_best().move;
        if (m != tt_move_) return m;
        break;
      }

      case StageQsQuietChecks: {
        Move m = (cur_++)->move;
        if (m != tt_move_) return m;
        break;
      }

      case StageProbCutCaptures: {
        Move m = pick_best().move;
        // The gain must be strictly above the threshold, the same test the constructor applied to
        // the TT move.
        if (m != tt_move_ && pos_.exchange_value(m) > capture_threshold_) return m;
        break;
      }

      case StageRecaptures: {
        Move m = pick_best().move;
        // No comparison with the TT move is needed, since the constructor cleared it for this
        // sequence.
        if (to_square(m) == recapture_square_) return m;
        break;
      }

      default:
        return NoMove;
    }
  }
}
