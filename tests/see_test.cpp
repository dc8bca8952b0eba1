// Exchange evaluation, threat, mate and draw queries of the position.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "move.h"
#include "movegen.h"
#include "position.h"

namespace {

// The board field of a FEN text as the position writes it back: a test position that the
// set-up rejected would silently be the start position.
std::string placement(const std::string& fen) { return fen.substr(0, fen.find(' ')); }

struct SeeCase {
  const char* fen;
  const char* move;
  int see;
};

TEST(See, ExchangeOutcomes) {
  const SeeCase cases[] = {
      // Pawn takes an undefended knight.
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - -", "e4d5", KnightValueMidgame},
      // Queen takes a pawn defended by a pawn.
      {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - -", "d2d5", PawnValueMidgame - QueenValueMidgame},
      // Rook takes a queen-defended rook with a second rook behind: the queen stays home.
      {"3qk3/8/8/3r4/8/8/3R4/3RK3 w - -", "d2d5", RookValueMidgame},
      // Knight takes a bishop defended only by the king.
      {"8/8/4k3/3b4/8/4N3/8/4K3 w - -", "e3d5", BishopValueMidgame - KnightValueMidgame},
      // The king may not recapture into a second attacker.
      {"8/8/4k3/3p4/8/8/3R4/3RK3 w - -", "d2d5", PawnValueMidgame},
      // En passant onto an undefended square.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", PawnValueMidgame},
      // A knight steps onto a square an enemy pawn guards.
      {"4k3/8/8/8/3p4/8/8/1N2K3 w - -", "b1c3", -KnightValueMidgame},
      // X-ray: the rear rook makes the capture of a rook-defended pawn safe...
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - -", "d2d5", PawnValueMidgame},
      // ...unless the defender has a queen behind its rook.
      {"3qk3/3r4/8/3p4/8/8/3R4/3RK3 w - -", "d2d5", PawnValueMidgame - RookValueMidgame},
      // X-ray of a bishop through the capturing pawn.
      {"4k3/8/4p3/3n4/4P3/5B2/8/4K3 w - -", "e4d5", KnightValueMidgame},
      {"4k3/8/4p3/3n4/4P3/8/8/4K3 w - -", "e4d5", KnightValueMidgame - PawnValueMidgame},
      // En passant answered by a pawn...
      {"4k3/4p3/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 0},
      // ...and a rook that sees through the square the captured pawn left.
      {"4k3/4p3/8/3pP3/8/8/8/3RK3 w - d6", "e5d6", PawnValueMidgame},
      // Black to move: the captured pawn of an en-passant capture is above the target.
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "e4d3", PawnValueMidgame},
  };
  for (const SeeCase& c : cases) {
    Position pos(c.fen, false, 0);
    ASSERT_EQ(placement(pos.to_fen()), placement(c.fen));
    const Move m = move_from_uci(pos, c.move);
    EXPECT_EQ(pos.see(m), c.see) << c.fen << " " << c.move;
    EXPECT_EQ(pos.see_sign(m) > 0, c.see > 0) << c.fen << " " << c.move;
    EXPECT_EQ(pos.see_sign(m) < 0, c.see < 0) << c.fen << " " << c.move;
  }
}

TEST(See, CapturingTheKingIsWorthTenQueens) {
  Position pos("4k3/8/8/8/8/8/8/4R2K w - -", false, 0, FEN_TRUSTED);
  ASSERT_EQ(pos.piece_on(SQ_E8), BK);
  EXPECT_EQ(pos.see(SQ_E1, SQ_E8), 10 * QueenValueMidgame);
}

TEST(See, SignSkipsTheExchangeForAnEqualOrBiggerVictim) {
  // The exchange itself is worth a queen; the sign test answers 1 without it.
  Position pos("4k3/8/8/3q4/4P3/8/8/4K3 w - -", false, 0);
  EXPECT_EQ(pos.see_sign(move_from_uci(pos, "e4d5")), 1);
  EXPECT_EQ(pos.see(move_from_uci(pos, "e4d5")), QueenValueMidgame);
}

TEST(MateThreat, BackRankMate) {
  const struct {
    const char* fen;
    bool threat;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/r4PPP/6K1 w - -", true},
      {"6k1/5ppp/8/8/8/7P/r4PP1/6K1 w - -", false},   // the king has an escape square
      {"6k1/5ppp/8/8/8/8/r4PPP/4r1K1 w - -", false},  // in check: no question of threats
  };
  for (const auto& c : cases) {
    Position pos(c.fen, false, 0);
    ASSERT_EQ(placement(pos.to_fen()), placement(c.fen));
    const Key key = pos.get_key();
    int movesMade = 0;
    EXPECT_EQ(has_mate_threat(pos, movesMade), c.threat) << c.fen;
    EXPECT_EQ(pos.get_key(), key) << c.fen;
    EXPECT_EQ(pos.to_fen(), Position(c.fen, false, 0).to_fen());
  }
}

TEST(MoveAttacksSquare, DirectAndDiscoveredAttacks) {
  const struct {
    const char* fen;
    const char* move;
    Square s;
    bool attacks;
  } cases[] = {
      {"k7/8/8/8/8/3B4/8/3R3K w - -", "d3e4", SQ_D8, true},   // unmasks the rook
      {"k7/8/8/8/8/8/1B6/3R3K w - -", "b2c3", SQ_D8, false},  // the rook saw d8 already
      {"k7/8/8/8/8/8/1B6/3R3K w - -", "b2a5", SQ_D8, true},   // the bishop itself hits d8
      {"k7/8/8/8/8/8/1B6/3R3K w - -", "b2c1", SQ_H8, false},
  };
  for (const auto& c : cases) {
    Position pos(c.fen, false, 0);
    ASSERT_EQ(placement(pos.to_fen()), placement(c.fen));
    EXPECT_EQ(pos.move_attacks_square(move_from_uci(pos, c.move), c.s), c.attacks) << c.fen << " " << c.move;
  }
}

// Plays UCI moves on a position, one state record per move ("null" passes).
class Game {
 public:
  explicit Game(const std::string& fen) : pos(fen, false, 0) {}

  void play(const std::vector<std::string>& moves) {
    for (const std::string& m : moves) {
      states.emplace_back();
      if (m == "null")
        pos.do_null_move(states.back());
      else {
        const Move move = move_from_uci(pos, m);
        ASSERT_TRUE(move_is_legal(pos, move)) << m;
        pos.do_move(move, states.back());
      }
    }
  }

  Position pos;

 private:
  std::deque<StateInfo> states;  // records must not move while the position refers to them
};

TEST(Draw, RepetitionFourPliesApart) {
  Game game("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  game.play({"g1f3", "g8f6", "f3g1"});
  EXPECT_FALSE(is_draw(game.pos));
  game.play({"f6g8"});
  EXPECT_TRUE(is_draw(game.pos));
}

TEST(Draw, RepetitionIsNotSeenAcrossANullMove) {
  const std::string fen = "4k3/8/8/8/8/8/8/R3K3 w - -";
  Game game(fen);
  const Key start = game.pos.get_key();
  game.play({"a1a4", "e8d8", "a4a2", "null", "a2a1", "d8e8"});
  ASSERT_EQ(game.pos.get_key(), start);
  EXPECT_FALSE(is_draw(game.pos));
}

// A hundred reversible plies (or a hundred and one) of knight shuffles, then a last move by
// the rook on d1: Rd8 mates, Rd2 does not.
std::vector<std::string> shuffle_then(bool whiteFirst, int shufflePlies, const std::string& last) {
  const char* white[] = {"g1h3", "h3g1"};
  const char* black[] = {"a3b5", "b5a3"};
  std::vector<std::string> moves;
  int w = 0, b = 0;
  bool whiteToMove = whiteFirst;
  for (int i = 0; i < shufflePlies; i++, whiteToMove = !whiteToMove)
    moves.push_back(whiteToMove ? white[w++ % 2] : black[b++ % 2]);
  moves.push_back(last);
  return moves;
}

TEST(Draw, FiftyMoveRule) {
  const struct {
    bool whiteFirst;
    int shufflePlies;
    const char* last;
    bool mate, draw;
  } cases[] = {
      {false, 99, "d1d8", true, false},  // mate on the hundredth ply wins
      {false, 99, "d1d2", false, true},
      {true, 100, "d1d8", true, true},  // the hundred-and-first ply is too late
      {false, 97, "d1d2", false, false},
  };
  for (const auto& c : cases) {
    Game game(std::string("7k/6pp/8/8/8/n7/8/3RK1N1 ") + (c.whiteFirst ? "w" : "b") + " - -");
    game.play(shuffle_then(c.whiteFirst, c.shufflePlies, c.last));
    ASSERT_EQ(game.pos.rule_50_counter(), c.shufflePlies + 1);
    EXPECT_EQ(is_mate(game.pos), c.mate) << c.shufflePlies << " " << c.last;
    EXPECT_EQ(is_draw(game.pos), c.draw) << c.shufflePlies << " " << c.last;
  }
}

TEST(Draw, InsufficientMaterial) {
  EXPECT_TRUE(is_draw(Position("8/8/8/4k3/8/8/8/2B1K3 w - -", false, 0)));
  EXPECT_TRUE(is_draw(Position("8/8/8/4k3/8/8/8/2N1K3 b - -", false, 0)));
  EXPECT_FALSE(is_draw(Position("8/8/8/4k3/8/8/8/R3K3 w - -", false, 0)));
  EXPECT_FALSE(is_draw(Position("8/8/8/4k3/8/8/P7/4K3 w - -", false, 0)));
}

TEST(Mate, NeedsCheckAndNoLegalMove) {
  EXPECT_TRUE(is_mate(Position("3R3k/6pp/8/8/8/8/8/4K3 b - -", false, 0)));
  EXPECT_FALSE(is_mate(Position("3R3k/6p1/8/8/8/8/8/4K3 b - -", false, 0)));  // h7 is free
  EXPECT_FALSE(is_mate(Position("7k/5Q2/6K1/8/8/8/8/8 b - -", false, 0)));    // stalemate
}

}  // namespace
