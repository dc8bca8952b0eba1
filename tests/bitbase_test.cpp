// KPK bitbase: known results and a one-ply consistency check of every entry.
#include <gtest/gtest.h>

#include "bitbase.h"
#include "bitboard.h"

namespace {

struct KnownKPK {
  Square wk, wp, bk;
  Color stm;
  bool win;
};

TEST(Bitbase, KnownPositions) {
  const KnownKPK cases[] = {
      {SQ_A8, SQ_A7, SQ_C7, WHITE, false},  // White is stalemated
      {SQ_A8, SQ_A7, SQ_C8, WHITE, false},
      {SQ_B6, SQ_B4, SQ_B8, WHITE, true},  // king on a key square
      {SQ_B6, SQ_B4, SQ_B8, BLACK, true},
      {SQ_D5, SQ_D4, SQ_D7, WHITE, false},  // the opposition decides
      {SQ_D5, SQ_D4, SQ_D7, BLACK, true},
      {SQ_C6, SQ_C5, SQ_C8, WHITE, true},
      {SQ_C6, SQ_C5, SQ_C8, BLACK, true},
      {SQ_A6, SQ_A5, SQ_B8, WHITE, false},  // rook pawn, defender in the corner
      {SQ_A6, SQ_A5, SQ_B8, BLACK, false},
      {SQ_B6, SQ_A5, SQ_A8, WHITE, false},
      {SQ_B7, SQ_A4, SQ_D5, BLACK, true},  // rook pawn, the king shuts the defender out
      {SQ_H1, SQ_C5, SQ_G5, WHITE, true},  // rule of the square
      {SQ_H1, SQ_C5, SQ_G5, BLACK, false},
      {SQ_H8, SQ_B2, SQ_H3, WHITE, true},  // only the double step outruns the king
      {SQ_H8, SQ_B2, SQ_G3, WHITE, false},
      {SQ_H1, SQ_C4, SQ_D5, BLACK, false},  // undefended pawn is taken
      {SQ_H1, SQ_C4, SQ_D5, WHITE, false},  // defender in check with White to move: illegal
      {SQ_B3, SQ_C4, SQ_D5, WHITE, false},  // kings adjacent: illegal
      {SQ_C4, SQ_C4, SQ_H8, WHITE, false},  // two pieces on one square
  };
  for (const KnownKPK& k : cases)
    EXPECT_EQ(probe_kpk(k.wk, k.wp, k.bk, k.stm) != 0, k.win)
        << "wk " << k.wk << " wp " << k.wp << " bk " << k.bk << " stm " << k.stm;
}

bool kings_touch(Square a, Square b) { return square_distance(a, b) <= 1; }

bool is_legal(Square wk, Square wp, Square bk, Color stm) {
  if (wk == wp || wk == bk || wp == bk || kings_touch(wk, bk))
    return false;
  return stm == BLACK || !(StepAttackBB[WP][wp] & SetMaskBB[bk]);
}

bool wins(Square wk, Square wp, Square bk, Color stm) { return probe_kpk(wk, wp, bk, stm) != 0; }

// White to move wins when some move leads to a win: a king step, a push, or a
// promotion whose queen the defending king cannot take.
bool white_move_wins(Square wk, Square wp, Square bk) {
  for (Square to = SQ_A1; to <= SQ_H8; ++to)
    if (kings_touch(wk, to) && to != wk && to != wp && !kings_touch(to, bk) && wins(to, wp, bk, BLACK))
      return true;
  const Square front = wp + DELTA_N;
  if (front == wk || front == bk)
    return false;
  if (square_rank(front) == RANK_8)
    return !kings_touch(bk, front) || kings_touch(wk, front);
  if (wins(wk, front, bk, BLACK))
    return true;
  const Square twoAhead = front + DELTA_N;
  return square_rank(wp) == RANK_2 && twoAhead != wk && twoAhead != bk && wins(wk, twoAhead, bk, BLACK);
}

// Black to move loses when it has a move and every move leads to a win;
// taking an undefended pawn draws.
bool black_move_loses(Square wk, Square wp, Square bk) {
  bool hasMove = false;
  for (Square to = SQ_A1; to <= SQ_H8; ++to) {
    if (!kings_touch(bk, to) || to == bk || kings_touch(to, wk) || (StepAttackBB[WP][wp] & SetMaskBB[to]))
      continue;
    if (to == wp)
      return false;
    hasMove = true;
    if (!wins(wk, wp, to, WHITE))
      return false;
  }
  return hasMove;
}

TEST(Bitbase, EveryEntryAgreesWithItsSuccessors) {
  int wins_found = 0, checked = 0;
  for (Square wp = SQ_A2; wp <= SQ_H7; ++wp) {
    if (square_file(wp) > FILE_D)
      continue;
    for (Square wk = SQ_A1; wk <= SQ_H8; ++wk)
      for (Square bk = SQ_A1; bk <= SQ_H8; ++bk)
        for (Color stm : {WHITE, BLACK}) {
          const bool win = wins(wk, wp, bk, stm);
          checked++;
          wins_found += win;
          if (!is_legal(wk, wp, bk, stm)) {
            ASSERT_FALSE(win) << "illegal entry set: wk " << wk << " wp " << wp << " bk " << bk;
            continue;
          }
          const bool expected = stm == WHITE ? white_move_wins(wk, wp, bk) : black_move_loses(wk, wp, bk);
          ASSERT_EQ(win, expected) << "wk " << wk << " wp " << wp << " bk " << bk << " stm " << stm;
        }
  }
  EXPECT_EQ(checked, KPKIndexMax);
  EXPECT_GT(wins_found, 0);
}

}  // namespace
