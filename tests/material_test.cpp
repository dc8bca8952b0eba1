// Material entries: phase, space, scale factors, the chosen endgame
// functions and the imbalance, and entries that read back the same.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "evaluate.h"
#include "material.h"
#include "position.h"

namespace {

// A table that the entries read by entry() stay in.
MaterialInfoTable& test_table() {
  static MaterialInfoTable table;
  return table;
}

const MaterialInfo& entry(const char* fen) {
  Position pos(StartPositionFEN, false, 0);
  EXPECT_TRUE(pos.from_fen(fen, false)) << fen;
  return *test_table().get_material_info(pos);
}

TEST(Material, StartPosition) {
  const MaterialInfo& mi = entry(StartPositionFEN.c_str());
  EXPECT_EQ(mi.phase_of(), PHASE_MIDGAME);
  EXPECT_EQ(mi.space_factor(), 64);
  EXPECT_EQ(mi.scale[WHITE], 64);
  EXPECT_EQ(mi.scale[BLACK], 64);
  EXPECT_FALSE(mi.has_evaluator());
  EXPECT_FALSE(mi.scaler[WHITE] || mi.scaler[BLACK]);
  EXPECT_EQ(mi.imbalance, 0);
}

TEST(Material, GamePhase) {
  // Queen, rook, bishop and knight a side: 10888 of non-pawn material.
  EXPECT_EQ(entry("r1bqk1n1/pppppppp/8/8/8/8/PPPPPPPP/RNB1KQ2 w - -").phase_of(),
            (10888 - 3998) * 128 / 11583);
  EXPECT_EQ(entry("4k3/pppppppp/8/8/8/8/PPPPPPPP/RQ2K3 w - -").phase_of(), PHASE_ENDGAME);
  // Everything but one knight is still above the middlegame limit.
  EXPECT_EQ(entry("r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -").phase_of(), PHASE_MIDGAME);
}

TEST(Material, EvaluatorsChosenByRule) {
  EXPECT_EQ(entry("4k3/8/8/8/8/8/8/R3K3 w - -").evaluator, &EvaluateKXK[WHITE]);
  EXPECT_EQ(entry("4k3/8/8/8/8/8/PPP5/R3K3 w - -").evaluator, &EvaluateKXK[WHITE]);
  EXPECT_EQ(entry("4k2q/8/8/8/8/8/8/4K3 w - -").evaluator, &EvaluateKXK[BLACK]);
  EXPECT_EQ(entry("4k3/8/8/8/8/8/8/2B1K3 w - -").evaluator, &EvaluateKmmKm[WHITE]);
  EXPECT_EQ(entry("4k3/8/8/8/8/8/8/1NB1K1n1 w - -").evaluator, &EvaluateKmmKm[WHITE]);
  EXPECT_EQ(entry("4k3/8/8/8/8/8/8/4K3 w - -").evaluator, &EvaluateKmmKm[WHITE]);
  // Bishop and knight against a bare king is the registry's, not the minor-piece draw.
  EXPECT_TRUE(dynamic_cast<const EvaluationFunction<KBNK>*>(entry("4k3/8/8/8/8/8/8/1NB1K3 w - -").evaluator));
  EXPECT_TRUE(
      dynamic_cast<const EvaluationFunction<KNNK>*>(entry("4k3/8/8/8/8/8/8/1N2K1N1 w - -").evaluator));
}

TEST(Material, BareKingsOnANewTable) {
  // The zeroed slot of key 0 must not pass for the computed entry.
  const Position pos("4k3/8/8/8/8/8/8/4K3 w - -", false, 0);
  MaterialInfoTable table;
  EXPECT_EQ(table.get_material_info(pos)->evaluator, &EvaluateKmmKm[WHITE]);
}

TEST(Material, ScalersChosenByRule) {
  const MaterialInfo& krpkr = entry("4k3/8/r7/8/4P3/8/4K3/7R w - -");
  EXPECT_TRUE(dynamic_cast<const ScalingFunction<KRPKR>*>(krpkr.scaler[WHITE]));
  EXPECT_FALSE(krpkr.scaler[BLACK]);
  EXPECT_EQ(krpkr.imbalance, 0);
  EXPECT_EQ(krpkr.scale[WHITE], 64);

  const MaterialInfo& kpkp = entry("4k3/4p3/8/8/8/8/4P3/4K3 w - -");
  EXPECT_EQ(kpkp.scaler[WHITE], &ScaleKPKP[WHITE]);
  EXPECT_EQ(kpkp.scaler[BLACK], &ScaleKPKP[BLACK]);
  const MaterialInfo& kppkp = entry("4k3/4p3/8/8/8/8/3PP3/4K3 w - -");
  EXPECT_FALSE(kppkp.scaler[WHITE] || kppkp.scaler[BLACK]);
  EXPECT_EQ(entry("4k3/4pp2/8/8/8/8/8/4K3 w - -").scaler[BLACK], &ScaleKPsK[BLACK]);

  const MaterialInfo& bishops = entry("4k3/4p3/8/2b5/8/8/2P5/2B1K3 w - -");
  EXPECT_EQ(bishops.scaler[WHITE], &ScaleKBPsK[WHITE]);
  EXPECT_EQ(bishops.scaler[BLACK], &ScaleKBPsK[BLACK]);
  EXPECT_EQ(entry("4k3/4p3/3r4/8/8/8/8/3QK3 w - -").scaler[WHITE], &ScaleKQKRPs[WHITE]);
  EXPECT_EQ(entry("3qk3/8/8/8/8/3R4/4P3/4K3 w - -").scaler[BLACK], &ScaleKQKRPs[BLACK]);
}

TEST(Material, ScaleWithoutPawns) {
  const MaterialInfo& rookBishop = entry("4k3/8/8/8/8/8/8/R1B1K2r w - -");
  EXPECT_EQ(rookBishop.scale[WHITE], 12);
  EXPECT_EQ(rookBishop.scale[BLACK], 6);
  EXPECT_EQ(entry("4k3/8/8/8/8/8/8/R1B1K2n w - -").scale[BLACK], 0);  // less than a rook's worth
  const MaterialInfo& rooks = entry("r3k3/8/8/8/8/8/8/R3K3 w - -");
  EXPECT_EQ(rooks.scale[WHITE], 0);
  EXPECT_EQ(rooks.scale[BLACK], 0);
  EXPECT_EQ(entry("r3k3/8/8/8/8/8/8/RN2K3 w - -").scale[WHITE], 6);
  EXPECT_EQ(entry("r3k1b1/8/8/8/8/8/8/RBB1K3 w - -").scale[WHITE], 32);
  EXPECT_EQ(entry("r3kb2/8/8/8/8/8/8/1BBBK3 w - -").scale[WHITE], 64);
  // A material edge above a bishop's worth keeps the normal scale.
  EXPECT_EQ(entry("4k3/8/8/8/8/8/8/RR2K2r w - -").scale[WHITE], 64);
}

const char* const VariedFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQK2R w KQkq -",
    "2r2rk1/pp3ppp/8/8/8/8/PP3PPP/2RR2K1 w - -",
    "4k3/pp6/8/8/8/8/8/1NB1KQ2 w - -",
    "r3k3/8/8/8/8/8/P7/RB2K3 b - -",
    "4k3/4p3/3r4/8/8/8/8/3QK3 w - -",
    "4k3/8/r7/8/4P3/8/4K3/7R w - -",
    "4k3/8/8/8/8/8/8/1NB1K3 w - -",
};

