// Pawn structure: the terms of hand-checked structures, shelter caching, and
// entries that read back the same from any table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "evaluate.h"
#include "movegen.h"
#include "pawns.h"
#include "position.h"
#include "test_support.h"

namespace {

TEST(Pawns, StartPosition) {
  const Position pos(StartPositionFEN, false, 0);
  const PawnInfoTable table;
  const PawnInfo* pi = table.get_pawn_info(pos);
  EXPECT_EQ(pi->score, SCORE_ZERO);
  EXPECT_EQ(pi->halfOpen[WHITE], 0);
  EXPECT_EQ(pi->halfOpen[BLACK], 0);
  EXPECT_EQ(pi->passed[WHITE] | pi->passed[BLACK], 0u);
  EXPECT_EQ(pi->attacks[WHITE], RankBB[RANK_3]);
  EXPECT_EQ(pi->attacks[BLACK], RankBB[RANK_6]);
}

TEST(Pawns, AttacksOfEdgePawnsDoNotWrapAroundTheBoard) {
  const Position pos("4k3/p6p/8/8/8/8/P6P/4K3 w - -", false, 0);
  const PawnInfoTable table;
  const PawnInfo* pi = table.get_pawn_info(pos);
  EXPECT_EQ(pi->attacks[WHITE], SetMaskBB[SQ_B3] | SetMaskBB[SQ_G3]);
  EXPECT_EQ(pi->attacks[BLACK], SetMaskBB[SQ_B6] | SetMaskBB[SQ_G6]);
}

// The board's prefetch after a pawn move warms the very entry the evaluation then reads.
TEST(Pawns, BoardPrefetchesTheEntryOfThePawnKey) {
  const PawnInfoTable table;
  for (const char* fen : {"4k3/p6p/8/8/8/8/P6P/4K3 w - -", "4k3/8/8/3pP3/8/8/8/4K3 w - d6"}) {
    const Key key = Position(fen, false, 0).get_pawn_key();
    EXPECT_EQ(table.table_slots().slot(key), table.slot(key)) << fen;
  }
}

struct StructureCase {
  const char* fen;
  int mg, eg;
  Bitboard passedWhite, passedBlack;
};

TEST(Pawns, StructureTerms) {
  const StructureCase cases[] = {
      // Isolated on both sides, neither passed: the penalties cancel.
      {"4k3/8/4p3/8/3P4/8/8/4K3 w - -", 0, 0, 0, 0},
      // A lone isolated passer.
      {"4k3/8/8/8/3P4/8/8/4K3 w - -", -60, -52, squares({SQ_D4}), 0},
      // Doubled: only the rear pawn is penalised and only the front one is passed.
      {"4k3/8/8/8/8/3P4/3P4/4K3 w - -", -(23 + 2 * 60), -(48 + 2 * 52), squares({SQ_D3}), 0},
      // A chain link: d4 stands beside-behind c3's front.
      {"4k3/8/8/8/3P4/2P5/8/4K3 w - -", 14, -1, squares({SQ_C3, SQ_D4}), 0},
      // d3 is backward (e5 controls its path), c4 is in a chain, e5 isolated.
      {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - -", 13 - 49 + 60, -1 - 46 + 52, squares({SQ_C4}), 0},
      // c4 is a candidate on the fourth rank, b6 isolated and opposed.
      {"4k3/8/1p6/8/2P5/1P6/8/4K3 w - -", 13 + 14 + 36, -1 + 29 + 35, 0, 0},
      // d3 is backward and opposed by d4; e5 is backward and unopposed; c4 and d4 are chain links.
      {"4k3/8/8/4p3/2Pp4/3P4/8/4K3 w - -", 13 - 33 - (14 - 49), -1 - 31 - (-1 - 46), squares({SQ_C4}), 0},
      // b6 is a candidate on the sixth rank (c5 against a7) and a chain link; a7 is isolated.
      {"4k3/p7/1P6/2P5/8/8/8/4K3 w - -", 83 + 13 + 37, 166 - 1 + 45, squares({SQ_C5}), 0},
      // The same structures from Black's side negate the score.
      {"4k3/8/1p6/2p5/8/1P6/8/4K3 b - -", -(13 + 14 + 36), -(-1 + 29 + 35), 0, 0},
  };
  const PawnInfoTable table;
  for (const StructureCase& c : cases) {
    Position pos(StartPositionFEN, false, 0);
    ASSERT_TRUE(pos.from_fen(c.fen, false)) << c.fen;
    const PawnInfo* pi = table.get_pawn_info(pos);
    EXPECT_EQ(mg_value(pi->score), c.mg) << c.fen;
    EXPECT_EQ(eg_value(pi->score), c.eg) << c.fen;
    EXPECT_EQ(pi->passed[WHITE], c.passedWhite) << c.fen;
    EXPECT_EQ(pi->passed[BLACK], c.passedBlack) << c.fen;
  }
}

TEST(Pawns, HalfOpenFiles) {
  const Position pos("4k3/8/4p3/8/2P5/3P4/8/4K3 w - -", false, 0);
  const PawnInfoTable table;
  PawnInfo* pi = table.get_pawn_info(pos);
  EXPECT_EQ(pi->halfOpen[WHITE], 0xF3);
  EXPECT_EQ(pi->halfOpen[BLACK], 0xEF);
  EXPECT_TRUE(pi->half_open(WHITE, FILE_A));
  EXPECT_FALSE(pi->half_open(WHITE, FILE_C));
  EXPECT_TRUE(pi->half_open_right(WHITE, FILE_D));
  EXPECT_FALSE(pi->half_open_left(WHITE, FILE_A));
  EXPECT_FALSE(pi->half_open_right(WHITE, FILE_H));
  EXPECT_TRUE(pi->half_open_left(BLACK, FILE_E));

  // Without pawns every file is half-open: a new table's zeroed slot of key 0 must not answer.
  const Position noPawns("4k3/8/8/8/8/8/8/R3K3 w - -", false, 0);
  const PawnInfoTable freshTable;
  EXPECT_EQ(freshTable.get_pawn_info(noPawns)->halfOpen[WHITE], 0xFF);
  EXPECT_EQ(freshTable.get_pawn_info(noPawns)->shelterSquare[WHITE], SQ_NONE);
}

TEST(Pawns, KingShelterIsCachedPerColour) {
  const Position pos("6k1/5pp1/7p/8/8/7P/5PP1/6K1 w - -", false, 0);
  const PawnInfoTable table;
  PawnInfo* pi = table.get_pawn_info(pos);
  EXPECT_EQ(pi->king_shelter_of(WHITE, pos, SQ_G1), make_score(64 * 2 + 32, 0));
  EXPECT_EQ(pi->king_shelter_of(BLACK, pos, SQ_G8), make_score(64 * 2 + 32, 0));
  EXPECT_EQ(pi->shelterSquare[WHITE], SQ_G1);

  EXPECT_EQ(pi->king_shelter_of(WHITE, pos, SQ_A1), make_score(0, 0));  // files a and b only
  EXPECT_EQ(pi->king_shelter_of(WHITE, pos, SQ_G4), make_score(0, 0));
  EXPECT_EQ(pi->king_shelter_of(WHITE, pos, SQ_G5), make_score(0, 0));  // beyond the fourth rank
  EXPECT_EQ(pi->king_shelter_of(WHITE, pos, SQ_G1), make_score(64 * 2 + 32, 0));
  EXPECT_EQ(pi->shelterSquare[BLACK], SQ_G8);

  const Position advanced("6k1/8/8/8/7P/5PP1/8/6K1 w - -", false, 0);
  EXPECT_EQ(table.get_pawn_info(advanced)->king_shelter_of(WHITE, advanced, SQ_G2),
            make_score(64 * 2 + 32, 0));
}

void expect_same_entry(const PawnInfo& a, const PawnInfo& b, const std::string& fen) {
  EXPECT_EQ(a.key, b.key) << fen;
  EXPECT_EQ(a.score, b.score) << fen;
  for (Color c : {WHITE, BLACK}) {
    EXPECT_EQ(a.passed[c], b.passed[c]) << fen;
    EXPECT_EQ(a.attacks[c], b.attacks[c]) << fen;
    EXPECT_EQ(a.halfOpen[c], b.halfOpen[c]) << fen;
  }
}

const char* const VariedFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQK2R w KQkq -",
    "8/5pk1/6p1/1p5p/1P3P1P/6P1/6K1/8 w - -",
    "4k3/1p6/8/P1P5/8/8/5p2/3K4 b - -",
    "6k1/8/8/8/8/8/8/6K1 w - -",
};

// An entry read back after other structures have been analysed, or made on
// another thread's table, equals the one computed fresh.
TEST(Pawns, EntriesAgreeFreshReadBackAndAcrossThreads) {
  const PawnInfoTable table, otherTable;
  PawnInfo fresh[5];
  for (int i = 0; i < 5; i++) {
    const Position pos(VariedFens[i], false, 0);
    std::memcpy(static_cast<void*>(&fresh[i]), table.get_pawn_info(pos), sizeof(PawnInfo));
  }
  for (int i = 0; i < 5; i++) {
    const Position pos(VariedFens[i], false, 0);
    const Position other(pos, 1);
    expect_same_entry(fresh[i], *table.get_pawn_info(pos), VariedFens[i]);
    expect_same_entry(fresh[i], *otherTable.get_pawn_info(other), VariedFens[i]);
  }
}

// The pawn key kept by do_move finds the same entry as a position set up from scratch.
TEST(Pawns, EntryAfterMovesMatchesSetUp) {
  const PawnInfoTable table;
  Position pos(StartPositionFEN, false, 0);
  pos.warm_pawn_entries_of(table.table_slots());
  StateInfo states[4];
  int n = 0;
  for (const Move m :
       {make_move(SQ_E2, SQ_E4), make_move(SQ_D7, SQ_D5), make_move(SQ_E4, SQ_D5), make_move(SQ_G8, SQ_F6)})
    pos.do_move(m, states[n++]);
  PawnInfo played;
  std::memcpy(static_cast<void*>(&played), table.get_pawn_info(pos), sizeof(PawnInfo));
  const Position setUp(pos.to_fen(), false, 1);
  const PawnInfoTable otherTable;
  expect_same_entry(played, *otherTable.get_pawn_info(setUp), pos.to_fen());

  // A pawn move on a position told no table only skips the prefetch.
  Position unconfigured(StartPositionFEN, false, 5);
  StateInfo st;
  unconfigured.do_move(make_move(SQ_D2, SQ_D4), st);
  EXPECT_EQ(unconfigured.get_pawn_key(), unconfigured.compute_pawn_key());
}

}  // namespace
