// Encodings and arithmetic of the core value types.
#include <gtest/gtest.h>

#include "types.h"

namespace {

TEST(Types, ScorePackingKeepsBothHalves) {
  const struct {
    int mg, eg;
  } cases[] = {{0, -1},        {-5, 3},          {48, 22},    {-48, -22},
               {32767, 32767}, {-32768, -32768}, {1, -32768}, {-1, 32767}};
  for (auto c : cases) {
    const Score s = make_score(c.mg, c.eg);
    EXPECT_EQ(mg_value(s), c.mg) << c.mg << "," << c.eg;
    EXPECT_EQ(eg_value(s), c.eg) << c.mg << "," << c.eg;
  }
  EXPECT_EQ(int(make_score(0, -1)), -1);
}

TEST(Types, ScoreArithmeticActsOnEachHalf) {
  const Score a = make_score(100, -40), b = make_score(-30, 70);
  EXPECT_EQ(a + b, make_score(70, 30));
  EXPECT_EQ(a - b, make_score(130, -110));
  EXPECT_EQ(-a, make_score(-100, 40));
  EXPECT_EQ(3 * b, make_score(-90, 210));
  EXPECT_EQ(make_score(48, 22) / 2, make_score(24, 11));
  EXPECT_EQ(-make_score(48, 22) / 2, make_score(-24, -11));
  EXPECT_EQ(make_score(-3, -3) / 2, make_score(-1, -1));
  EXPECT_EQ(make_score(7, -7) / 2, make_score(3, -3));
}

TEST(Types, MoveEncoding) {
  EXPECT_EQ(move_from(MOVE_NULL), SQ_B1);
  EXPECT_EQ(move_to(MOVE_NULL), SQ_B1);
  EXPECT_FALSE(move_is_special(MOVE_NULL));
  EXPECT_EQ(int(make_castle_move(SQ_E1, SQ_H1)), 65799);
  EXPECT_TRUE(move_is_castle(make_castle_move(SQ_E1, SQ_H1)));
  const Move ep = make_ep_move(SQ_E5, SQ_D6);
  EXPECT_TRUE(move_is_ep(ep) && move_is_special(ep) && !move_is_castle(ep));
  EXPECT_EQ(move_from(ep), SQ_E5);
  EXPECT_EQ(move_to(ep), SQ_D6);
  const Move promo = make_promotion_move(SQ_B7, SQ_A8, QUEEN);
  EXPECT_EQ(move_promotion_piece(promo), QUEEN);
  EXPECT_EQ(move_promotion_piece(make_move(SQ_B7, SQ_A8)), NO_PIECE_TYPE);
  EXPECT_LT(int(promo), 1 << 17);
}

TEST(Types, SquaresPiecesAndColours) {
  EXPECT_EQ(relative_square(BLACK, SQ_G1), SQ_G8);
  EXPECT_EQ(relative_rank(BLACK, RANK_2), RANK_7);
  EXPECT_EQ(flip_square(SQ_A2), SQ_A7);
  EXPECT_EQ(square_color(SQ_A1), 0);
  EXPECT_EQ(square_color(SQ_H1), 1);
  EXPECT_EQ(square_distance(SQ_A1, SQ_H8), 7);
  EXPECT_EQ(square_distance(SQ_B2, SQ_C5), 3);
  EXPECT_EQ(type_of_piece(PIECE_NONE), NO_PIECE_TYPE);
  EXPECT_EQ(color_of_piece(PIECE_NONE), 2);
  EXPECT_EQ(piece_of_color_and_type(BLACK, KNIGHT), BN);
  EXPECT_EQ(pawn_push(BLACK), -8);
  EXPECT_EQ(value_mate_in(3), 29997);
  EXPECT_EQ(value_mated_in(3), -29997);
  EXPECT_EQ(VALUE_MATE_IN_PLY_MAX, 29900);
}

}  // namespace