TEST(Material, ImbalanceIsAntisymmetric) {
  MaterialInfoTable table;
  for (const char* fen : VariedFens) {
    const Position pos(fen, false, 0);
    Position flipped(StartPositionFEN, false, 0);
    flipped.flipped_copy(pos);
    const MaterialInfo mi = *table.get_material_info(pos);
    const MaterialInfo& fmi = *table.get_material_info(flipped);
    EXPECT_EQ(mi.imbalance, -fmi.imbalance) << fen;
    EXPECT_EQ(mi.scale[WHITE], fmi.scale[BLACK]) << fen;
    EXPECT_EQ(mi.phase, fmi.phase) << fen;
  }
  EXPECT_NE(entry("4k3/pp6/8/8/8/8/8/1NB1KQ2 w - -").imbalance, 0);
}

TEST(Material, ImbalanceOfTheCounts) {
  struct Case {
    const char* fen;
    int imbalance;
  };
  const Case cases[] = {
      // White N -1052, B -51, Q 434; Black's two pawns 2 x -158: -353 / 16.
      {"4k3/pp6/8/8/8/8/8/1NB1KQ2 w - -", -22},
      // Two queens and a rook against queen, two rooks and knight. Without pawns: White's
      // redundant majors -640, R 266, queens 2 x 359 (their own pair -25 x 2 each); Black's
      // redundant majors +874, N +1176, rooks -2 x 304 (56 x 2 each), Q -331: 1455. The pawns add
      // 2Pw^2 - 349Pw - 2Pb^2 + 108Pb. Totals 1071 and 160 sit at the edges of the truncation,
      // so a unit more or less in any of those coefficients changes one of the two.
      {"r2q1rk1/5ppp/2n5/8/8/8/4Q1PP/R2Q2K1 w - -", 66},     // 1455 - 384
      {"r2q1rk1/p4ppp/2n5/8/8/8/PP2QPPP/R2Q2K1 w - -", 10},  // 1455 - 1295
  };
  for (const Case& c : cases)
    EXPECT_EQ(entry(c.fen).imbalance, c.imbalance) << c.fen;
}

