// The evaluation: weights from the options, the final blend and scaling, the terms on small
// positions, colour symmetry, the value clamp, and the "eval" command over UCI.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine_process.h"
#include "evaluate.h"
#include "material.h"
#include "pawns.h"
#include "position.h"
#include "ucioption.h"

namespace {

constexpr Score S(int mg, int eg) { return make_score(mg, eg); }

const OptionHandle<int> EvaluationOptions[] = {
    OPT_MOBILITY_MG,     OPT_MOBILITY_EG, OPT_PAWN_STRUCTURE_MG, OPT_PAWN_STRUCTURE_EG, OPT_PASSED_PAWNS_MG,
    OPT_PASSED_PAWNS_EG, OPT_SPACE,       OPT_AGGRESSIVENESS,    OPT_COWARDICE};

// Leaves the options as the program starts with them.
void restore_start_up_state() {
  for (OptionHandle<int> option : EvaluationOptions)
    Options.set(option, "100");
  Options.set(OPT_UCI_ANALYSE_MODE, "false");
}

class Evaluation : public testing::Test {
 protected:
  void TearDown() override { restore_start_up_state(); }

  EvalTrace trace_of(const std::string& fen, bool chess960 = false) const {
    Position pos(fen, chess960, 0);
    EvalTrace trace{};
    Value margin;
    evaluate_with_trace(pos, margin, trace, weights, tables);
    return trace;
  }

