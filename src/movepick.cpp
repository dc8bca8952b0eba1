// Staged move picker: phase tables, move scoring, partition and sort, and the
// legality tests applied just before a move is handed out.
#include "movepick.h"

#include <utility>

#include "misc.h"
#include "movegen.h"
#include "position.h"
#include "tt.h"

namespace {

// Stage sequences; the picker skips the leading PHASE_TT_MOVES when it has neither
// a table move nor a mate killer.
const uint8_t MainSearchPhaseTable[] = {PHASE_TT_MOVES,    PHASE_GOOD_CAPTURES, PHASE_KILLERS,
                                        PHASE_NONCAPTURES, PHASE_BAD_CAPTURES,  PHASE_STOP};
const uint8_t EvasionsPhaseTable[] = {PHASE_TT_MOVES, PHASE_EVASIONS, PHASE_STOP};
const uint8_t QsearchWithChecksPhaseTable[] = {PHASE_TT_MOVES, PHASE_QCAPTURES, PHASE_QCHECKS, PHASE_STOP};
const uint8_t QsearchWithoutChecksPhaseTable[] = {PHASE_TT_MOVES, PHASE_QCAPTURES, PHASE_STOP};

// Near the horizon with the static evaluation well below beta, a capture losing
// up to a pawn is still worth trying early.
constexpr Depth LowDepthForLosingCaptures = Depth(5);
constexpr Value PawnMargin = PawnValueMidgame;

// Sorted descending by score, keeping the generation order of equal scores.
void sort_by_score(MoveStack* first, MoveStack* last) {
  insertion_sort(first, last, [](const MoveStack& a, const MoveStack& b) { return a.score > b.score; });
}

}  // namespace

MovePicker::MovePicker(const Position& p, Move ttMove, Depth depth, const History& h, const SearchStack* ss,
                       Value beta, Move excluded)
    : pos(p),
      history(h),
      excludedMove(excluded),
      pinned(p.pinned_pieces(p.side_to_move())),
      pinnedOrKing(pinned | SetMaskBB[p.king_square(p.side_to_move())]),
      ttMoves{{ttMove, 0}, {MOVE_NONE, 0}},
      killers{{MOVE_NONE, 0}, {MOVE_NONE, 0}},
      badCaptureThreshold(VALUE_ZERO),
      phase(PHASE_TT_MOVES),
      phasePtr(nullptr),
      cur(moves),
      last(moves),
      lastGoodNoncapture(moves),
      badCaptures(moves + MAX_MOVES) {
  const bool inCheck = pos.is_check();
  if (ss && !inCheck) {
    ttMoves[1].move = ss->mateKiller == ttMove ? MOVE_NONE : ss->mateKiller;
    killers[0].move = ss->killers[0];
    killers[1].move = ss->killers[1];
  }

  const uint8_t* table;
  if (inCheck)
    table = EvasionsPhaseTable;
  else if (depth > DEPTH_ZERO) {
    table = MainSearchPhaseTable;
    if (ss && depth <= LowDepthForLosingCaptures && ss->eval < beta - PawnMargin)
      badCaptureThreshold = -PawnMargin;
  } else if (depth >= DEPTH_QS_CHECKS)
    table = QsearchWithChecksPhaseTable;
  else {
    table = QsearchWithoutChecksPhaseTable;
    if (ttMove && !pos.move_is_capture_or_promotion(ttMove))
      ttMoves[0].move = MOVE_NONE;
  }

  // phasePtr points at the stage go_next_phase() enters next.
  phasePtr = ttMoves[0].move || ttMoves[1].move ? table : table + 1;
  go_next_phase();
}

// Out of line: inlined into next_legal_move, it made every call of that save and
// restore six registers for a stage change that comes once in several moves.
__attribute__((noinline)) void MovePicker::go_next_phase() {
  cur = moves;
  phase = MovegenPhase(*phasePtr++);
  switch (phase) {
    case PHASE_TT_MOVES:
      cur = ttMoves;
      last = ttMoves + 2;
      return;

    case PHASE_GOOD_CAPTURES:
    case PHASE_QCAPTURES:
      last = generate_captures(pos, moves);
      assert(last <= moves + MAX_MOVES);
      score_captures();
      return;

    case PHASE_KILLERS:
      cur = killers;
      last = killers + 2;
      return;

    case PHASE_NONCAPTURES:
      last = generate_noncaptures(pos, moves);
      assert(last <= badCaptures);
      score_noncaptures();
      partition_noncaptures();
      return;

    case PHASE_BAD_CAPTURES:
      cur = badCaptures;
      last = moves + MAX_MOVES;
      return;

    case PHASE_EVASIONS:
      last = generate_evasions(pos, moves);
      assert(last <= moves + MAX_MOVES);
      if (last - moves > 1)
        score_evasions();
      return;

    case PHASE_QCHECKS:
      last = generate_non_capture_checks(pos, moves);
      assert(last <= moves + MAX_MOVES);
      return;

    case PHASE_STOP:
      last = cur + 1;  // never exhausted: every further request ends here
      return;
  }
}

// Most valuable victim first, then least valuable attacker. Only queen
// promotions come from the capture generator; they rank with a queen capture.
// Each capture's table cluster is prefetched here, a few moves before the child probes it: the
// prefetch in do_move comes too late to hide a miss to memory.
void MovePicker::score_captures() {
  for (MoveStack* p = moves; p != last; ++p) {
    const Move m = p->move;
    prefetch(TT.cluster_of(pos.key_after_capture(m)));
    if (move_is_promotion(m))
      p->score = QueenValueMidgame;
    else
      p->score = Position::PieceValueMidgame[pos.piece_on(move_to(m))] -
                 int(type_of_piece(pos.piece_on(move_from(m))));
  }
}

