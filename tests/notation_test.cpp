// Move text: UCI coordinates, SAN in both directions, lines and the search-log line.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

#include "move.h"
#include "movegen.h"
#include "position.h"
#include "san.h"

namespace {

// The text has four fields and no move counters, the form to_fen() writes, so San.Lines can
// compare it directly. SanCases keeps pointers into this string, so it must be defined first and
// stay unchanged.
const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

TEST(SquareAndPieceText, Conversions) {
  EXPECT_EQ(square_to_string(SQ_A1), "a1");
  EXPECT_EQ(square_to_string(SQ_E4), "e4");
  EXPECT_EQ(square_to_string(SQ_H8), "h8");
  EXPECT_EQ(piece_type_to_char(NO_PIECE_TYPE), ' ');
  EXPECT_EQ(piece_type_to_char(KNIGHT), 'N');
  EXPECT_EQ(piece_type_from_char('K'), KING);
  EXPECT_EQ(piece_type_from_char('P'), PAWN);
  // A blank reads as 0 while an unknown character gives -1, so a caller must tell the two apart.
  // Only capitals count as piece letters here.
  EXPECT_EQ(piece_type_from_char(' '), 0);
  EXPECT_EQ(piece_type_from_char('q'), -1);
  // The end-of-string character needs its own case, since a strchr lookup would match the
  // terminator and report a hit.
  EXPECT_EQ(piece_type_from_char('\0'), -1);
}

TEST(UciText, SpecialMovesAndCastlingForms) {
  // A castling move holds the king's square and the rook's square, not the king's destination. The
  // writer derives g1 or c1 from the side the rook stands on, and with the Chess960 flag it writes
  // the rook's square itself.
  const Move whiteOO = make_castle_move(SQ_E1, SQ_H1);
  EXPECT_EQ(move_to_uci(MOVE_NONE, false), "(none)");
  EXPECT_EQ(move_to_uci(MOVE_NULL, false), "0000");
  EXPECT_EQ(move_to_uci(whiteOO, false), "e1g1");
  EXPECT_EQ(move_to_uci(whiteOO, true), "e1h1");
  EXPECT_EQ(move_to_uci(make_castle_move(SQ_E8, SQ_A8), false), "e8c8");
  EXPECT_EQ(move_to_uci(make_castle_move(SQ_B1, SQ_A1), true), "b1a1");
  // A Chess960 position in standard mode: a king off the e-file has no two-square step to write,
  // a king on it castling with an inner rook has.
  EXPECT_EQ(move_to_uci(make_castle_move(SQ_G1, SQ_H1), false), "g1h1");
  EXPECT_EQ(move_to_uci(make_castle_move(SQ_B8, SQ_A8), false), "b8a8");
  EXPECT_EQ(move_to_uci(make_castle_move(SQ_E1, SQ_F1), false), "e1g1");
  EXPECT_EQ(move_to_uci(make_castle_move(SQ_E1, SQ_B1), false), "e1c1");
  EXPECT_EQ(move_to_uci(make_promotion_move(SQ_E7, SQ_E8, KNIGHT), false), "e7e8n");
  EXPECT_EQ(move_to_uci(make_ep_move(SQ_E5, SQ_D6), false), "e5d6");

  std::ostringstream standard, chess960;
  // Slot 0 of the stream's iword storage selects the Chess960 form for operator<<. The storage
  // belongs to each stream and starts at zero, so the other stream keeps the standard form.
  chess960.iword(0) = 1;
  standard << whiteOO;
  chess960 << whiteOO;
  EXPECT_EQ(standard.str(), "e1g1");
  EXPECT_EQ(chess960.str(), "e1h1");
}

TEST(UciText, ReadingMoves) {
  Position castling("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", false, 0);
  // Both spellings, the king's two-step and king takes rook, read as the same castling move even
  // in standard mode. A single step such as e1f1 stays a plain king move.
  EXPECT_EQ(move_from_uci(castling, "e1g1"), make_castle_move(SQ_E1, SQ_H1));
  EXPECT_EQ(move_from_uci(castling, "e1h1"), make_castle_move(SQ_E1, SQ_H1));
  EXPECT_EQ(move_from_uci(castling, "e1c1"), make_castle_move(SQ_E1, SQ_A1));
  EXPECT_EQ(move_from_uci(castling, "e1f1"), make_move(SQ_E1, SQ_F1));

  Position promotion("8/4P1k1/8/8/8/8/8/4K3 w - -", false, 0);
  EXPECT_EQ(move_from_uci(promotion, "e7e8q"), make_promotion_move(SQ_E7, SQ_E8, QUEEN));
  EXPECT_EQ(move_from_uci(promotion, "e7e8Q"), make_promotion_move(SQ_E7, SQ_E8, QUEEN));
  EXPECT_EQ(move_from_uci(promotion, "e7e8n"), make_promotion_move(SQ_E7, SQ_E8, KNIGHT));
  // With the letter missing, or one that is no promotion piece, the text reads as a plain pawn
  // move to the last rank. The result is not MOVE_NONE, so a caller still has to test legality.
  EXPECT_EQ(move_from_uci(promotion, "e7e8"), make_move(SQ_E7, SQ_E8));
  EXPECT_EQ(move_from_uci(promotion, "e7e8k"), make_move(SQ_E7, SQ_E8));
  // A promotion letter on a move that cannot promote spells no move.
  EXPECT_EQ(move_from_uci(promotion, "e7e6q"), MOVE_NONE);
  EXPECT_EQ(move_from_uci(promotion, "e1e2q"), MOVE_NONE);
  // There is nothing on d8 to capture, yet the move is built: the reader looks at the form of the
  // move, not at whether it can be played.
  EXPECT_EQ(move_from_uci(promotion, "e7d8N"), make_promotion_move(SQ_E7, SQ_D8, KNIGHT));

  Position ep("4k3/8/8/3pP3/8/8/8/4K3 w - d6", false, 0);
  // The en-passant square in the FEN turns this diagonal pawn step into an en-passant move, a
  // different encoding from a plain e5d6.
  EXPECT_EQ(move_from_uci(ep, "e5d6"), make_ep_move(SQ_E5, SQ_D6));

  // Characters off the board never become squares.
  for (const char* bad : {"", "e2e", "i2e4", "e0e4", "e2e9", "`1a1", "a1h@", "0000", "E2E4"})
    EXPECT_EQ(move_from_uci(ep, bad), MOVE_NONE) << bad;
}

TEST(UciText, KingWalkFindsTheCastlingRook) {
  // Chess960 with the king on b1: the rook on e1 is the king-side castling rook.
  Position pos("rk2r3/8/8/8/8/8/8/RK2R3 w AEae -", true, 0);
  EXPECT_EQ(move_from_uci(pos, "b1e1"), make_castle_move(SQ_B1, SQ_E1));
  EXPECT_EQ(move_from_uci(pos, "b1a1"), make_castle_move(SQ_B1, SQ_A1));
  // The king's target g1 holds no rook. Walking from b1 towards it meets the rook on e1, and that
  // rook becomes the castling partner.
  EXPECT_EQ(move_from_uci(pos, "b1g1"), make_castle_move(SQ_B1, SQ_E1));
  // A king off its back rank, or with no rook on the way, spells no castling.
  Position offRank("4k3/8/8/8/4K3/8/8/7R w - -", false, 0);
  EXPECT_EQ(move_from_uci(offRank, "e4g4"), MOVE_NONE);
  // Nor does a king taking its own rook anywhere but on its back rank.
  ASSERT_TRUE(offRank.from_fen("k7/8/8/4R3/4K3/8/8/8 w - -", false));
  // Only castling is ruled out here; what else the reader returns for a king moving onto its own
  // rook is left open.
  EXPECT_FALSE(move_is_castle(move_from_uci(offRank, "e4e5")));
  ASSERT_TRUE(offRank.from_fen("4K2R/8/8/8/8/8/8/k7 w - -", false));
  // Rank 8 is a back rank, but not White's, so the colour of the king matters as well as the rank.
  EXPECT_FALSE(move_is_castle(move_from_uci(offRank, "e8h8")));
  Position castling("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", false, 0);
  // Rooks and castling rights are all present, so these two fail on geometry alone: a king step
  // longer than one square must stay on its rank to mean castling.
  EXPECT_EQ(move_from_uci(castling, "e1g3"), MOVE_NONE);
  EXPECT_EQ(move_from_uci(castling, "e1e3"), MOVE_NONE);
  Position noRook("4k3/8/8/8/8/8/8/R3K3 w Q -", false, 0);
  // The only rook is on a1, so the walk from e1 to g1 finds no partner.
  EXPECT_EQ(move_from_uci(noRook, "e1g1"), MOVE_NONE);
}

// The board field of a FEN text: a test position that the set-up rejected would
// silently be the start position.
std::string placement(const std::string& fen) { return fen.substr(0, fen.find(' ')); }

// One position and move with its expected SAN. The FEN and the chess960 flag also serve the
// read-back test, which tries every legal move of the position, so a new row extends both tests.
struct SanCase {
  const char* fen;
  bool chess960;
  const char* uci;
  const char* san;
};

// The three queens on b4, h4 and h1 all reach e1 and show the order of disambiguation. The one on
// b4 is alone on its file and gives Qbe1; h1 shares its file but not its rank and gives Q1e1; h4
// shares both and needs Qh4e1. A rival that cannot legally move does not count: the knight on f3,
// pinned by the bishop on d5, leaves plain Nd2.
const SanCase SanCases[] = {
    {StartFen.c_str(), false, "e2e4", "e4"},
    {StartFen.c_str(), false, "g1f3", "Nf3"},
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6", false, "e4d5", "exd5"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", false, "e5d6", "exd6"},
    // Disambiguation by file, by rank and by the whole square.
    {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", false, "b1d2", "Nbd2"},
    {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", false, "f3d2", "Nfd2"},
    {"4k3/8/8/R7/8/8/8/R3K3 w - -", false, "a1a3", "R1a3"},
    {"4k3/8/8/R7/8/8/8/R3K3 w - -", false, "a5a3", "R5a3"},
    {"K5k1/8/8/8/1Q5Q/8/8/7Q w - -", false, "h4e1", "Qh4e1"},
    {"K5k1/8/8/8/1Q5Q/8/8/7Q w - -", false, "h1e1", "Q1e1"},
    {"K5k1/8/8/8/1Q5Q/8/8/7Q w - -", false, "b4e1", "Qbe1"},
    // Two knights, only one of which may reach the square: no disambiguation.
    {"4k3/8/8/3b4/8/5N2/8/1N5K w - -", false, "b1d2", "Nd2"},
    {"r1b1kb1r/pppp1ppp/2n2n2/4p3/4P3/2NP4/PPP2PPP/R1BQKBNR b KQkq -", false, "c6d4", "Nd4"},
    // Promotions, with and without capture and check.
    {"1r2k3/P7/8/8/8/8/8/4K3 w - -", false, "a7b8q", "axb8=Q+"},
    {"1r2k3/P7/8/8/8/8/8/4K3 w - -", false, "a7b8n", "axb8=N"},
    {"1r2k3/P7/8/8/8/8/8/4K3 w - -", false, "a7a8q", "a8=Q"},
    {"7k/4P3/8/8/8/8/8/4K3 w - -", false, "e7e8q", "e8=Q+"},
    {"7k/4P3/8/8/8/8/8/4K3 w - -", false, "e7e8r", "e8=R+"},
    // Piece captures, checks and mates.
    {"4k3/8/8/8/3p4/5N2/8/4K3 w - -", false, "f3d4", "Nxd4"},
    {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq -", false, "f3f7", "Qxf7#"},
    {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq -", false, "c4f7", "Bxf7+"},
    // Castling, with check and with mate.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", false, "e1g1", "O-O"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", false, "e8c8", "O-O-O"},
    {"5k2/8/8/8/8/8/8/4K2R w K -", false, "e1g1", "O-O+"},
    {"2rkr3/2p1p3/8/8/8/8/8/R3K3 w Q -", false, "e1c1", "O-O-O#"},
    // Chess960: the king stays, or crosses its own rook.
    {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb -", true, "g1h1", "O-O"},
    {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb -", true, "g1b1", "O-O-O"},
    {"rk2r3/4p3/8/8/8/8/4P3/RK2R3 w AEae -", true, "b1e1", "O-O"},
    {"rk2r3/4p3/8/8/8/8/4P3/RK2R3 w AEae -", true, "b1a1", "O-O-O"},
    {"3k4/8/8/8/8/8/8/RK3R2 w AF -", true, "b1a1", "O-O-O+"},
    {"3k4/8/8/8/8/8/8/RK3R2 w AF -", true, "b1f1", "O-O"},
};

TEST(San, WritesMoves) {
  for (const SanCase& c : SanCases) {
    Position pos(c.fen, c.chess960, 0);
    ASSERT_EQ(placement(pos.to_fen()), placement(c.fen));
    // Key and FEN are taken before writing and compared afterwards, because move_to_san must leave
    // the position as it found it.
    const std::string fen = pos.to_fen();
    const Key key = pos.get_key();
    const Move m = move_from_uci(pos, c.uci);
    // A fatal check: SAN is only meaningful for a legal move, and a mistyped row should fail here
    // rather than as a puzzling text mismatch.
    ASSERT_TRUE(move_is_legal(pos, m)) << c.fen << " " << c.uci;
    EXPECT_EQ(move_to_san(pos, m), c.san) << c.fen << " " << c.uci;
    EXPECT_EQ(pos.get_key(), key);
    EXPECT_EQ(pos.to_fen(), fen);
  }
  Position pos(StartFen, false, 0);
  EXPECT_EQ(move_to_san(pos, MOVE_NONE), "(none)");
  EXPECT_EQ(move_to_san(pos, MOVE_NULL), "(null)");
}

// SAN written for a legal move reads back as that move; the one exception is the
// whole-square form, which the reader does not accept.
TEST(San, EveryLegalMoveReadsBack) {
  for (const SanCase& c : SanCases) {
    Position pos(c.fen, c.chess960, 0);
    MoveStack mlist[MAX_MOVES];
    const MoveStack* last = generate_moves(pos, mlist, false);
    for (const MoveStack* cur = mlist; cur != last; cur++) {
      const std::string san = move_to_san(pos, cur->move);
      // Matches piece letter, file, rank, then a capture sign or a second file, as in Qh4e1. Nbd2
      // fails at the third character, and Nf3+ is too short. The length test comes first and keeps
      // the later indexes within the text.
      const bool wholeSquare = san.size() >= 5 && std::isupper(san[0]) && std::islower(san[1]) &&
                               std::isdigit(san[2]) && (san[3] == 'x' || std::islower(san[3]));
      EXPECT_EQ(move_from_san(pos, san), wholeSquare ? MOVE_NONE : cur->move) << c.fen << " " << san;
    }
  }
}

TEST(San, ReadsLooseAndRejectsBadText) {
  Position open("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6", false, 0);
  EXPECT_EQ(move_from_san(open, "exd5"), make_move(SQ_E4, SQ_D5));
  // The reader is looser than the writer: it takes an explicit P, a check mark on a move that
  // gives no check, and disambiguation that is not needed.
  EXPECT_EQ(move_from_san(open, "Pe5"), make_move(SQ_E4, SQ_E5));
  EXPECT_EQ(move_from_san(open, "e4xd5"), MOVE_NONE);
  EXPECT_EQ(move_from_san(open, "Nf3+"), make_move(SQ_G1, SQ_F3));
  EXPECT_EQ(move_from_san(open, "Ngf3"), make_move(SQ_G1, SQ_F3));
  EXPECT_EQ(move_from_san(open, "N1f3"), make_move(SQ_G1, SQ_F3));
  // The list mixes malformed text, such as N11f3 or a bare =Q, with well-formed moves that are not
  // legal here: Kf1 runs into its own bishop, and O-O has pieces in the way.
  for (const char* bad :
       {"", "e9", "e", "Nf", "Ne5", "Nf3x", "N11f3", "Ff3", "Kf1", "O-O", "e4+x", "=Q", "Qh4"})
    EXPECT_EQ(move_from_san(open, bad), MOVE_NONE) << bad;

  Position nbd7("rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", false, 0);
  EXPECT_EQ(move_from_san(nbd7, "Nbd7"), MOVE_NONE);  // d7 is taken
  Position knights("r3k3/8/8/8/3P4/5n2/8/1n5K b - -", false, 0);
  EXPECT_EQ(move_from_san(knights, "Nd2"), MOVE_NONE);  // ambiguous
  EXPECT_EQ(move_from_san(knights, "Nbd2"), make_move(SQ_B1, SQ_D2));
  EXPECT_EQ(move_from_san(knights, "Nfd2"), make_move(SQ_F3, SQ_D2));
  // Only the f3 knight reaches d4, so the file letter is optional, while d2 above needs it because
  // both knights get there.
  EXPECT_EQ(move_from_san(knights, "Nfxd4"), make_move(SQ_F3, SQ_D4));
  EXPECT_EQ(move_from_san(knights, "Nxd4"), make_move(SQ_F3, SQ_D4));

  Position promotion("1r2k3/P7/8/8/8/8/8/4K3 w - -", false, 0);
  EXPECT_EQ(move_from_san(promotion, "axb8=Q+"), make_promotion_move(SQ_A7, SQ_B8, QUEEN));
  EXPECT_EQ(move_from_san(promotion, "axb8=Q"), make_promotion_move(SQ_A7, SQ_B8, QUEEN));
  EXPECT_EQ(move_from_san(promotion, "a8=N"), make_promotion_move(SQ_A7, SQ_A8, KNIGHT));
  // Unlike the UCI reader, which returns a plain pawn move when the letter is missing, this one
  // accepts nothing without a valid promotion piece.
  EXPECT_EQ(move_from_san(promotion, "a8"), MOVE_NONE);
  EXPECT_EQ(move_from_san(promotion, "a8=K"), MOVE_NONE);

  Position castling("2rkr3/2p1p3/8/8/8/8/8/R3K3 w Q -", false, 0);
  EXPECT_EQ(move_from_san(castling, "O-O-O"), make_castle_move(SQ_E1, SQ_A1));
  // The castling is in fact mate, yet a plus sign or no mark is accepted too: the mark is not
  // checked against the position. Other trailing characters are refused.
  EXPECT_EQ(move_from_san(castling, "O-O-O+"), make_castle_move(SQ_E1, SQ_A1));
  EXPECT_EQ(move_from_san(castling, "O-O-O#"), make_castle_move(SQ_E1, SQ_A1));
  EXPECT_EQ(move_from_san(castling, "O-O-O!"), MOVE_NONE);
  EXPECT_EQ(move_from_san(castling, "Kxa1"), MOVE_NONE);  // castling is only ever O-O-O
}

TEST(San, Lines) {
  Position pos(StartFen, false, 0);
  Move empty[] = {MOVE_NONE};
  EXPECT_EQ(line_to_san(pos, empty, 0, false), "");

  // The null move passes the turn, which is why White can play d2d4 straight after e2e4. MOVE_NONE
  // ends the line, and each move is written with a space after it.
  Move line[] = {move_from_uci(pos, "e2e4"), MOVE_NULL, make_move(SQ_D2, SQ_D4), MOVE_NONE};
  EXPECT_EQ(line_to_san(pos, line, 0, false), "e4 (null) d4 ");
  // The line is played from pos, which must come back unchanged.
  EXPECT_EQ(pos.to_fen(), StartFen);

  // Four-character tokens: twelve fit in the fifty columns left after column 30.
  const Move shuffle[] = {make_move(SQ_G1, SQ_F3), make_move(SQ_G8, SQ_F6), make_move(SQ_F3, SQ_G1),
                          make_move(SQ_F6, SQ_G8)};
  // Sixteen moves and the terminator. Every four moves bring both knights home, so the same four
  // tokens repeat and the expected text can be built from one cycle.
  Move longLine[17];
  for (int i = 0; i < 16; i++)
    longLine[i] = shuffle[i % 4];
  longLine[16] = MOVE_NONE;
  const std::string cycle = "Nf3 Nf6 Ng1 Ng8 ";
  // Twelve tokens take 48 of the 50 columns and a thirteenth would need 52, so the break comes
  // after three cycles. The new row is indented to the starting column, which lines it up with the
  // first.
  EXPECT_EQ(line_to_san(pos, longLine, 30, true),
            cycle + cycle + cycle + "\n" + std::string(30, ' ') + cycle);
  EXPECT_EQ(line_to_san(pos, longLine, 30, false), cycle + cycle + cycle + cycle);
}

TEST(San, PrettyPv) {
  Position pos(StartFen, false, 0);
  Move pv[] = {make_move(SQ_E2, SQ_E4), make_move(SQ_E7, SQ_E5), MOVE_NONE};
  // The time is in milliseconds: 65000 prints as 01:05. An hours field appears only when needed,
  // as below, where 3727 seconds are 1:02:07.
  EXPECT_EQ(pretty_pv(pos, 65000, 0, 5, VALUE_ZERO, VALUE_TYPE_EXACT, pv),
            " 5     +0.00   01:05        0 e4 e5 ");
  // A lower bound is marked > and an upper bound <. The scores 29999 and -29998 both print as mate
  // in one, the sign telling who mates.
  EXPECT_EQ(pretty_pv(pos, 3727000, 0, 12, Value(29999), VALUE_TYPE_LOWER, pv),
            "12  >     #1 1:02:07        0 e4 e5 ");
  EXPECT_EQ(pretty_pv(pos, 0, 0, 1, Value(-29998), VALUE_TYPE_UPPER, pv),
            " 1  <    -#1   00:00        0 e4 e5 ");
  // Scores are not in hundredths: 202 prints as 1.02 and 69 as 0.35, so one printed unit is close
  // to 198.
  EXPECT_EQ(pretty_pv(pos, 0, 0, 1, Value(-202), VALUE_TYPE_EXACT, pv),
            " 1     -1.02   00:00        0 e4 e5 ");

  // Large node counts are cut, not rounded: 1234567 gives 1234K. The substring spans the score,
  // time and node columns, so a change in column widths breaks it.
  EXPECT_EQ(pretty_pv(pos, 0, 1234567, 1, Value(69), VALUE_TYPE_EXACT, pv).substr(5, 25),
            "  +0.35   00:00    1234K ");
  // This count does not fit in 32 bits, so it also checks that the parameter is wide enough.
  EXPECT_EQ(pretty_pv(pos, 0, 9876543210LL, 1, Value(69), VALUE_TYPE_EXACT, pv).substr(21, 9), "   9876M ");
}

TEST(San, DiagramHeadedByTheMove) {
  Position pos("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", false, 0);
  testing::internal::CaptureStdout();
  print_with_move(pos, make_castle_move(SQ_E8, SQ_A8));
  const std::string out = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The two dots mark a move by Black.
  EXPECT_EQ(out.rfind("\nMove is: ..O-O-O\n+---+", 0), 0u) << out;
  // The FEN still has king and rooks at home, so the diagram shows the position before the move.
  EXPECT_NE(out.find("Fen is: r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"), std::string::npos);
}

}  // namespace
