// Board set-up from FEN, keys, incremental state against recomputation,
// undo, null move, flipping, the diagram and the key printout.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "board_walk.h"
#include "movegen.h"
#include "position.h"

namespace {

// Everything a move must restore, piece lists compared as sets since undo
// may reorder them. Also checks that the lists agree with the board.
std::string describe(const Position& pos) {
  // Everything goes into one string, so a single comparison covers the whole state and a failure
  // prints both versions side by side.
  std::ostringstream os;
  os << pos.to_fen() << " key " << pos.get_key() << " pawn " << pos.get_pawn_key() << " mat "
     << pos.get_material_key() << " value " << pos.value() << " np " << pos.non_pawn_material(WHITE) << "/"
     << pos.non_pawn_material(BLACK) << " rights " << pos.castle_rights() << " ep " << pos.ep_square()
     << " r50 " << pos.rule_50_counter() << " checkers " << pos.checkers() << " occ "
     << pos.occupied_squares();
  for (Color c = WHITE; c <= BLACK; ++c) {
    os << " color " << pos.pieces_of_color(c);
    for (PieceType pt = PAWN; pt <= KING; ++pt) {
      std::vector<Square> list;
      for (int i = 0; i < pos.piece_count(c, pt); i++) {
        const Square s = pos.piece_list(c, pt, i);
        // The list and the board are two records of the same pieces, so each listed square must
        // hold exactly this piece.
        EXPECT_EQ(pos.piece_on(s), piece_of_color_and_type(c, pt));
        list.push_back(s);
      }
      // The slot after the last piece must hold SQ_NONE. For a piece type with no men that is slot
      // 0, so an empty list is checked too.
      EXPECT_EQ(pos.piece_list(c, pt, pos.piece_count(c, pt)), SQ_NONE);
      std::sort(list.begin(), list.end());
      os << " " << pos.pieces(pt, c) << ":";
      for (Square s : list)
        os << int(s) << ",";
    }
  }
  return os.str();
}

// Compares each value that do_move keeps up to date with one worked out afresh from the board. The
// checks are EXPECT, not ASSERT, so one run shows which of the values have drifted apart.
void expect_state_recomputes(const Position& pos) {
  EXPECT_EQ(pos.get_key(), pos.compute_key());
  EXPECT_EQ(pos.get_pawn_key(), pos.compute_pawn_key());
  EXPECT_EQ(pos.get_material_key(), pos.compute_material_key());
  EXPECT_EQ(pos.value(), pos.compute_value());
  EXPECT_EQ(pos.non_pawn_material(WHITE), pos.compute_non_pawn_material(WHITE));
  EXPECT_EQ(pos.non_pawn_material(BLACK), pos.compute_non_pawn_material(BLACK));
  const Color us = pos.side_to_move();
  // attackers_to is masked with the other side's pieces because a king's own men that guard its
  // square are not checkers. The expected set is empty when the side to move is not in check.
  EXPECT_EQ(pos.checkers(), pos.attackers_to(pos.king_square(us)) & pos.pieces_of_color(opposite_color(us)));
  EXPECT_TRUE(pos.is_ok());
}

int legal_move_count(const Position& pos) {
  MoveStack mlist[MAX_MOVES];
  // generate_moves returns a pointer just past the last move written, so the difference of the two
  // pointers is the number of moves.
  return int(generate_moves(pos, mlist, false) - mlist);
}

TEST(PositionSetUp, StartPosition) {
  Position pos(StartPositionFEN, false, 0);
  EXPECT_EQ(pos.to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(count_1s<CNT64>(pos.occupied_squares()), 32);
  EXPECT_EQ(pos.castle_rights(), ALL_CASTLES);
  EXPECT_EQ(pos.initial_kr_square(WHITE), SQ_H1);
  EXPECT_EQ(pos.initial_qr_square(BLACK), SQ_A8);
  EXPECT_EQ(pos.ep_square(), SQ_NONE);
  EXPECT_EQ(pos.value(), make_score(24, 11));
  EXPECT_EQ(pos.non_pawn_material(WHITE), 8367);
  EXPECT_EQ(pos.non_pawn_material(BLACK), 8367);
  expect_state_recomputes(pos);
  // The same in every run and in both builds.
  EXPECT_EQ(pos.get_key(), 0xb2343c0e179dcd8aULL);
  EXPECT_EQ(pos.get_material_key(), 0x3a851296adaaa6f9ULL);
  EXPECT_EQ(pos.get_pawn_key(), 0x5d60004d718fe71bULL);
  // The same board with Black to move needs a different key, or a hash table would mix up two
  // positions that have different moves.
  EXPECT_EQ(Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", false, 0).get_key(),
            0xae40f43cccdabcbeULL);
}

TEST(PositionSetUp, PieceSquareValuesIncludeMaterialAndMirrorForBlack) {
  // The king's two squares differ in the first half of the score, 311 against 119, and share the
  // second half, 77, so a mix-up of the two halves would show.
  EXPECT_EQ(Position::pst(WK, SQ_B1), make_score(311, 77));
  EXPECT_EQ(Position::pst(WK, SQ_B8), make_score(119, 77));
  // Black's piece values are negative, so adding up the values of both colours gives the balance
  // from White's side.
  EXPECT_EQ(Position::pst(BN, SQ_A8), make_score(-682, -742));
  EXPECT_EQ(Position::pst(WP, SQ_D4), make_score(256, 250));
  EXPECT_EQ(Position::pst(WQ, SQ_E5), make_score(2529, 2576));
  // The mirror swaps ranks and keeps the file: g8 for Black answers to g1 for White, with the sign
  // turned round.
  EXPECT_EQ(Position::pst(BK, SQ_G8), -Position::pst(WK, SQ_G1));
}

TEST(PositionSetUp, ZobristKeysFollowTheGeneratorInOrder) {
  // A fresh generator must give the same numbers that filled the tables. The square is the fastest
  // index, so a1 takes the first draw and b1 the second. One extra draw, or a changed order, would
  // shift the later keys and break the literal keys expected in the StartPosition test.
  RKISS rk;
  EXPECT_EQ(Position::zobrist[WHITE][0][SQ_A1], rk.rand64());
  EXPECT_EQ(Position::zobrist[WHITE][0][SQ_B1], rk.rand64());
  // Two numbers are already drawn, so counting starts at 2 and stops after 1024 + 64 + 16 = 1104
  // draws. The side to move key is then number 1105 and the exclusion key number 1106.
  for (int i = 2; i < 1024 + 64 + 16; i++)
    rk.rand64();
  EXPECT_EQ(Position::zobSideToMove, rk.rand64());
  EXPECT_EQ(Position::zobExclusion, rk.rand64());
}

TEST(PositionSetUp, SideToMoveChangesKeyByItsKey) {
  Position white("4k3/8/8/8/8/8/8/4K2R w K - 0 1", false, 0);
  Position black("4k3/8/8/8/8/8/8/4K2R b K - 0 1", false, 0);
  // The two boards differ only in the side to move. XOR cancels the terms they share and leaves
  // that one key.
  EXPECT_EQ(white.get_key() ^ black.get_key(), Position::zobSideToMove);
}

// Texts that are no chess position: rejected with the message, the previous
// position stays.
TEST(PositionSetUp, RejectedFenKeepsPreviousPosition) {
  const char* const bad[] = {
      "",
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",    // digit 9
      "rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",    // digit 0
      "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",   // nine files
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN7 w KQkq -",    // runs off by a digit
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq -",  // nine ranks
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq -",      // no white king
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq -",      // two white kings
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -",    // side to move
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR wKQkq -",     // no blank after side
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx -",    // castling letter
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -",    // piece letter
      "4k3/4R3/8/8/8/8/8/4K3 w - -",                             // side not to move in check
      "4k3/8/8/8/8/8/8/P3K3 w - -",                              // pawn on rank 1
      "P3k3/8/8/8/8/8/8/4K3 w - -",                              // pawn on rank 8
      "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -",                       // nine pawns
      "4k3/8/NNNNNNNN/NNNNNNNN/8/8/8/4K3 w - -",                 // seventeen men
      "4k3/8/8/8/8/NNN5/PPPPPPPP/4K3 w - -",                     // promoted without a missing pawn
  };
  for (const char* fen : bad) {
    // The board before the bad text has Black to move and four castling rights, unlike most of the
    // texts, so fields written before the parser gives up would show in the comparison below.
    Position pos("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, 0);
    const std::string before = describe(pos);
    // Capture starts after the constructor and covers from_fen alone, so the text compared below
    // is what the refused FEN printed.
    testing::internal::CaptureStdout();
    const bool accepted = pos.from_fen(fen, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(accepted) << fen;
    // The FEN is echoed unchanged. For the empty text the line ends right after the colon and
    // blank.
    EXPECT_EQ(out, "Error in FEN string: " + std::string(fen) + "\n");
    EXPECT_EQ(describe(pos), before) << fen;
  }
}

TEST(PositionSetUp, AcceptsReachableMaterialAndTrustedSignatures) {
  Position pos(StartPositionFEN, false, 0);
  // A second queen needs one missing pawn, and here eight are missing. The last row of the
  // rejected list has three knights beside eight pawns, so no pawn is left to account for the
  // third knight.
  EXPECT_TRUE(pos.from_fen("4k3/8/8/8/8/8/QQ6/4K3 w - -", false));  // a promoted queen, no pawns left
  // Pawns on the eighth rank are refused by default, as the rejected list shows. FEN_TRUSTED lets
  // them through, so a caller that passes it has to answer for the position itself.
  EXPECT_TRUE(pos.from_fen("KRPPkrp1/8/8/8/8/8/8/8 w - -", false, FEN_TRUSTED));
  EXPECT_EQ(pos.piece_count(WHITE, PAWN), 2);
  EXPECT_TRUE(pos.from_fen("KRk5/8/8/8/8/8/8/8 w - -", false, FEN_TRUSTED));  // Black in check
  testing::internal::CaptureStdout();
  // A constructor has no result to return, so a refused FEN prints the error and leaves the start
  // position instead of an empty board.
  Position fallback("8/8/8/8/8/8/8/8 w - -", false, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in FEN string: 8/8/8/8/8/8/8/8 w - -\n");
  EXPECT_EQ(fallback.to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

TEST(PositionSetUp, EnPassantFieldKeptOnlyWhenACaptureIsPossible) {
  // The square survives only if a pawn of the side to move stands beside the pushed pawn, the rank
  // fits the side to move, the pushed pawn is really there and the square itself is empty. In the
  // second case Black's d4 pawn can take on e3, so e3 stays; in the first no black pawn is near.
  const struct {
    const char* fen;
    Square ep;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", SQ_NONE},  // no black pawn beside
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", SQ_E3},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", SQ_NONE},     // wrong rank for White
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1", SQ_NONE},  // wrong side to move
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 1", SQ_E6},
      {"rnbqkbnr/pppp1ppp/8/3P4/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 1", SQ_NONE},     // no pawn was pushed
      {"r1bqkbnr/pppp1ppp/4n3/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 1", SQ_NONE},  // square taken
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq z6 0 1", SQ_NONE},
  };
  for (const auto& c : cases) {
    Position pos(c.fen, false, 0);
    EXPECT_EQ(pos.ep_square(), c.ep) << c.fen;
    // A dropped square must leave the key as well. Otherwise one and the same position would have
    // two keys, and repetitions and hash entries would be missed.
    EXPECT_EQ(pos.get_key(), pos.compute_key());
  }
  // to_fen writes four fields and leaves out the two move counters, so the expected texts end with
  // the en passant square.
  EXPECT_EQ(Position(cases[1].fen, false, 0).to_fen(),
            "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  EXPECT_EQ(Position(cases[4].fen, false, 0).to_fen(),
            "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6");
  Position start("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", false, 0);
  // The start position has 16 pawn moves and 4 knight moves. Had e3 been kept, the pawns on d2 and
  // f2 could capture onto it and the count would be above 20.
  EXPECT_EQ(perft(start, Depth(ONE_PLY)), 20);
}

TEST(PositionSetUp, CastlingFieldKeepsOnlyPlayableRights) {
  const struct {
    const char* fen;
    bool chess960;
    int rights;
    const char* field;  // castling field of to_fen
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, ALL_CASTLES, "KQkq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", false, ALL_CASTLES, "KQkq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true, ALL_CASTLES, "HAha"},
      {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", false, 0, "-"},                          // no rooks
      {"4k3/8/8/8/8/8/8/4K3 w G - 0 1", true, 0, "-"},                              // no rook on g1
      {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", false, BLACK_OO | BLACK_OOO, "kq"},  // kings on other files
      {"r3k2r/8/8/8/8/8/4K3/R6R w KQkq - 0 1", false, BLACK_OO | BLACK_OOO, "kq"},  // king off its rank
      {"4k3/8/8/8/8/8/8/R3K1R1 w K - 0 1", true, WHITE_OO, "G"},  // 'K' takes the outermost rook
      {"4k3/8/8/8/8/8/8/1R2K3 w A - 0 1", true, 0, "-"},          // the named file has no rook
      {"4k3/8/8/8/8/8/8/1R2K3 w B - 0 1", true, WHITE_OOO, "B"},
      {"4k3/8/8/8/8/8/8/4KR2 w Q - 0 1", false, 0, "-"},  // the scan stops at the king
      // Outside Chess960 an inner rook keeps its file letter: "q" would name the rook on c8.
      {"2r2rkr/8/8/8/8/8/8/5RKR w HFhf - 0 1", false, ALL_CASTLES, "KQkf"},
  };
  for (const auto& c : cases) {
    Position pos(c.fen, c.chess960, 0);
    EXPECT_EQ(pos.castle_rights(), c.rights) << c.fen;
    const std::string fen = pos.to_fen();
    // What to_fen writes must read back as the same position under the same chess960 setting, even
    // where the input spelled the rights in another way.
    EXPECT_EQ(Position(fen, c.chess960, 0).to_fen(), fen) << c.fen;
    std::istringstream is(fen);
    std::string placement, side, field;
    is >> placement >> side >> field;
    EXPECT_EQ(field, c.field) << c.fen;
  }
  // The king on e1 can go to d1, f1, d2, e2 and f2. A sixth move would mean that castling was
  // generated for a rook that is not on g1.
  EXPECT_EQ(legal_move_count(Position("4k3/8/8/8/8/8/8/4K3 w G -", true, 0)), 5);
}

// After every legal move of random games the incremental state equals its
// recomputation, the check flag agrees with move_is_check, and undo restores
// the whole board.
TEST(PositionMoves, IncrementalStateAndUndoOverRandomGames) {
  walk_games(3, 60, [](Position& pos) {
    const std::string before = describe(pos);
    // One CheckInfo, made before the first move, serves the whole list. That holds only because
    // each undo brings back the exact position it was built from.
    const CheckInfo ci(pos);
    MoveStack mlist[MAX_MOVES];
    const MoveStack* last = generate_moves(pos, mlist, false);
    for (const MoveStack* cur = mlist; cur != last; cur++) {
      const bool givesCheck = pos.move_is_check(cur->move, ci);
      // The two forms of move_is_check, with and without the prepared CheckInfo, must give the
      // same answer.
      EXPECT_EQ(givesCheck, pos.move_is_check(cur->move));
      // The record has to outlive the move it belongs to: undo_move takes only the move, so st
      // must stay in scope and untouched until then.
      StateInfo st;
      pos.do_move(cur->move, st, ci, givesCheck);
      expect_state_recomputes(pos);
      // do_move is handed the check flag by its caller, so the board afterwards is compared with
      // that flag.
      EXPECT_EQ(pos.is_check(), givesCheck) << before << " move " << cur->move;
      pos.undo_move(cur->move);
      // ASSERT, unlike the checks above, leaves this callback at once: if undo did not restore the
      // board, the rest of the move list no longer fits it.
      ASSERT_EQ(describe(pos), before) << "move " << cur->move;
    }
  });
}

// The picker's prefetch key is the real one for every plain capture that keeps the castling rights.
TEST(PositionMoves, KeyAfterCaptureIsTheKeyAfterPlainCaptures) {
  int checked = 0;
  walk_games(3, 60, [&checked](Position& pos) {
    const CheckInfo ci(pos);
    MoveStack mlist[MAX_MOVES];
    const MoveStack* last = generate_moves(pos, mlist, false);
    for (const MoveStack* cur = mlist; cur != last; cur++) {
      const Move m = cur->move;
      // In these moves more changes than one piece replacing another on the target square: en
      // passant takes a pawn from a different square, a promotion lands a different piece, and
      // castling moves two pieces.
      if (!pos.move_is_capture(m) || move_is_ep(m) || move_is_promotion(m) || move_is_castle(m))
        continue;
      // The prediction must be asked for before do_move, while the captured piece is still on the
      // board.
      const Key predicted = pos.key_after_capture(m);
      const int rights = pos.castle_rights();
      StateInfo st;
      pos.do_move(m, st, ci, pos.move_is_check(m, ci));
      // A capture by or of a rook on its home square can end a castling right, which changes the
      // key beyond what the prediction covers, so such moves are left out.
      if (pos.castle_rights() == rights) {
        EXPECT_EQ(predicted, pos.get_key()) << "move " << m;
        checked++;
      }
      pos.undo_move(m);
    }
  });
  // Guards against a test that passes because the filters above let almost nothing through.
  EXPECT_GT(checked, 100);
}

TEST(PositionMoves, CastlingResetsRule50AndUndoesInChess960) {
  Position pos("rk4rq/pppppppp/8/8/8/8/PPPPPPPP/RK4RQ w AGag - 5 1", true, 0);
  StateInfo quiet;
  // A pawn move, so the counter stands at 0 afterwards. If castling counted as an ordinary
  // reversible move, it would read 1 below instead of 0.
  pos.do_move(make_move(SQ_H2, SQ_H3), quiet);
  const std::string before = describe(pos);
  StateInfo reply;
  // A castling move is written as the king's square and its own rook's square. Here the king ends
  // on g8, the square its rook starts from, so making and undoing the move must not let one piece
  // wipe out the other.
  pos.do_move(make_castle_move(SQ_B8, SQ_G8), reply);
  EXPECT_EQ(pos.rule_50_counter(), 0);
  EXPECT_EQ(pos.piece_on(SQ_G8), BK);
  EXPECT_EQ(pos.piece_on(SQ_F8), BR);
  EXPECT_EQ(pos.castle_rights(), WHITE_OO | WHITE_OOO);
  expect_state_recomputes(pos);
  pos.undo_move(make_castle_move(SQ_B8, SQ_G8));
  EXPECT_EQ(describe(pos), before);
}

TEST(PositionMoves, NullMovePassesTheTurnAndUndoes) {
  Position pos("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 0);
  const std::string before = describe(pos);
  StateInfo backup;
  pos.do_null_move(backup);
  EXPECT_EQ(pos.get_key(), pos.compute_key());
  EXPECT_EQ(pos.side_to_move(), BLACK);
  // The counter goes from 0 to 1: a passed turn counts as a reversible ply.
  EXPECT_EQ(pos.rule_50_counter(), 1);
  EXPECT_EQ(pos.value(), pos.compute_value());
  pos.undo_null_move();
  EXPECT_EQ(describe(pos), before);
}

#ifndef NDEBUG
// The debug and sanitizer builds stop at a move the board cannot make instead of corrupting it.
TEST(PositionMovesDeathTest, BadMovesAreCaught) {
  // The threadsafe style runs the test program again for each death test instead of continuing in
  // a bare fork, which could hang if other threads held locks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Position pos(StartPositionFEN, false, 0);
  StateInfo st;
  // Each statement runs in a child process, so pos here is still the start position for the next
  // one. The empty pattern accepts whatever message the program dies with.
  EXPECT_DEATH(pos.do_move(make_move(SQ_E7, SQ_E5), st), "");  // the other side's pawn
  EXPECT_DEATH(pos.do_move(make_move(SQ_E1, SQ_E2), st), "");  // onto its own pawn
  EXPECT_DEATH(pos.do_move(MOVE_NULL, st), "");
}
#endif

// However many reversible moves arrive through one reused state record, the
// history stays inside its array and the position keeps working.
TEST(PositionMoves, LongReversibleGameStaysInBounds) {
  Position pos(StartPositionFEN, false, 0);
  const Key startKey = pos.get_key();
  StateInfo st;
  const Move cycle[] = {make_move(SQ_G1, SQ_F3), make_move(SQ_G8, SQ_F6), make_move(SQ_F3, SQ_G1),
                        make_move(SQ_F6, SQ_G8)};
  // The four knight moves lead back to where they began, and 1000 is a multiple of 4, so the last
  // move restores the start position and its key.
  for (int i = 0; i < 1000; i++)
    pos.do_move(cycle[i % 4], st);
  pos.detach();
  EXPECT_EQ(pos.get_key(), startKey);
  // The counter keeps the full count and is not cut down to the size of the history.
  EXPECT_EQ(pos.rule_50_counter(), 1000);
  Position copy(pos, 1);
  EXPECT_EQ(copy.thread(), 1);
  // 197281 is the known number of four-ply move sequences from the start position. Getting it with
  // the counter at 1000 also shows that perft does not stop at the fifty-move rule.
  EXPECT_EQ(perft(copy, Depth(4 * ONE_PLY)), 197281);
}

TEST(PositionFlip, FlippingTwiceRestoresThePosition) {
  for (const WalkStart& start : walk_starts()) {
    Position pos(start.fen, start.chess960, 0);
    // Both are made as plain copies only to have objects to write into; flipped_copy then replaces
    // their contents.
    Position flipped(pos, 0), back(pos, 0);
    flipped.flipped_copy(pos);
    back.flipped_copy(flipped);
    // The flipped board has its own keys and score, so it is checked against its own recomputation
    // and not against pos.
    expect_state_recomputes(flipped);
    EXPECT_EQ(back.to_fen(), pos.to_fen());
    EXPECT_EQ(back.get_key(), pos.get_key());
    // Swapping the colours changes no possibilities, so both trees must have the same size. A
    // difference points to move rules that treat White and Black differently.
    EXPECT_EQ(perft(flipped, Depth(3 * ONE_PLY)), perft(pos, Depth(3 * ONE_PLY))) << start.fen;
  }
}

TEST(PositionOutput, DiagramOfStartPosition) {
  Position pos(StartPositionFEN, false, 0);
  testing::internal::CaptureStdout();
  pos.print();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string border = "+---+---+---+---+---+---+---+---+\n";
  // Rank 8 is printed first. Black's men stand between equals signs, White's between blanks, and
  // an empty dark square has a dot: a6 is light and stays blank, b6 is dark.
  const std::string expected =
      "\n" + border + "|=r=|=n=|=b=|=q=|=k=|=b=|=n=|=r=|\n" + border + "|=p=|=p=|=p=|=p=|=p=|=p=|=p=|=p=|\n" +
      border + "|   | . |   | . |   | . |   | . |\n" + border + "| . |   | . |   | . |   | . |   |\n" +
      border + "|   | . |   | . |   | . |   | . |\n" + border + "| . |   | . |   | . |   | . |   |\n" +
      border + "| P | P | P | P | P | P | P | P |\n" + border + "| R | N | B | Q | K | B | N | R |\n" +
      border + "Fen is: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\nKey is: " +
      std::to_string(pos.get_key()) + "\n";
  EXPECT_EQ(out, expected);
}

TEST(PositionOutput, DiagramOfChess960NamesTheRookFiles) {
  Position pos("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 0);
  testing::internal::CaptureStdout();
  pos.print();
  const std::string out = testing::internal::GetCapturedStdout();
  // The empty e8 is a light square, so it prints as blanks between the bishop and the rook.
  EXPECT_NE(out.find("|=b=|=q=|=n=|=b=|   |=r=|=k=|=r=|\n"), std::string::npos);
  EXPECT_NE(out.find("\nFen is: bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf -\nKey is: " +
                     std::to_string(pos.get_key()) + "\n"),
            std::string::npos);
}

TEST(PositionOutput, KeysInHexadecimalThenDecimalAgain) {
  Position pos(StartPositionFEN, false, 0);
  std::ostringstream hex;
  hex << std::hex << "key: " << pos.get_key() << "\nmaterial key: " << pos.get_material_key()
      << "\npawn key: " << pos.get_pawn_key() << "\n";
  testing::internal::CaptureStdout();
  print_keys(pos);
  // std::hex stays set on a stream until it is changed back. If print_keys left it on, this would
  // print ff, and later numbers on the same stream would be in hexadecimal too.
  std::cout << 255 << "\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), hex.str() + "255\n");
}

}  // namespace
