// History scores, their rescaling and the decaying gain table.
#include "history.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(History, SuccessAndFailureMoveByDepthSquared) {
  History h;
  // Depth 6 adds 36, then the failure at depth 4 takes off 16, leaving 20.
  h.success(WN, SQ_F3, Depth(6));
  EXPECT_EQ(h.value_of(WN, SQ_F3), 36);
  h.failure(WN, SQ_F3, Depth(4));
  EXPECT_EQ(h.value_of(WN, SQ_F3), 20);
  // Scores are kept per piece and square: the black queen's -1 on d1 must not show up for the
  // white queen there.
  h.failure(BQ, SQ_D1, Depth(1));
  EXPECT_EQ(h.value_of(BQ, SQ_D1), -1);
  EXPECT_EQ(h.value_of(WQ, SQ_D1), 0);
  EXPECT_EQ(h.gain_of(WN, SQ_F3), 0);
}

TEST(History, ReachingTheLimitHalvesEveryScoreTowardZero) {
  struct Case {
    bool reward;
    int before, expected;
    bool halves;
  };
  const Case cases[] = {
      {true, HistoryMax - 36, HistoryMax / 2, true},  // the new score is exactly the limit
      {true, HistoryMax - 37, HistoryMax - 1, false},
      {false, -HistoryMax + 36, -HistoryMax / 2, true},
      {false, -HistoryMax + 37, -HistoryMax + 1, false},
  };
  for (const Case& c : cases) {
    History h;
    // Three bystanders at -1, -7 and 9 show that halving reaches entries other than the one
    // updated. Being odd, they also pin the rounding: -7 becomes -3 and -1 becomes 0, where a
    // right shift would typically give -4 and -1.
    h.failure(WP, SQ_A3, Depth(1));
    for (int i = 0; i < 7; ++i)
      h.failure(BK, SQ_H8, Depth(1));
    h.success(WR, SQ_E1, Depth(3));
    // Unit steps of depth 1 bring (white bishop, c4) to the starting score.
    for (int i = 0; i < std::abs(c.before); ++i)
      c.before > 0 ? h.success(WB, SQ_C4, Depth(1)) : h.failure(WB, SQ_C4, Depth(1));
    // Depth 6 moves the score by 36, so a start 37 short of the limit ends one short and nothing
    // is halved.
    c.reward ? h.success(WB, SQ_C4, Depth(6)) : h.failure(WB, SQ_C4, Depth(6));
    EXPECT_EQ(h.value_of(WB, SQ_C4), c.expected) << c.before;
    EXPECT_EQ(h.value_of(WP, SQ_A3), c.halves ? 0 : -1) << c.before;
    EXPECT_EQ(h.value_of(BK, SQ_H8), c.halves ? -3 : -7) << c.before;
    EXPECT_EQ(h.value_of(WR, SQ_E1), c.halves ? 4 : 9) << c.before;
  }
}

TEST(History, GainRisesAtOnceAndDecaysByOne) {
  History h;
  // The steps share one table, so their order matters. Each stores the larger of the reported gain
  // and the old value less one: 40 after 50 gives 49, and -500 after 60 gives 59.
  const struct {
    int reported, stored;
  } steps[] = {{50, 50}, {40, 49}, {45, 48}, {60, 60}, {60, 60}, {-500, 59}};
  for (auto s : steps) {
    h.set_gain(BN, SQ_C6, Value(s.reported));
    EXPECT_EQ(h.gain_of(BN, SQ_C6), s.stored) << s.reported;
  }
  h.success(BN, SQ_C6, Depth(2));
  EXPECT_EQ(h.gain_of(BN, SQ_C6), 59);
}

TEST(History, ClearZeroesBothTables) {
  History h;
  h.success(WK, SQ_G1, Depth(8));
  h.set_gain(WK, SQ_G1, Value(30));
  h.clear();
  EXPECT_EQ(h.value_of(WK, SQ_G1), 0);
  EXPECT_EQ(h.gain_of(WK, SQ_G1), 0);
}

}  // namespace