  // As a search from White reads them, until a test reads them again.
  EvalWeights weights = evaluation_weights(WHITE);
  mutable EvalTables tables;
};

// The danger to the two kings at 33 attack units as a search from `us` reckons it: the root side's own
// king's, the opponent's.
std::pair<Score, Score> king_dangers(Color us) {
  const EvalWeights w = evaluation_weights(us);
  return {w.kingDanger[us][33], w.kingDanger[opposite_color(us)][33]};
}

TEST_F(Evaluation, WeightsAtDefaultsAreTheEnginesOwnWhicheverSideIsAtTheRoot) {
  for (Color us : {WHITE, BLACK}) {
    weights = evaluation_weights(us);
    for (int i = 0; i < EVAL_WEIGHT_COUNT; i++)
      EXPECT_EQ(weights.weight[i], WeightsInternal[i]) << i << " with root side " << us;
    // The king weights are the root side's own king's (Cowardice) and the opponent's
    // (Aggressiveness): the danger follows the side, not the colour.
    EXPECT_EQ(king_dangers(us), king_dangers(WHITE)) << "root side " << us;
  }
  // Otherwise the side would make no difference to the evaluation at all.
  EXPECT_NE(king_dangers(WHITE).first, king_dangers(WHITE).second);
}

TEST_F(Evaluation, AnalyseModeGivesBothKingsTheMeanWeight) {
  const Score mean =
      (WeightsInternal[WEIGHT_OWN_KING_DANGER] + WeightsInternal[WEIGHT_OPPONENT_KING_DANGER]) / 2;
  Options.set(OPT_UCI_ANALYSE_MODE, "true");
  for (Color us : {WHITE, BLACK}) {
    weights = evaluation_weights(us);
    EXPECT_EQ(weights.weight[WEIGHT_OWN_KING_DANGER], mean) << "root side " << us;
    EXPECT_EQ(weights.weight[WEIGHT_OPPONENT_KING_DANGER], mean) << "root side " << us;
    EXPECT_EQ(weights.kingDanger[WHITE][33], weights.kingDanger[BLACK][33]) << "root side " << us;
  }
}

TEST_F(Evaluation, AnOptionScalesItsOwnHalfOfTheWeightByItsPercentage) {
  struct Case {
    OptionHandle<int> option;
    int percent;
    int index;  // of the weight
    bool middlegame, endgame;
  };
  const Case cases[] = {
      {OPT_MOBILITY_MG, 0, WEIGHT_MOBILITY, true, false},
      {OPT_MOBILITY_EG, 200, WEIGHT_MOBILITY, false, true},
      {OPT_PAWN_STRUCTURE_MG, 150, WEIGHT_PAWN_STRUCTURE, true, false},
      {OPT_PAWN_STRUCTURE_EG, 50, WEIGHT_PAWN_STRUCTURE, false, true},
      {OPT_PASSED_PAWNS_MG, 50, WEIGHT_PASSED_PAWNS, true, false},
      {OPT_PASSED_PAWNS_EG, 0, WEIGHT_PASSED_PAWNS, false, true},
      {OPT_SPACE, 200, WEIGHT_SPACE, true, true},
      {OPT_COWARDICE, 0, WEIGHT_OWN_KING_DANGER, true, true},
      {OPT_AGGRESSIVENESS, 150, WEIGHT_OPPONENT_KING_DANGER, true, true},
  };
  for (const Case& c : cases) {
    Options.set(c.option, std::to_string(c.percent));
    const std::string& name = Options.entry(c.option).name;
    weights = evaluation_weights(WHITE);
    const int mg = mg_value(WeightsInternal[c.index]), eg = eg_value(WeightsInternal[c.index]);
    EXPECT_EQ(mg_value(weights.weight[c.index]), c.middlegame ? mg * c.percent / 100 : mg) << name;
    EXPECT_EQ(eg_value(weights.weight[c.index]), c.endgame ? eg * c.percent / 100 : eg) << name;
    // Every other weight, the other king's too, keeps its own.
    for (int i = 0; i < EVAL_WEIGHT_COUNT; i++)
      EXPECT_TRUE(i == c.index || weights.weight[i] == WeightsInternal[i]) << name << ", weight " << i;
    Options.set(c.option, "100");
  }
}

TEST_F(Evaluation, WeightingTruncatesEachHalfTowardZero) {
  EXPECT_EQ(apply_weight(S(-3, -5), S(128, 128)), S(-1, -2));
  EXPECT_EQ(apply_weight(S(3, 5), S(128, 128)), S(1, 2));
  EXPECT_EQ(scaled_weight(100, 100, WeightsInternal[WEIGHT_SPACE]), WeightsInternal[WEIGHT_SPACE]);
}

TEST_F(Evaluation, KingDangerTableGrowsQuadraticallyThenBySteps) {
  // Base danger 32 at 9 units, 577 at 38 (30 a unit from there) and 1280 from 62 on.
  EXPECT_EQ(weights.kingDanger[WHITE][0], SCORE_ZERO);
  EXPECT_EQ(weights.kingDanger[WHITE][9], S(32 * 247 / 256, 0));
  EXPECT_EQ(weights.kingDanger[BLACK][9], S(32 * 259 / 256, 0));
  EXPECT_EQ(weights.kingDanger[WHITE][38], S(577 * 247 / 256, 0));
  EXPECT_EQ(weights.kingDanger[WHITE][39], S(607 * 247 / 256, 0));
  EXPECT_EQ(weights.kingDanger[BLACK][62], S(1280 * 259 / 256, 0));
  EXPECT_EQ(weights.kingDanger[BLACK][99], S(1280 * 259 / 256, 0));
}

TEST_F(Evaluation, InterpolationBlendsByPhaseScalesAndRoundsDown) {
  struct Case {
    Score v;
    int phase;
    int scale;
    int expected;
  };
  // At phase 128 only the middlegame half counts, at phase 0 only the scaled endgame half;
  // -100 x 50 / 64 truncates to -78, and every result rounds down to a multiple of 8.
  const Case cases[] = {
      {S(800, -4000), 128, 64, 800}, {S(-4000, 800), 0, 64, 800}, {S(-4000, 800), 0, 32, 400},
      {S(-4000, -100), 0, 50, -80},  {S(100, 200), 64, 64, 144},  {S(16, 0), 128, 64, 16},
      {S(-1, 0), 128, 64, -8},       {S(7, 0), 128, 64, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(interpolate(c.v, Phase(c.phase), ScaleFactor(c.scale)), c.expected)
        << mg_value(c.v) << "," << eg_value(c.v) << " phase " << c.phase << " scale " << c.scale;
}

TEST_F(Evaluation, OppositeColouredBishopsScaleTheEndgameHalf) {
  struct Case {
    const char* fen;
    int expected;
  };
  const Case cases[] = {
      {"7k/8/1P6/8/8/7b/8/2B3K1 w - -", 8},        // bishops and one pawn
      {"7k/6p1/1P6/8/4P3/7b/8/2B3K1 w - -", 32},   // bishops and several pawns
      {"r6k/6p1/1P6/8/4P3/7b/8/2B3KR w - -", 50},  // other pieces too
      {"7k/6p1/1P6/8/4P3/6b1/8/2B3K1 w - -", 64},  // bishops on the same colour
  };
  for (const Case& c : cases) {
    Position pos(c.fen, false, 0);
    MaterialInfo* mi = tables.material.get_material_info(pos);
    EXPECT_EQ(endgame_scale_factor(pos, mi, Value(100)), c.expected) << c.fen;
    EXPECT_EQ(trace_of(c.fen).scale, c.expected) << c.fen;
  }
}

TEST_F(Evaluation, SpecialisedEndgameDecidesWithMarginZero) {
  for (const char* fen : {"8/8/8/4k3/8/8/8/KR6 w - -", "8/8/8/4k3/8/8/8/KR6 b - -"}) {
    Position pos(fen, false, 0);
    MaterialInfo* mi = tables.material.get_material_info(pos);
    ASSERT_TRUE(mi->has_evaluator()) << fen;
    Value margin = Value(123);
    EXPECT_EQ(evaluate(pos, margin, weights, tables), mi->evaluate(pos)) << fen;
    EXPECT_EQ(margin, VALUE_ZERO) << fen;
  }
}

TEST_F(Evaluation, StaticValueStaysBelowMateScores) {
  // A bare king against six queens would evaluate far above 29800.
  Value margin;
  EXPECT_EQ(evaluate(Position("7k/8/8/8/8/Q7/8/KQQQQQ2 w - -", false, 0), margin, weights, tables),
            Value(29799));
  EXPECT_EQ(evaluate(Position("7k/8/8/8/8/Q7/8/KQQQQQ2 b - -", false, 0), margin, weights, tables),
            Value(-29799));
  EXPECT_EQ(evaluate(Position("kqqqqq2/8/q7/8/8/8/8/7K w - -", false, 0), margin, weights, tables),
            Value(-29799));
}

TEST_F(Evaluation, PieceTermsOnSmallPositions) {
  struct Case {
    const char* fen;
    Score white;
  };
  const Case cases[] = {
      {"4k3/8/8/4N3/3P4/8/8/4K3 w - -", S(87, 87)},      // supported outpost, no enemy minor
      {"4k3/8/3p4/4N3/3P4/8/8/4K3 w - -", S(-56, -70)},  // attacked by a pawn, though defended
      {"4k3/p7/8/8/8/8/7P/R3K3 w - -", S(19, 19)},       // rook on a half-open file
      {"4k3/7p/8/8/8/8/7P/R3K3 w - -", S(43, 43)},       // rook on an open file
      {"4k3/Q6p/8/8/8/8/7P/4K3 w - -", S(27, 54)},       // queen on the seventh
      {"8/Q3k2p/8/8/8/8/7P/4K3 b - -", S(0, 0)},         // not with the king on the seventh
      {"6k1/5ppp/8/8/8/8/5PPP/6KR w - -", S(-180, 0)},   // rook shut in, no castling right
      {"6k1/5ppp/8/8/8/8/5PPP/6KR w K -", S(-90, 0)},    // the same, still able to castle
  };
  for (const Case& c : cases)
    EXPECT_EQ(trace_of(c.fen).pieces[WHITE], c.white) << c.fen;
}

TEST_F(Evaluation, CorneredBishopCountsInChess960Only) {
  struct Case {
    const char* fen;
    Score penalty;
  };
  const Case cases[] = {
      {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge -", S(50, 50)},
      {"bqnbrkrn/pppppppp/8/8/8/2P5/PP1PPPPP/BQNBRKRN w GEge -", S(100, 100)},
      {"bqnbrkrn/pppppppp/8/8/8/1N6/PPPPPPPP/BQ1BRKRN w GEge -", S(200, 200)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trace_of(c.fen, false).pieces[WHITE] - trace_of(c.fen, true).pieces[WHITE], c.penalty) << c.fen;
}

TEST_F(Evaluation, MobilityCountsSafeSquaresSeenThroughOwnPieces) {
  struct Case {
    const char* fen;
    Score white, black;
  };
  const Case cases[] = {
      // Knights 2 squares each, every other piece shut in: 2 x (-12,-13) + 2 x (-25,-30) +
      // 2 x (-20,-36) + (-10,-18).
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", S(-124, -176), S(-124, -176)},
      // White: Nf3 4, Ba1 2 through its queen (b2 is its own, d4 under a pawn), Rd1 9 and Rd2 8
      // through each other and the queen, Qb2 12. Black: Nc6 5, Bb7 3, Rd8 10 (d5 under a
      // pawn), Qe7 12.
      {"3r2k1/1b2qppp/2n5/4p3/4P3/5N2/1Q1R1PPP/B2R2K1 w - -", S(12 + 3 + 26 + 23 + 16, 7 - 2 + 106 + 95 + 35),
       S(25 + 17 + 27 + 16, 17 + 12 + 111 + 35)},
  };
  for (const Case& c : cases) {
    const EvalTrace t = trace_of(c.fen);
    EXPECT_EQ(t.mobility[WHITE], c.white) << c.fen;
    EXPECT_EQ(t.mobility[BLACK], c.black) << c.fen;
  }
}

TEST_F(Evaluation, SpaceCountsSafeSquaresAndThoseBehindThePawns) {
  // White: d2 e2 c3 d3 e3 f3 f4 are safe (f3 is hit by the g4 bishop but covered by g2; c4 and
  // e4 lie under the d5 pawn), and d2 d3 e2 e3 are within three ranks behind d4 and e5.
  // Black: f5 c6 c7 d7 e7 are safe, and c6 c7 d7 e7 lie behind c5, d5 and e6.
  const EvalTrace t = trace_of("rn1qkbnr/pp3ppp/4p3/2ppP3/3P2b1/5N2/PPP2PPP/RNBQKB1R w KQkq -");
  EXPECT_EQ(t.space[WHITE], 7 + 4);
  EXPECT_EQ(t.space[BLACK], 5 + 4);
}

TEST_F(Evaluation, UndefendedPiecesUnderAttack) {
  struct Case {
    const char* fen;
    Score white;
  };
  const Case cases[] = {
      // Two loose rooks forked by one knight count the knight-on-rook bonus once.
      {"4k3/8/1r3r2/3N4/8/8/8/4K3 w - -", S(41, 100)},
      // The bishop hits a loose knight and a rook that a pawn defends: only the knight counts.
      {"4k3/8/8/1p1n4/r7/1B6/7P/4K3 w - -", S(24, 49)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trace_of(c.fen).threats[WHITE], c.white) << c.fen;
}

TEST_F(Evaluation, KingSafety) {
  // One attacker: the shelter of three unmoved pawns and nothing else.
  EvalTrace t = trace_of("6k1/5ppp/8/8/8/3Q4/5PPP/R5K1 w - -");
  EXPECT_EQ(t.king[BLACK], S(192, 0));
  EXPECT_EQ(t.margins[BLACK], VALUE_ZERO);
  EXPECT_EQ(t.king[WHITE], S(192, 0));

  // Queen and knight: 7 attacker units, 3 x (3 adjacent attacks + 2 undefended squares),
  // -6 for the shelter, a supported queen contact check on h7, safe checks by the queen on
  // d8 and the rook on a8: 33 units with White to move, 27 with Black (no double contact).
  t = trace_of("6k1/5ppp/8/6N1/8/3Q4/5PPP/R5K1 w - -");
  EXPECT_EQ(t.king[BLACK], S(192, 0) - weights.kingDanger[BLACK][33]);
  EXPECT_EQ(t.margins[BLACK], mg_value(weights.kingDanger[BLACK][33]));
  EXPECT_EQ(weights.kingDanger[BLACK][33], S(440, 0));

  Position pos("6k1/5ppp/8/6N1/8/3Q4/5PPP/R5K1 b - -", false, 0);
  Value margin;
  evaluate_with_trace(pos, margin, t, weights, tables);
  EXPECT_EQ(t.king[BLACK], S(192, 0) - weights.kingDanger[BLACK][27]);
  EXPECT_EQ(margin, mg_value(weights.kingDanger[BLACK][27]));

  // Knight and queen on the ring: 7 attacker units, 3 x (1 adjacent attack on h7 + 1
  // undefended square), -5 for the shelter of 160; the queen's contact on h7 has no support.
  // Safe checks by the bishop on e6 and the knight on e7: 10 units.
  t = trace_of("6k1/6pp/5p2/3N4/8/3Q3B/5PPP/6K1 w - -");
  EXPECT_EQ(t.king[BLACK], S(160, 0) - weights.kingDanger[BLACK][10]);
  EXPECT_EQ(weights.kingDanger[BLACK][10], S(40, 0));
}

TEST_F(Evaluation, PassedPawns) {
  struct Case {
    const char* fen;
    Score white;
  };
  const Case cases[] = {
      {"r3k3/8/8/8/8/1P6/8/R3K3 w - -", S(0, 20)},  // third rank: the base value only
      // e6 with 12 = 4 x 3: base (240, 170); kings -216 - 84 + 216; the rook behind makes
      // the whole path unsafe (+8 x 12) and nothing of White's stands on it (+12).
      {"7k/p7/4P3/8/8/8/8/4r1K1 w - -", S(240, 194)},
      // with the rook elsewhere the path is free (+15 x 12)
      {"7k/p7/4P3/8/8/8/8/r5K1 w - -", S(240, 278)},
      // a5 with 6 = 3 x 2: base (120, 100); kings -54 - 24 + 180; a6 and a7 defended but not a8
      // (+15 x 6); its own rook on the path takes away +6; b4 one rank behind (+12 x 3); and a
      // quarter off against a rook: 328 - 82.
      {"R7/8/5k2/P1p5/1P6/3K4/8/7r w - -", S(120, 246)},
      // Side by side on the fifth, each supports the other (+20 x 3). a5: 100 - 36 - 18 + 144
      // + 90 + 6 + 60 = 346, a quarter more against a lone knight: 432. b5: 100 - 36 - 18 + 108
      // + 90 + 6 + 60 = 310.
      {"8/4k2n/8/PP6/2K5/8/8/8 w - -", S(240, 432 + 310)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trace_of(c.fen).passedPawns[WHITE], c.white) << c.fen;
}

TEST_F(Evaluation, UnstoppablePawns) {
  // The a-pawn promotes in one ply, or two with Black to move; the black king is too far.
  EXPECT_EQ(trace_of("8/P7/8/8/8/8/1P6/2K4k w - -").unstoppable, S(0, 1248));
  EXPECT_EQ(trace_of("8/P7/8/8/8/8/1P6/2K4k b - -").unstoppable, S(0, 1216));
  // A king in the square of the pawn stops it.
  EXPECT_EQ(trace_of("1k6/8/P7/8/8/8/1P6/2K5 w - -").unstoppable, SCORE_ZERO);
  // The a-pawn needs 5 plies. Black's g3 pawn (4 plies) is held by h2 alone, with Black's king
  // one step from it: 5 + 3 > 4 + 2 x (1 + 1) fails, so White still wins the race.
  EXPECT_EQ(trace_of("8/8/8/P7/8/6pk/7P/2K5 w - -").unstoppable, S(0, 1280 - 32 * 5));
}

// Positions of every kind, standard and Chess960, each with its Chess960 flag.
const std::pair<const char*, bool> SymmetryPositions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false},
    {"r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - -", false},
    {"rnbqkbnr/pp3ppp/4p3/2ppP3/3P4/5N2/PPP2PPP/RNBQKB1R b KQkq -", false},
    {"r1bq1rk1/pp1nbppp/2p1p3/3pP3/3P1P2/2N1BN2/PPPQ2PP/R3KB1R b KQ -", false},
    {"r4rk1/1bq1bppp/p2p1n2/1p2p1B1/4P2Q/1BN2N2/PPP2PPP/R4RK1 w - -", false},
    {"2r2rk1/pp3ppp/2n1b3/q2pP1N1/3P2Q1/2PB4/P4PPP/R4RK1 w - -", false},
    {"6k1/5ppp/8/6N1/8/3Q4/5PPP/R5K1 b - -", false},
    {"rnbq1rk1/ppp2ppp/3p1n2/4p3/4P3/3P1N2/PPP1BPPP/RNBQ1KR1 w - -", false},
    {"8/5k2/3b4/8/1P6/2B5/5K2/8 w - -", false},
    {"8/5pk1/6p1/1P6/r7/5PK1/R5P1/8 b - -", false},
    {"8/P7/8/8/8/8/1P6/2K4k w - -", false},
    {"8/pp3k2/8/8/5PPP/8/8/4K3 b - -", false},
    {"8/8/4k3/3rp3/8/8/3Q4/4K3 w - -", false},
    {"7k/p7/4P3/8/8/8/r7/6K1 b - -", false},
    {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge -", true},
    {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca -", true},
    {"bqnbrkrn/pppppppp/8/8/8/1N6/PPPPPPPP/BQ1BRKRN b GEge -", true},
};

TEST_F(Evaluation, MirroredPositionsEvaluateAlike) {
  // The search reads the weights for its root side, so each of the pair is evaluated with
  // weights read for its own side to move. Every term mirrors exactly; only the final rounding
  // goes toward minus infinity on White's value, so the one with Black to move may come out
  // 8 higher.
  for (const auto& [fen, chess960] : SymmetryPositions) {
    Position pos(fen, chess960, 0);
    Position flipped(fen, chess960, 0);
    flipped.flipped_copy(pos);

    EvalTrace t{}, ft{};
    Value margin, flippedMargin;
    weights = evaluation_weights(pos.side_to_move());
    const Value v = evaluate_with_trace(pos, margin, t, weights, tables);
    weights = evaluation_weights(flipped.side_to_move());
    const Value fv = evaluate_with_trace(flipped, flippedMargin, ft, weights, tables);

    EXPECT_EQ(t.total, -ft.total) << fen;
    EXPECT_EQ(t.scale, ft.scale) << fen;
    EXPECT_EQ(margin, flippedMargin) << fen;
    const Value whiteToMove = pos.side_to_move() == WHITE ? v : fv;
    const Value blackToMove = pos.side_to_move() == WHITE ? fv : v;
    EXPECT_TRUE(blackToMove == whiteToMove || blackToMove == whiteToMove + 8)
        << fen << ": " << v << " " << fv;
  }
}

TEST_F(Evaluation, OneReadingOfTheKingWeightsFavoursOneColour) {
  // From one reading at defaults the kings weigh 247 (White) and 259 (Black), so a mirrored
  // king attack is not worth the same: the pair differs by the difference of the two dangers.
  // With Aggressiveness at 96 both weigh 247 and the pair mirrors exactly.
  const char* fen = "6k1/5ppp/8/6N1/8/3Q4/5PPP/R5K1 w - -";
  Position pos(fen, false, 0);
  Position flipped(fen, false, 0);
  flipped.flipped_copy(pos);

  EvalTrace t{}, ft{};
  Value margin;
  weights = evaluation_weights(WHITE);
  evaluate_with_trace(pos, margin, t, weights, tables);
  evaluate_with_trace(flipped, margin, ft, weights, tables);
  EXPECT_EQ(t.total + ft.total, weights.kingDanger[BLACK][33] - weights.kingDanger[WHITE][33]);
  EXPECT_EQ(weights.kingDanger[BLACK][33] - weights.kingDanger[WHITE][33], S(440 - 419, 0));

  Options.set(OPT_AGGRESSIVENESS, "96");
  weights = evaluation_weights(WHITE);
  EXPECT_EQ(weights.weight[WEIGHT_OPPONENT_KING_DANGER], S(247, 0));
  evaluate_with_trace(pos, margin, t, weights, tables);
  evaluate_with_trace(flipped, margin, ft, weights, tables);
  EXPECT_EQ(t.total, -ft.total);
}

TEST_F(Evaluation, EveryThreadEvaluatesAlike) {
  EvalTables otherTables;
  for (const auto& [fen, chess960] : SymmetryPositions) {
    Position pos(fen, chess960, 0);
    Position other(pos, 1);
    Value margin, otherMargin;
    EXPECT_EQ(evaluate(pos, margin, weights, tables), evaluate(other, otherMargin, weights, otherTables))
        << fen;
    EXPECT_EQ(margin, otherMargin) << fen;
  }
}

// The three lines "eval" prints for the position, the banner and any earlier output left out.
std::vector<std::string> eval_lines(EngineProcess& engine, const std::string& fen) {
  engine.send("position fen " + fen);
  engine.send("eval");
  std::vector<std::string> lines = engine.read_until("Full eval: ");
  lines.erase(lines.begin(), lines.end() - std::min<size_t>(lines.size(), 3));
  return lines;
}

// Those lines as this process computes them: the position's incremental score, then its evaluation
// with the weights that a search from it reads.
std::vector<std::string> searched_eval_lines(const std::string& fen) {
  const Position pos(fen, false, 0);
  const EvalWeights weights = evaluation_weights(pos.side_to_move());
  Value margin;
  EvalTables tables;
  const Value v = evaluate(pos, margin, weights, tables);
  return {"Incremental mg: " + std::to_string(mg_value(pos.value())),
          "Incremental eg: " + std::to_string(eg_value(pos.value())), "Full eval: " + std::to_string(v)};
}

// Before a search, after one and after an option changed: "eval" shows what a search from the
// position would use, whichever side is to move.
TEST_F(Evaluation, EvalCommandShowsTheEvaluationTheSearchUses) {
  // Both come out differently without the weights; the second, with Black to move, also with the
  // weights that a search from White would read.
  const char* const fens[] = {"r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - -",
                              "2r2rk1/pp3ppp/2n1b3/q2pP1N1/3P2Q1/2PB4/P4PPP/R4RK1 b - -"};
  EngineProcess engine;
  for (const char* fen : fens) {
    const std::vector<std::string> searched = searched_eval_lines(fen);
    EXPECT_EQ(eval_lines(engine, fen), searched) << "before a search, " << fen;
    engine.send("go depth 1");
    engine.read_until("bestmove");
    EXPECT_EQ(eval_lines(engine, fen), searched) << "after a search, " << fen;
  }

  // An option that changes a weight changes what "eval" shows at once, as it changes the next search.
  const std::vector<std::string> atDefaults = searched_eval_lines(fens[0]);
  engine.send("setoption name Mobility (Middle Game) value 0");
  Options.set(OPT_MOBILITY_MG, "0");
  EXPECT_EQ(eval_lines(engine, fens[0]), searched_eval_lines(fens[0]));
  EXPECT_NE(searched_eval_lines(fens[0]), atDefaults);

  // The specialised evaluation of a won ending, from the side to move, stays below mate scores.
  EXPECT_EQ(eval_lines(engine, "7k/8/8/8/8/Q7/8/KQQQQQ2 w - -").back(), "Full eval: 29799");
  EXPECT_EQ(eval_lines(engine, "7k/8/8/8/8/Q7/8/KQQQQQ2 b - -").back(), "Full eval: -29799");
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(EvalCommand, PrintsTheIncrementalScoreThenTheFullEvaluation) {
  // Before any search too: the banner, then three lines.
  EngineProcess engine;
  engine.send("eval");
  const std::vector<std::string> lines = engine.read_until("Full eval: ");
  ASSERT_EQ(lines.size(), 4u);
  const Position start(StartPositionFEN, false, 0);
  EXPECT_EQ(lines[1], "Incremental mg: " + std::to_string(mg_value(start.value())));
  EXPECT_EQ(lines[2], "Incremental eg: " + std::to_string(eg_value(start.value())));
  const std::string full = lines[3].substr(std::string("Full eval: ").size());
  EXPECT_EQ(full, std::to_string(std::stoi(full))) << lines[3];
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