void MovePicker::score_noncaptures() {
  for (MoveStack* p = moves; p != last; ++p) {
    const Piece pc = pos.piece_on(move_from(p->move));
    const Square to = move_to(p->move);
    p->score = history.value_of(pc, to) + history.gain_of(pc, to);
  }
}

// Captures first, then quiet evasions by history; pick_evasion puts the losing
// ones last.
void MovePicker::score_evasions() {
  for (MoveStack* p = moves; p != last; ++p) {
    const Move m = p->move;
    const Piece pc = pos.piece_on(move_from(m));
    const Piece victim = pos.piece_on(move_to(m));
    // A capture, with en passant onto its empty square; no castling out of check.
    if (victim != PIECE_NONE || move_is_ep(m))
      p->score = Position::PieceValueMidgame[victim] - int(type_of_piece(pc)) + HistoryMax;
    else
      p->score = history.value_of(pc, move_to(m));
  }
}

// Positive scores to the front by swapping pairs found from both ends; only that
// part is sorted now, the rest when the picker gets to it.
void MovePicker::partition_noncaptures() {
  MoveStack* front = moves;
  MoveStack* back = last;
  for (;;) {
    while (front != back && front->score > 0)
      ++front;
    if (front == back)
      break;
    --back;
    while (front != back && back->score <= 0)
      --back;
    if (front == back)
      break;
    std::swap(*front, *back);
    ++front;
  }
  lastGoodNoncapture = front;
  sort_by_score(moves, lastGoodNoncapture);
}

bool MovePicker::is_legal(Move m) const {
  if (!bit_is_set(pinnedOrKing, move_from(m)) && !move_is_ep(m))
    return true;
  return pos.pl_move_is_legal(m, pinned);
}

MoveStack* MovePicker::find_best() const {
  assert(cur < last);
  MoveStack* best = cur;
  for (MoveStack* p = cur + 1; p < last; ++p)
    if (p->score > best->score)
      best = p;
  return best;
}

Move MovePicker::take(MoveStack* best) {
  std::swap(*cur, *best);
  return (cur++)->move;
}

Move MovePicker::pick_best() { return take(find_best()); }

// The same order as scoring every exchange first: a losing exchange only lowers
// a score, so the best move left, once its exchange holds, is the first best by
// the final scores too. History scores stay above -HistoryMax, so a score at or
// below it is a losing exchange already seen. The last move left needs no look.
Move MovePicker::pick_evasion() {
  MoveStack* best = find_best();
  while (cur + 1 != last && best->score > -HistoryMax) {
    const Value s = pos.see_sign(best->move);
    if (s >= 0)
      break;
    best->score = int(s) - HistoryMax;
    best = find_best();
  }
  return take(best);
}

Move MovePicker::next_legal_move() {
  for (;;) {
    while (cur == last)
      go_next_phase();

    Move m;
    switch (phase) {
      case PHASE_TT_MOVES:
        m = (cur++)->move;
        if (m && move_is_legal(pos, m, pinned))
          return m;
        break;

      case PHASE_GOOD_CAPTURES:
        m = pick_best();
        if (m != ttMoves[0].move && m != ttMoves[1].move && is_legal(m)) {
          const Value s = pos.see_sign(m);
          if (s >= badCaptureThreshold)
            return m;
          // Deferred below the captures still to be picked, never over them.
          assert(badCaptures > last);
          --badCaptures;
          badCaptures->move = m;
          badCaptures->score = s;
        }
        break;

      case PHASE_KILLERS:
        m = cur->move;
        // A queen promotion comes with the captures. A killer not handed out
        // here is cleared, so the quiet stage does not skip it.
        if (m && m != ttMoves[0].move && m != ttMoves[1].move && !pos.move_is_capture(m) &&
            move_promotion_piece(m) != QUEEN && move_is_legal(pos, m, pinned)) {
          ++cur;
          return m;
        }
        (cur++)->move = MOVE_NONE;
        break;

      case PHASE_NONCAPTURES:
        if (cur == lastGoodNoncapture)
          sort_by_score(cur, last);
        m = (cur++)->move;
        if (m != ttMoves[0].move && m != ttMoves[1].move && m != killers[0].move && m != killers[1].move &&
            is_legal(m))
          return m;
        break;

      case PHASE_BAD_CAPTURES:
        return pick_best();

      case PHASE_EVASIONS:
        m = pick_evasion();
        if (m != ttMoves[0].move && is_legal(m))
          return m;
        break;

      case PHASE_QCAPTURES:
        m = pick_best();
        if (m != ttMoves[0].move && is_legal(m))
          return m;
        break;

      case PHASE_QCHECKS:
        m = (cur++)->move;
        if (m != ttMoves[0].move && is_legal(m))
          return m;
        break;

      case PHASE_STOP:
        return MOVE_NONE;
    }
  }
}

int MovePicker::evasion_count() const {
  // The table-move and killer ranges live outside the move buffer; the stop range is a sentinel.
  return phase == PHASE_TT_MOVES || phase == PHASE_KILLERS || phase == PHASE_STOP ? 0 : int(last - moves);
}
