// Move generators against a make-and-test oracle, the split between the
// class generators, the single-move legality tests, emission order and
// castling rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board_walk.h"
#include "movegen.h"
#include "position.h"

namespace {

std::vector<Move> moves_of(const MoveStack* first, const MoveStack* last) {
  std::vector<Move> moves;
  for (const MoveStack* cur = first; cur != last; cur++)
    moves.push_back(cur->move);
  return moves;
}

std::vector<Move> sorted(std::vector<Move> moves) {
  std::sort(moves.begin(), moves.end());
  return moves;
}

template <typename Generator>
std::vector<Move> generated(const Position& pos, Generator generate) {
  MoveStack mlist[MAX_MOVES];
  return moves_of(mlist, generate(pos, mlist));
}

std::vector<Move> legal_moves(const Position& pos) {
  MoveStack mlist[MAX_MOVES];
  return moves_of(mlist, generate_moves(pos, mlist, false));
}

// Legal by making the move: the mover's king is not attacked afterwards.
// Castling comes out of the generator with its path already tested.
bool oracle_legal(Position& pos, Move m) {
  if (move_is_castle(m))
    return true;
  const Color us = pos.side_to_move();
  StateInfo st;
  pos.do_move(m, st);
  const bool legal = !(pos.attackers_to(pos.king_square(us)) & pos.pieces_of_color(opposite_color(us)));
  pos.undo_move(m);
  return legal;
}

bool contains(const std::vector<Move>& moves, Move m) {
  return std::find(moves.begin(), moves.end(), m) != moves.end();
}

TEST(MoveGeneration, LegalMovesAndLegalityTestsAgreeWithOracle) {
  walk_games(3, 50, [](Position& pos) {
    const std::vector<Move> pseudo = generated(pos, generate_non_evasions);
    std::vector<Move> expected;
    for (Move m : pseudo)
      if (oracle_legal(pos, m))
        expected.push_back(m);
    const std::vector<Move> legal = legal_moves(pos);
    ASSERT_EQ(sorted(legal), sorted(expected)) << pos.to_fen();

    const Bitboard pinned = pos.pinned_pieces(pos.side_to_move());
    for (Move m : pseudo) {
      EXPECT_EQ(move_is_legal(pos, m), contains(legal, m)) << pos.to_fen() << " " << m;
      EXPECT_EQ(move_is_legal(pos, m, pinned), contains(legal, m)) << pos.to_fen() << " " << m;
      if (pos.is_check() && !move_is_castle(m)) {
        EXPECT_EQ(pos.pl_move_is_evasion(m, pinned), contains(legal, m)) << pos.to_fen() << " " << m;
      }
    }
    // Every plain origin-destination pair, most of them nonsense here.
    for (Square from = SQ_A1; from <= SQ_H8; ++from)
      for (Square to = SQ_A1; to <= SQ_H8; ++to) {
        const Move m = make_move(from, to);
        ASSERT_EQ(move_is_legal(pos, m, pinned), contains(legal, m)) << pos.to_fen() << " " << m;
      }
  });
}

TEST(MoveGeneration, ClassGeneratorsSplitTheMovesAsPromised) {
  walk_games(3, 50, [](Position& pos) {
    if (pos.is_check()) {
      EXPECT_TRUE(generated(pos, generate_evasions).size() <= generated(pos, generate_non_evasions).size());
      return;
    }
    const std::vector<Move> captures = generated(pos, generate_captures);
    const std::vector<Move> quiet = generated(pos, generate_noncaptures);
    // Every promotion goes by its piece: queens with the captures, the others
    // with the quiet moves.
    for (Move m : captures)
      EXPECT_TRUE(move_is_promotion(m) ? move_promotion_piece(m) == QUEEN : pos.move_is_capture(m))
          << pos.to_fen() << " " << m;
    for (Move m : quiet)
      EXPECT_TRUE(move_is_promotion(m) ? move_promotion_piece(m) != QUEEN : !pos.move_is_capture(m))
          << pos.to_fen() << " " << m;
    std::vector<Move> both = captures;
    both.insert(both.end(), quiet.begin(), quiet.end());
    EXPECT_EQ(sorted(both), sorted(generated(pos, generate_non_evasions))) << pos.to_fen();

    // Quiet checks: every quiet move that checks, except castling and king
    // steps onto another line through the enemy king; of the promotions only
    // the knight ones that check directly.
    const CheckInfo ci(pos);
    std::vector<Move> expected;
    for (Move m : generated(pos, generate_non_evasions)) {
      if (move_is_castle(m))
        continue;
      if (move_is_promotion(m)) {
        if (move_promotion_piece(m) == KNIGHT && bit_is_set(StepAttackBB[WN][move_to(m)], ci.ksq))
          expected.push_back(m);
        continue;
      }
      const bool kingOntoLine =
          pos.type_of_piece_on(move_from(m)) == KING && bit_is_set(QueenPseudoAttacks[ci.ksq], move_to(m));
      if (!pos.move_is_capture(m) && !kingOntoLine && pos.move_is_check(m, ci))
        expected.push_back(m);
    }
    EXPECT_EQ(sorted(generated(pos, generate_non_capture_checks)), sorted(expected)) << pos.to_fen();
  });
}

TEST(MoveGeneration, PromotionOrderAcrossGenerators) {
  Position pos("r1n1k3/1P6/8/8/8/8/8/7K w - - 0 1", false, 0);
  const std::vector<Move> captures = generated(pos, generate_captures);
  const std::vector<Move> expectedCaptures = {make_promotion_move(SQ_B7, SQ_C8, QUEEN),
                                              make_promotion_move(SQ_B7, SQ_A8, QUEEN),
                                              make_promotion_move(SQ_B7, SQ_B8, QUEEN)};
  EXPECT_EQ(captures, expectedCaptures);

  const std::vector<Move> quiet = generated(pos, generate_noncaptures);
  ASSERT_GE(quiet.size(), 9u);
  const std::vector<Move> underPromotions(quiet.begin(), quiet.begin() + 9);
  std::vector<Move> expectedUnder;
  for (Square to : {SQ_C8, SQ_A8, SQ_B8})
    for (PieceType pt : {ROOK, BISHOP, KNIGHT})
      expectedUnder.push_back(make_promotion_move(SQ_B7, to, pt));
  EXPECT_EQ(underPromotions, expectedUnder);

  Position check("2n5/1P2K3/8/7k/8/8/8/8 w - - 0 1", false, 0);  // the knight on c8 checks
  const std::vector<Move> evasions = generated(check, generate_evasions);
  ASSERT_GE(evasions.size(), 4u);
  const std::vector<Move> promotions(evasions.end() - 4, evasions.end());
  const std::vector<Move> expectedEvasions = {
      make_promotion_move(SQ_B7, SQ_C8, QUEEN), make_promotion_move(SQ_B7, SQ_C8, ROOK),
      make_promotion_move(SQ_B7, SQ_C8, BISHOP), make_promotion_move(SQ_B7, SQ_C8, KNIGHT)};
  EXPECT_EQ(promotions, expectedEvasions);
}

TEST(MoveGeneration, CastlingRules) {
  const struct {
    const char* fen;
    bool chess960;
    int castles;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, 2},
      {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", false, 1},   // a piece between king and rook
      {"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", false, 1},  // the king crosses f1
      {"4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", false, 1},  // the king lands on g1
      {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", false, 0},  // in check
      {"4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", false, 2},  // only the rook crosses b1
      {"4k3/8/8/8/8/8/8/qR2K3 w B - 0 1", true, 0},      // the queen on a1 would see c1
      {"4k3/8/8/8/8/8/8/nR2K3 w B - 0 1", true, 1},
      {"4k3/8/8/8/8/8/8/1KR5 w C - 0 1", true, 1},  // king b1 to g1, rook c1 to f1
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", true, 1},   // the king stays on g1
  };
  for (const auto& c : cases) {
    Position pos(c.fen, c.chess960, 0);
    int castles = 0;
    for (Move m : legal_moves(pos))
      castles += move_is_castle(m) != 0;
    EXPECT_EQ(castles, c.castles) << c.fen;
  }
}

TEST(MoveGeneration, DoubleCheckAllowsOnlyKingMoves) {
  Position pos("4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", false, 0);  // rook a1 and knight f3
  for (Move m : legal_moves(pos))
    EXPECT_EQ(move_from(m), SQ_E1);
  EXPECT_EQ(legal_moves(pos).size(), 2u);  // e2 and f2: f1 lies behind the king on the rook's rank
}

TEST(PerftCount, DepthZeroCountsTheLegalMoves) {
  Position pos(StartPositionFEN, false, 0);
  EXPECT_EQ(perft(pos, DEPTH_ZERO), 20);
}

}  // namespace
