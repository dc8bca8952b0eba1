// Quiet-move history: a cutoff score and a static-evaluation gain per piece
// and destination square. Each search thread keeps its own; the others read
// it through the move picker of a split point the thread opened.
#ifndef VELTRANE_HISTORY_H
#define VELTRANE_HISTORY_H

#include <atomic>

#include "misc.h"
#include "platform.h"
#include "types.h"

// Scores are halved when one of them reaches this magnitude.
constexpr int HistoryMax = 100000;

// Written at nearly every node: its lines are not to be shared with another
// thread's data.
class alignas(CACHE_LINE_SIZE) History {
 public:
  History();

  // Zero both tables.
  void clear();
  // A quiet move by p to `to` caused a cutoff at depth d: add d * d.
  void success(Piece p, Square to, Depth d);
  // A quiet move by p to `to` was searched before the cutoff move: subtract d * d.
  void failure(Piece p, Square to, Depth d);
  // Record a gain: raises at once, otherwise decays by one unit.
  void set_gain(Piece p, Square to, Value g);

  // Inline, as the picker reads both for every quiet move it scores.
  int value_of(Piece p, Square to) const;
  Value gain_of(Piece p, Square to) const;

 private:
  static bool piece_is_ok(Piece p) { return p > DARK_SQUARE_MARK && p < PIECE_NONE; }

  // Halve every score, rounding toward zero.
  void rescale();

  // A helper scoring moves with it races with the owner's writes on purpose:
  // a stale score only blurs move order, and relaxed atomics keep the race
  // well defined.
  RelaxedAtomic<int> scores[16][64];
  RelaxedAtomic<int> gains[16][64];
};

inline int History::value_of(Piece p, Square to) const {
  assert(piece_is_ok(p) && square_is_ok(to));
  return scores[p][to].load(std::memory_order_relaxed);
}

inline Value History::gain_of(Piece p, Square to) const {
  assert(piece_is_ok(p) && square_is_ok(to));
  return Value(gains[p][to].load(std::memory_order_relaxed));
}

#endif  // VELTRANE_HISTORY_H
