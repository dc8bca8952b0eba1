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

// Every kind of move gives back what it was made of, in the 17 bits the table keeps, and none of
// them is MOVE_NONE or MOVE_NULL.
TEST(Types, EveryKindOfMoveKeepsItsSquaresAndKind) {
  struct Case {
    const char* kind;
    Move m;
    Square from, to;
    PieceType promotion;
    bool ep, castle;
  };
  const Case cases[] = {
      {"quiet", make_move(SQ_G1, SQ_F3), SQ_G1, SQ_F3, NO_PIECE_TYPE, false, false},
      {"from h8", make_move(SQ_H8, SQ_A1), SQ_H8, SQ_A1, NO_PIECE_TYPE, false, false},
      {"knight promotion", make_promotion_move(SQ_B7, SQ_A8, KNIGHT), SQ_B7, SQ_A8, KNIGHT, false, false},
      {"queen promotion", make_promotion_move(SQ_H2, SQ_H1, QUEEN), SQ_H2, SQ_H1, QUEEN, false, false},
      {"en passant", make_ep_move(SQ_E5, SQ_D6), SQ_E5, SQ_D6, NO_PIECE_TYPE, true, false},
      {"castling", make_castle_move(SQ_E8, SQ_H8), SQ_E8, SQ_H8, NO_PIECE_TYPE, false, true},
      {"Chess960 castling", make_castle_move(SQ_B1, SQ_A1), SQ_B1, SQ_A1, NO_PIECE_TYPE, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(move_from(c.m), c.from);
    EXPECT_EQ(move_to(c.m), c.to);
    EXPECT_EQ(move_promotion_piece(c.m), c.promotion);
    EXPECT_EQ(move_is_promotion(c.m) != 0, c.promotion != NO_PIECE_TYPE);
    EXPECT_EQ(move_is_ep(c.m) != 0, c.ep);
    EXPECT_EQ(move_is_castle(c.m) != 0, c.castle);
    EXPECT_EQ(move_is_special(c.m) != 0, c.ep || c.castle || c.promotion != NO_PIECE_TYPE);
    EXPECT_TRUE(move_is_ok(c.m));
    EXPECT_NE(c.m, MOVE_NONE);
    EXPECT_NE(c.m, MOVE_NULL);
    EXPECT_EQ(int(c.m) & ~0x1FFFF, 0);
  }
  for (Square from = SQ_A1; from <= SQ_H8; ++from)
    for (Square to = SQ_A1; to <= SQ_H8; ++to) {
      const Move m = make_move(from, to);
      ASSERT_TRUE(move_from(m) == from && move_to(m) == to && !move_is_special(m)) << from << " " << to;
    }
}

// Neither stands for a move played: both fail the move test, and they differ from each other.
TEST(Types, NoMoveAndTheNullMoveAreNoMoves) {
  EXPECT_NE(MOVE_NONE, MOVE_NULL);
  EXPECT_FALSE(move_is_ok(MOVE_NONE));
  EXPECT_FALSE(move_is_ok(MOVE_NULL));
  EXPECT_FALSE(move_is_special(MOVE_NULL));
}

TEST(Types, SquaresPiecesAndColours) {
  EXPECT_EQ(relative_square(BLACK, SQ_G1), SQ_G8);
  EXPECT_EQ(relative_rank(BLACK, RANK_2), RANK_7);
  EXPECT_EQ(flip_square(SQ_A2), SQ_A7);
  EXPECT_EQ(square_color(SQ_A1), square_color(SQ_H8));
  EXPECT_NE(square_color(SQ_A1), square_color(SQ_H1));
  EXPECT_EQ(square_distance(SQ_A1, SQ_H8), 7);
  EXPECT_EQ(square_distance(SQ_B2, SQ_C5), 3);
  // An empty square holds no piece type and belongs to neither side.
  EXPECT_EQ(type_of_piece(PIECE_NONE), NO_PIECE_TYPE);
  EXPECT_EQ(color_of_piece(PIECE_NONE), COLOR_NONE);
  for (Color c : {WHITE, BLACK})
    for (PieceType pt = PAWN; pt <= KING; ++pt) {
      const Piece p = piece_of_color_and_type(c, pt);
      EXPECT_TRUE(color_of_piece(p) == c && type_of_piece(p) == pt) << c << " " << pt;
    }
  EXPECT_EQ(piece_of_color_and_type(BLACK, KNIGHT), BN);
  EXPECT_EQ(make_square(FILE_A, RANK_1) + pawn_push(WHITE), SQ_A2);
  EXPECT_EQ(make_square(FILE_A, RANK_2) + pawn_push(BLACK), SQ_A1);
}

// A nearer mate is worth more; every mate within the search's reach lies beyond any other value,
// and being mated mirrors giving mate.
TEST(Types, MateScoresOrderByDistanceAndLieBeyondEveryOtherValue) {
  for (int ply = 0; ply < PLY_MAX; ply++) {
    EXPECT_GT(value_mate_in(ply), value_mate_in(ply + 1)) << ply;
    EXPECT_EQ(value_mated_in(ply), -value_mate_in(ply)) << ply;
  }
  EXPECT_EQ(value_mate_in(0), VALUE_MATE);
  EXPECT_EQ(value_mate_in(PLY_MAX), VALUE_MATE_IN_PLY_MAX);
  EXPECT_EQ(value_mated_in(PLY_MAX), VALUE_MATED_IN_PLY_MAX);
  EXPECT_GT(VALUE_MATE_IN_PLY_MAX, VALUE_KNOWN_WIN);
  // The sentinels lie beyond every score and still fit the table's 16-bit fields.
  EXPECT_GT(VALUE_INFINITE, VALUE_MATE);
  EXPECT_GT(VALUE_NONE, VALUE_INFINITE);
  EXPECT_LE(VALUE_NONE, INT16_MAX);
}

}  // namespace
