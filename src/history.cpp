// History and gain tables of quiet moves.
#include "history.h"

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

}  // namespace

// The arrays have no initialisers, so the tables must be zeroed here before the first read.
History::History() { clear(); }

void History::clear() {
  for (int p = 0; p < 16; ++p)
    for (int s = 0; s < 64; ++s) {
      scores[p][s].store(0, Relaxed);
      gains[p][s].store(0, Relaxed);
    }
}

void History::success(Piece p, Square to, Depth d) {
  assert(piece_is_ok(p) && square_is_ok(to));
  // Separate load and store, not one atomic add: a second writing thread could lose updates.
  const int score = scores[p][to].load(Relaxed) + int(d) * int(d);
  scores[p][to].store(score, Relaxed);
  // Tested after the store, so the new score is halved too: 99950 + 100 becomes 50025.
  if (score >= HistoryMax)
    rescale();
}

void History::failure(Piece p, Square to, Depth d) {
  assert(piece_is_ok(p) && square_is_ok(to));
  const int score = scores[p][to].load(Relaxed) - int(d) * int(d);
  scores[p][to].store(score, Relaxed);
  if (score <= -HistoryMax)
    rescale();
}

void History::set_gain(Piece p, Square to, Value g) {
  assert(piece_is_ok(p) && square_is_ok(to));
  const int old = gains[p][to].load(Relaxed);
  // With 50 stored, a gain of 20 leaves 49 and a gain of 70 leaves 70.
  gains[p][to].store(g >= old ? int(g) : old - 1, Relaxed);
}

void History::rescale() {
  // Halving the whole table, not just the entry at the limit, keeps scores comparable; gains stay
  // as they are.
  for (auto& row : scores)
    for (auto& entry : row)
      entry.store(entry.load(Relaxed) / 2, Relaxed);
}
