// Staged move picker: hands out the moves of one node in an order that makes
// early cutoffs likely, generating and legality-testing moves only on demand.
#ifndef VELTRANE_MOVEPICK_H
#define VELTRANE_MOVEPICK_H

#include <cstdint>

#include "history.h"
#include "searchstack.h"
#include "types.h"

class Position;

// Stages of the picker; the phase tables are sequences of these bytes.
enum MovegenPhase : uint8_t {
  PHASE_TT_MOVES,       // table move, then mate killer
  PHASE_GOOD_CAPTURES,  // captures by victim then attacker; losing ones deferred
  PHASE_KILLERS,        // the two killers
  PHASE_NONCAPTURES,    // quiet moves by history plus gain
  PHASE_BAD_CAPTURES,   // deferred captures, best exchange first
  PHASE_EVASIONS,       // check evasions, best first
  PHASE_QCAPTURES,      // quiescence captures, none deferred
  PHASE_QCHECKS,        // quiescence quiet checks, in generation order
  PHASE_STOP            // no more moves
};

class MovePicker {
 public:
  MovePicker(const MovePicker&) = delete;
  MovePicker& operator=(const MovePicker&) = delete;

  // ss may be null (quiescence search); beta matters only with ss. The excluded move, the one a
  // singular test leaves out, is never handed out: every thread that takes moves from the picker
  // (those of a split point too) searches the same moves.
  MovePicker(const Position& p, Move ttMove, Depth depth, const History& h, const SearchStack* ss, Value beta,
             Move excluded = MOVE_NONE);

  // The next legal move but the excluded one, or MOVE_NONE when the node has none left.
  Move get_next_move() {
    Move m = next_legal_move();
    while (m == excludedMove && m)
      m = next_legal_move();
    return m;
  }
  // Moves in the current stage's buffer range: the evasion count right after
  // construction in check without a table move, never 1 otherwise.
  int evasion_count() const;

 private:
  Move next_legal_move();
  void go_next_phase();
  void score_captures();
  void score_noncaptures();
  void score_evasions();
  // Partition the quiet moves into positive and other scores, sort the positive ones.
  void partition_noncaptures();
  // The highest-scored move of [cur, last), first one on ties.
  MoveStack* find_best() const;
  // best swapped to cur, cur advanced past it.
  Move take(MoveStack* best);
  Move pick_best();
  // pick_best for evasions, which are scored without their exchange: a losing
  // one is scored below every other when it comes up.
  Move pick_evasion();
  // Pseudo-legal m does not leave the king attacked. Only moves of the king or
  // of a pinned piece and en passant can, so only they get the full test.
  bool is_legal(Move m) const;

  const Position& pos;
  const History& history;
  const Move excludedMove;
  Bitboard pinned;
  Bitboard pinnedOrKing;  // origins whose moves get the full legality test
  MoveStack ttMoves[2];   // table move, mate killer
  MoveStack killers[2];
  Value badCaptureThreshold;
  MovegenPhase phase;
  const uint8_t* phasePtr;
  MoveStack *cur, *last;
  MoveStack* lastGoodNoncapture;
  MoveStack* badCaptures;  // deferred captures grow downwards from the end of moves
  MoveStack moves[MAX_MOVES];
};

#endif  // VELTRANE_MOVEPICK_H
