// Endgame functions: verdicts from both colours, and the registry's lookup by material signature.
#include <gtest/gtest.h>

#include <string>

#include "endgame.h"
#include "material.h"
#include "position.h"

namespace {

// The position and its colour-swapped mirror (board flipped, other side to move).
struct MirroredPair {
  explicit MirroredPair(const std::string& fen)
      : pos(StartPositionFEN, false, 0), flipped(StartPositionFEN, false, 0) {
    accepted = pos.from_fen(fen, false);
    flipped.flipped_copy(pos);
  }
  Position pos, flipped;
  bool accepted;
};

struct EvalCase {
  const char* fen;
  int value;  // from the side to move's view
};

// Evaluations reached through the material table, as the evaluation reaches them.
TEST(Endgame, EvaluationFunctionsFromBothColours) {
  const EvalCase cases[] = {
      // KXK: pieces + mate table + distance bonus, and the known-win bonus for a rook
      {"7k/8/8/8/8/8/8/KR6 w - -", RookValueMidgame + 100 + 10 + VALUE_KNOWN_WIN},
      {"7k/8/8/8/8/8/8/KR6 b - -", -(RookValueMidgame + 100 + 10 + VALUE_KNOWN_WIN)},
      {"7k/8/8/8/8/8/8/KBB1R3 w - -", 2 * BishopValueMidgame + RookValueMidgame + 100 + 10 + VALUE_KNOWN_WIN},
      // KBNK: a light bishop drives to a8/h1, so h8 counts as the far corner
      {"7k/8/8/8/8/8/8/KBN5 w - -", VALUE_KNOWN_WIN + 130 + 10},
      {"7k/8/8/8/8/8/8/K1B4N w - -", VALUE_KNOWN_WIN + 200 + 10},
      // KPK: bitbase wins and draws, the e- to h-files mirrored to a to d
      {"1k6/8/1K6/8/1P6/8/8/8 w - -", VALUE_KNOWN_WIN + PawnValueEndgame + 3},
      {"1k6/8/1K6/8/1P6/8/8/8 b - -", -(VALUE_KNOWN_WIN + PawnValueEndgame + 3)},
      {"8/3k4/8/3K4/3P4/8/8/8 w - -", 0},
      {"8/3k4/8/3K4/3P4/8/8/8 b - -", -(VALUE_KNOWN_WIN + PawnValueEndgame + 3)},
      {"8/4k3/8/4K3/4P3/8/8/8 w - -", 0},
      {"8/4k3/8/4K3/4P3/8/8/8 b - -", -(VALUE_KNOWN_WIN + PawnValueEndgame + 3)},
      {"6k1/8/7K/7P/8/8/8/8 w - -", 0},
      {"6k1/8/7K/7P/8/8/8/8 b - -", 0},
      // KRKP: the king in front of the pawn wins outright, tested first
      {"k7/8/8/8/3p4/8/3K4/7R w - -", RookValueEndgame - 2},
      {"k7/8/8/8/3p4/8/3K4/7R b - -", -(RookValueEndgame - 2)},
      // KRKP: the defending king three steps from the pawn, White to move; a tempo less and
      // the last rule decides: 200 - 8 x 2 + 8 x 4 + 8 x 3
      {"8/k7/8/8/3p4/8/5K2/7R w - -", RookValueEndgame - 2},
      {"8/k7/8/8/3p4/8/5K2/7R b - -", -(200 - 16 + 32 + 24)},
      // KRKP: the last rule, a defended pawn near promotion
      {"8/8/8/8/8/1k6/1p6/5K1R b - -", -(200 - 8 * 4 + 8 * 2 + 8 * 1)},
      {"k7/8/8/8/8/8/2b5/KR6 w - -", 100},                                                // KRKB
      {"k7/8/8/8/8/8/8/KR5n w - -", 10 + 100 + 70},                                       // KRKN
      {"k7/8/8/8/8/8/8/KQ5r b - -", -(QueenValueEndgame - RookValueEndgame + 100 + 10)},  // KQKR
      {"k7/8/8/8/8/8/8/KBB4n w - -", BishopValueEndgame + 10 + 32 * 7 + 8 * 6},           // KBBKN
      {"k7/8/8/8/8/8/8/KNN5 w - -", 0},                                                   // KNNK
      {"k7/8/8/8/8/8/8/KB5n w - -", 0},                                                   // KmmKm
      {"k7/8/8/8/8/8/8/7K b - -", 0},
  };
  MaterialInfoTable tables;
  for (const EvalCase& c : cases) {
    MirroredPair p(c.fen);
    ASSERT_TRUE(p.accepted) << c.fen;
    const MaterialInfo* mi = tables.get_material_info(p.pos);
    ASSERT_TRUE(mi->has_evaluator()) << c.fen;
    EXPECT_EQ(mi->evaluate(p.pos), c.value) << c.fen;

    const MaterialInfo* flippedMi = tables.get_material_info(p.flipped);
    ASSERT_TRUE(flippedMi->has_evaluator()) << c.fen;
    EXPECT_EQ(flippedMi->evaluate(p.flipped), c.value) << "flipped " << c.fen;
  }
}

struct ScaleCase {
  const char* fen;
  int scale;  // factor for White as the stronger side
};

TEST(Endgame, ScalingFunctionsFromBothColours) {
  const ScaleCase cases[] = {
      // KBPsK: rook pawn with the wrong bishop, the king in the corner
      {"k7/8/8/8/P7/8/8/2B1K3 w - -", 0},
      {"k7/8/8/8/P7/8/8/3BK3 w - -", 64},
      // KQKRPs: rook on the third rank guarded by a pawn beside the king
      {"6k1/6p1/5r2/8/8/4K3/8/Q7 w - -", 0},
      {"6k1/6p1/8/5r2/8/4K3/8/Q7 w - -", 64},
      // KRPKR: the defending king in front, rook on the third rank
      {"4k3/8/r7/8/4P3/8/4K3/7R w - -", 0},
      // KRPKR: rook pawn on the seventh, rook in front, defending rook low on the a-file
      {"R7/P5k1/8/8/8/8/r7/4K3 w - -", 0},
      // KRPKR: pawn on the sixth, the defending king beside the queening square, its rook on
      // the first rank and the strong king no further up than the fifth rank with the move
      {"2k5/8/1P6/3K4/8/8/4R3/7r w - -", 0},
      // KRPKR: pawn on the seventh with the rook behind it and the king two steps from c8
      {"8/2P5/3K4/6k1/8/8/r7/2R5 w - -", 128 - 2 * 2},
      // KRPKR: the defending king in front of a pawn still on its first half
      {"8/8/8/3k4/8/3P4/5K2/r6R w - -", 10},
      // KRPPKRP: neither pawn passed, the king in front of both
      {"8/5k2/6p1/6P1/5P2/8/r7/4K2R w - -", 20},
      // KPsK: rook pawns with the king in the corner
      {"k7/8/8/8/P7/P7/8/7K w - -", 0},
      {"8/8/8/8/k6P/7P/8/K7 w - -", 64},
      // KBPKB: the king blocks the pawn on a square the bishop cannot reach
      {"8/3k4/8/8/3P4/8/8/K1B3b1 w - -", 0},
      // KBPKB: opposite bishops with the pawn not yet far advanced
      {"8/8/8/8/3P4/8/5k2/K1B2b2 w - -", 0},
      {"8/8/8/8/3P4/8/5k2/K1B3b1 w - -", 64},
      // KBPPKB: doubled pawns blocked on the bishop's other colour
      {"8/3k4/8/3P4/3P4/8/8/K1B2b2 w - -", 0},
      // KBPPKB: neighbouring pawns two ranks apart, the king on the dark square in front
      {"8/8/3k3b/3P4/8/4P3/4B3/7K w - -", 0},
      // KBPKN: the king blocks the pawn
      {"8/3k4/8/8/3P4/8/8/K1B3n1 w - -", 0},
      // KNPK: rook pawn on the seventh with the king in the corner
      {"k7/P7/8/8/8/8/8/KN6 w - -", 0},
      // KPKP: the pawn alone draws, or wins, by the bitbase
      {"8/3k3p/8/3K4/3P4/8/8/8 w - -", 0},
      {"1k6/8/1K6/7p/1P6/8/8/8 w - -", 64},
      // KPKP: an advanced pawn off the rook file gets no verdict, whatever the bitbase says
      {"8/3k4/3P4/3K4/8/8/7p/8 b - -", 64},
  };
  MaterialInfoTable tables;
  for (const ScaleCase& c : cases) {
    MirroredPair p(c.fen);
    ASSERT_TRUE(p.accepted) << c.fen;
    const MaterialInfo* mi = tables.get_material_info(p.pos);
    ASSERT_FALSE(mi->has_evaluator()) << c.fen;
    EXPECT_EQ(mi->scale_for(p.pos, WHITE), c.scale) << c.fen;
    const MaterialInfo* flippedMi = tables.get_material_info(p.flipped);
    EXPECT_EQ(flippedMi->scale_for(p.flipped, BLACK), c.scale) << "flipped " << c.fen;
  }
}

template <class F>
void expect_registered(const EndgameFunctions& funcs, const std::string& code) {
  const auto& map = funcs.get<typename F::Base>();
  const auto white = map.find(EndgameFunctions::buildKey(code));
  const auto black = map.find(EndgameFunctions::buildKey(EndgameFunctions::swapColors(code)));
  ASSERT_TRUE(white != map.end()) << code;
  ASSERT_TRUE(black != map.end()) << code;
  EXPECT_TRUE(dynamic_cast<const F*>(white->second) && white->second->strong_side() == WHITE) << code;
  EXPECT_TRUE(dynamic_cast<const F*>(black->second) && black->second->strong_side() == BLACK) << code;
}

TEST(Endgame, RegistryFindsEachFunctionForBothColours) {
  const EndgameFunctions funcs;
  expect_registered<EvaluationFunction<KNNK>>(funcs, "KNNK");
  expect_registered<EvaluationFunction<KPK>>(funcs, "KPK");
  expect_registered<EvaluationFunction<KBNK>>(funcs, "KBNK");
  expect_registered<EvaluationFunction<KRKP>>(funcs, "KRKP");
  expect_registered<EvaluationFunction<KRKB>>(funcs, "KRKB");
  expect_registered<EvaluationFunction<KRKN>>(funcs, "KRKN");
  expect_registered<EvaluationFunction<KQKR>>(funcs, "KQKR");
  expect_registered<EvaluationFunction<KBBKN>>(funcs, "KBBKN");
  expect_registered<ScalingFunction<KNPK>>(funcs, "KNPK");
  expect_registered<ScalingFunction<KRPKR>>(funcs, "KRPKR");
  expect_registered<ScalingFunction<KBPKB>>(funcs, "KBPKB");
  expect_registered<ScalingFunction<KBPPKB>>(funcs, "KBPPKB");
  expect_registered<ScalingFunction<KBPKN>>(funcs, "KBPKN");
  expect_registered<ScalingFunction<KRPPKRP>>(funcs, "KRPPKRP");
  EXPECT_EQ(funcs.get<EndgameFunctionBase<Value>>().size(), 16u);
  EXPECT_EQ(funcs.get<EndgameFunctionBase<ScaleFactor>>().size(), 12u);
}

TEST(Endgame, SignatureKeysAreMaterialKeys) {
  EXPECT_EQ(EndgameFunctions::swapColors("KBNK"), "KKBN");
  EXPECT_EQ(EndgameFunctions::swapColors("KRPKR"), "KRKRP");

  const Position whitePawn("8/8/8/8/8/8/4P3/K6k w - -", false, 0);
  const Position blackPawn("8/4p3/8/8/8/8/8/K6k b - -", false, 0);
  EXPECT_EQ(EndgameFunctions::buildKey("KPK"), whitePawn.get_material_key());
  EXPECT_EQ(EndgameFunctions::buildKey("KKP"), blackPawn.get_material_key());
  EXPECT_NE(EndgameFunctions::buildKey("KPK"), EndgameFunctions::buildKey("KKP"));

  const Position rookEnding("8/5k2/6p1/6P1/5P2/8/r7/4K2R w - -", false, 0);
  EXPECT_EQ(EndgameFunctions::buildKey("KRPPKRP"), rookEnding.get_material_key());
}

}  // namespace
