// KPK bitbase generation by retrograde iteration, and its probe.
#include "bitbase.h"

#include <mutex>
#include <vector>

#include "bitboard.h"

namespace {

uint8_t KPKBitbase[KPKIndexMax / 8];

// The positions of one pawn square: side to move x weak king x strong king.
constexpr int PawnSquareSlice = 2 * 64 * 64;

// Classification of a position while the bitbase is generated.
enum Result : uint8_t { RESULT_UNKNOWN, RESULT_INVALID, RESULT_WIN, RESULT_LOSS, RESULT_DRAW };

// Index layout: bit 0 side to move, bits 1-6 weak king, bits 7-12 strong
// king, then the pawn number file + 4 * (rank - 1).
int compute_index(Square wksq, Square bksq, Square wpsq, Color stm) {
  const int p = int(square_file(wpsq)) + 4 * (int(square_rank(wpsq)) - 1);
  return int(stm) + 2 * int(bksq) + 128 * int(wksq) + 8192 * p;
}

struct KPKPosition {
  void from_index(int index);
  Result classify_leaf() const;
  Result classify(const std::vector<Result>& results) const;

  Square strongKing;
  Square weakKing;
  Square pawn;
  Color toMove;

 private:
  Result classify_white(const std::vector<Result>& results) const;
  Result classify_black(const std::vector<Result>& results) const;
};

void KPKPosition::from_index(int index) {
  toMove = Color(index % 2);
  weakKing = Square((index / 2) % 64);
  strongKing = Square((index / 128) % 64);
  const int p = (index / 8192) % 24;
  pawn = Square(8 * (p / 4 + 1) + p % 4);
}

// The positions decided without looking at any move: illegal ones,
// stalemates, a safe promotion and a lost pawn.
Result KPKPosition::classify_leaf() const {
  if (strongKing == weakKing || strongKing == pawn || weakKing == pawn)
    return RESULT_INVALID;
  if (square_distance(strongKing, weakKing) <= 1)
    return RESULT_INVALID;

  const Bitboard strongKingAttacks = StepAttackBB[WK][strongKing];
  const Bitboard pawnAttacks = StepAttackBB[WP][pawn];

  if (toMove == WHITE) {
    if (pawnAttacks & SetMaskBB[weakKing])
      return RESULT_INVALID;
    if (strongKing == SQ_A8 && pawn == SQ_A7 && (weakKing == SQ_C7 || weakKing == SQ_C8))
      return RESULT_DRAW;
    const Square queeningSquare = pawn + DELTA_N;
    if (square_rank(pawn) == RANK_7 &&
        (square_distance(weakKing, queeningSquare) > 1 || (strongKingAttacks & SetMaskBB[queeningSquare])))
      return RESULT_WIN;
    return RESULT_UNKNOWN;
  }

  const Bitboard weakKingAttacks = StepAttackBB[BK][weakKing];
  if (!(weakKingAttacks & ~(strongKingAttacks | pawnAttacks)))
    return RESULT_DRAW;
  if ((weakKingAttacks & SetMaskBB[pawn]) && !(strongKingAttacks & SetMaskBB[pawn]))
    return RESULT_DRAW;
  return RESULT_UNKNOWN;
}

Result KPKPosition::classify(const std::vector<Result>& results) const {
  return toMove == WHITE ? classify_white(results) : classify_black(results);
}

// White wins when some move reaches a Black loss; illegal targets are
// invalid entries and drop out on their own.
Result KPKPosition::classify_white(const std::vector<Result>& results) const {
  bool unknownFound = false;
  auto visit = [&](Square wksq, Square wpsq) {
    const Result r = results[compute_index(wksq, weakKing, wpsq, BLACK)];
    unknownFound |= (r == RESULT_UNKNOWN);
    return r == RESULT_LOSS;
  };

  Bitboard b = StepAttackBB[WK][strongKing];
  while (b)
    if (visit(pop_1st_bit(&b), pawn))
      return RESULT_WIN;

  if (square_rank(pawn) < RANK_7) {
    const Square push = pawn + DELTA_N;
    if (visit(strongKing, push))
      return RESULT_WIN;
    if (square_rank(pawn) == RANK_2 && push != strongKing && push != weakKing &&
        visit(strongKing, push + DELTA_N))
      return RESULT_WIN;
  }
  return unknownFound ? RESULT_UNKNOWN : RESULT_DRAW;
}

// Black draws when some move reaches a draw and loses when every move
// reaches a White win.
Result KPKPosition::classify_black(const std::vector<Result>& results) const {
  bool unknownFound = false;
  Bitboard b = StepAttackBB[BK][weakKing];
  while (b) {
    const Result r = results[compute_index(strongKing, pop_1st_bit(&b), pawn, WHITE)];
    if (r == RESULT_DRAW)
      return RESULT_DRAW;
    unknownFound |= (r == RESULT_UNKNOWN);
  }
  return unknownFound ? RESULT_UNKNOWN : RESULT_LOSS;
}

}  // namespace

void generate_kpk_bitbase(uint8_t bitbase[]) {
  std::vector<Result> results(KPKIndexMax);
  KPKPosition pos;

  for (int i = 0; i < KPKIndexMax; i++) {
    pos.from_index(i);
    results[i] = pos.classify_leaf();
  }

  // A pawn push leads to a higher pawn number, every other move keeps it: the positions of one pawn
  // square depend only on each other and on those of the squares ahead, so the squares are settled
  // one at a time from the seventh rank down, and a pass walks only the positions of its square.
  // The fixed point reached does not depend on the order.
  for (int first = KPKIndexMax - PawnSquareSlice; first >= 0; first -= PawnSquareSlice) {
    bool changed;
    do {
      changed = false;
      for (int i = first + PawnSquareSlice - 1; i >= first; i--) {
        if (results[i] != RESULT_UNKNOWN)
          continue;
        pos.from_index(i);
        const Result r = pos.classify(results);
        if (r != RESULT_UNKNOWN) {
          results[i] = r;
          changed = true;
        }
      }
    } while (changed);
  }

  for (int k = 0; k < KPKIndexMax / 8; k++) {
    bitbase[k] = 0;
    for (int j = 0; j < 8; j++)
      if (results[8 * k + j] == RESULT_WIN || results[8 * k + j] == RESULT_LOSS)
        bitbase[k] |= uint8_t(1 << j);
  }
}

int probe_kpk(Square wksq, Square wpsq, Square bksq, Color stm) {
  // Made at the first probe, not at start-up: few searches reach this ending.
  static std::once_flag generated;
  std::call_once(generated, [] { generate_kpk_bitbase(KPKBitbase); });
  const int index = compute_index(wksq, bksq, wpsq, stm);
  return KPKBitbase[index / 8] & (1 << (index % 8));
}