void expect_same_entry(const MaterialInfo& a, const MaterialInfo& b, const char* fen) {
  EXPECT_EQ(a.key, b.key) << fen;
  EXPECT_EQ(a.imbalance, b.imbalance) << fen;
  EXPECT_EQ(a.spaceFactor, b.spaceFactor) << fen;
  EXPECT_EQ(a.phase, b.phase) << fen;
  EXPECT_EQ(a.evaluator == nullptr, b.evaluator == nullptr) << fen;
  for (Color c : {WHITE, BLACK}) {
    EXPECT_EQ(a.scale[c], b.scale[c]) << fen;
    EXPECT_EQ(a.scaler[c] == nullptr, b.scaler[c] == nullptr) << fen;
  }
}

// Read back after other configurations, or from another thread's table with
// its own registry, an entry equals the one computed fresh; generic
// functions are shared, registered ones are each table's own of the same kind.
TEST(Material, EntriesAgreeFreshReadBackAndAcrossThreads) {
  MaterialInfoTable table, otherTable;
  const int count = sizeof(VariedFens) / sizeof(VariedFens[0]);
  MaterialInfo fresh[count];
  for (int i = 0; i < count; i++) {
    const Position pos(VariedFens[i], false, 0);
    fresh[i] = *table.get_material_info(pos);
  }
  for (int i = 0; i < count; i++) {
    const Position pos(VariedFens[i], false, 0);
    const Position other(pos, 1);
    const MaterialInfo& readBack = *table.get_material_info(pos);
    const MaterialInfo& onThread1 = *otherTable.get_material_info(other);
    expect_same_entry(fresh[i], readBack, VariedFens[i]);
    EXPECT_EQ(fresh[i].scaler[WHITE], readBack.scaler[WHITE]) << VariedFens[i];
    expect_same_entry(fresh[i], onThread1, VariedFens[i]);
    if (fresh[i].evaluator) {
      EXPECT_EQ(fresh[i].evaluate(pos), onThread1.evaluate(other)) << VariedFens[i];
    }
    for (Color c : {WHITE, BLACK}) {
      if (fresh[i].scaler[c]) {
        EXPECT_EQ(fresh[i].scaler[c]->apply(pos), onThread1.scaler[c]->apply(other)) << VariedFens[i];
      }
    }
  }
}

}  // namespace
