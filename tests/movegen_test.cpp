// Move generators against a make-and-test oracle, the split between the
// class generators, the single-move legality tests, emission order and
// castling rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board_walk.h"
#include "move.h"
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

MoveStack* generate_legal(const Position& pos, MoveStack* mlist) { return generate_moves(pos, mlist, false); }

std::string uci_text(const std::vector<Move>& moves) {
  std::string text;
  for (Move m : moves)
    text += (text.empty() ? "" : " ") + move_to_uci(m, false);
  return text;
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

// The exact emission order: it fixes the order of equally scored moves in the
// search and with it the node counts.
TEST(MoveGeneration, EmissionOrderOfEachGenerator) {
  // Pawns capturing and promoting both ways, two en-passant captors, both
  // castlings; the knights' list order (f4 before c3) is not their square order.
  const char* const quiet = "n1n4k/1P6/8/1PpP1p1p/5NP1/2NB4/P7/R3K2R w KQ c6 0 1";
  // Black in check from the queen on b1: h7 lies behind the king on the line.
  const char* const sliderCheck = "1r6/5p2/6k1/4p2q/8/2p4b/p2n4/1Q5K b - - 0 1";
  // In check from the pawn that has just made a double step.
  const char* const pawnCheck = "7k/8/8/2PpP3/2P1K3/8/8/8 w - d6 0 1";
  // Discovered checks by the pawn b2, the king f4 and the knight d6 (in square
  // order, not type order), direct checks by every kind.
  const char* const checks = "4b1n1/3P3P/1Q1N1k1B/8/5KP1/6N1/1P6/B3RR2 w - - 0 1";
  // The knight on e7 is pinned and d7 is covered.
  const char* const pinned = "4k3/p3n3/8/2N5/8/8/8/4R2K b - - 0 1";

  const struct {
    const char* fen;
    const char* generator;
    MoveStack* (*generate)(const Position&, MoveStack*);
    const char* moves;
  } cases[] = {
      // clang-format off
      {quiet, "captures", generate_captures,
       "h1h5 d3f5 f4h5 b7c8q b7a8q b7b8q g4h5 g4f5 b5c6 d5c6"},
      {quiet, "noncaptures", generate_noncaptures,
       "b7c8r b7c8b b7c8n b7a8r b7a8b b7a8n b7b8r b7b8b b7b8n a2a3 g4g5 b5b6 d5d6 a2a4 "
       "f4e2 f4g2 f4h3 f4e6 f4g6 c3b1 c3d1 c3e2 c3a4 c3e4 d3b1 d3f1 d3c2 d3e2 d3c4 d3e4 "
       "a1b1 a1c1 a1d1 h1f1 h1g1 h1h2 h1h3 h1h4 e1d1 e1f1 e1d2 e1e2 e1f2 e1g1 e1c1"},
      {quiet, "non-evasions", generate_non_evasions,
       "b7c8q b7a8q b7b8q g4h5 g4f5 b5c6 d5c6 "
       "b7c8r b7c8b b7c8n b7a8r b7a8b b7a8n b7b8r b7b8b b7b8n a2a3 g4g5 b5b6 d5d6 a2a4 "
       "f4e2 f4g2 f4h3 f4h5 f4e6 f4g6 c3b1 c3d1 c3e2 c3a4 c3e4 d3b1 d3f1 d3c2 d3e2 d3c4 d3e4 d3f5 "
       "a1b1 a1c1 a1d1 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 e1d1 e1f1 e1d2 e1e2 e1f2 e1g1 e1c1"},
      {sliderCheck, "evasions", generate_evasions,
       "g6g5 g6f6 g6h6 g6g7 a2b1q a2b1r a2b1b a2b1n c3c2 e5e4 f7f5 d2b1 d2e4 h3f5 b8b1 h5f5"},
      {pawnCheck, "evasions", generate_evasions,
       "e4d3 e4e3 e4f3 e4d4 e4f4 e4d5 e4f5 c4d5 c5d6 e5d6"},
      {checks, "non-capture checks", generate_non_capture_checks,
       "f4e3 f4e4 d6c4 d6e4 d6b5 d6f5 d6b7 d6f7 d6c8 d7e8n h7g8n b2b3 g4g5 b2b4 "
       "g3e4 g3h5 h6g5 h6g7 e1e6 b6d4 b6d8"},
      // Each illegal move is overwritten by the last one, which is tested in turn.
      {pinned, "legal moves", generate_legal, "a7a6 a7a5 e8f8 e8d8 e8f7"},
      // clang-format on
  };
  for (const auto& c : cases) {
    const Position pos(c.fen, false, 0);
    EXPECT_EQ(uci_text(generated(pos, c.generate)), c.moves) << c.generator << " of " << c.fen;
  }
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
