// The "position" and "ucinewgame" commands, end to end through the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const std::string AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";

class PositionCommand : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine.read_line()); }

  std::vector<std::string> reply_to(const std::string& line) { return engine.reply_to(line); }

  // The FEN that "d" shows for the interpreter's position.
  std::string shown_fen() {
    engine.send("d");
    for (const std::string& line : engine.read_until("Key is: "))
      if (line.rfind("Fen is: ", 0) == 0)
        return line.substr(8);
    return "";
  }

  EngineProcess engine;
};

TEST_F(PositionCommand, PlaysTheMoveList) {
  EXPECT_EQ(reply_to("position startpos moves e2e4 e7e5 g1f3"), std::vector<std::string>{});
  EXPECT_EQ(shown_fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -");

  reply_to("position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n e8d7");
  EXPECT_EQ(shown_fen(), "N7/3k4/8/8/8/8/8/4K3 w - -");

  reply_to("ucinewgame");
  EXPECT_EQ(shown_fen(), StartFen);
}

// The first word that is not a legal move is named once, in an info string line that front ends log.
TEST_F(PositionCommand, StopsAtTheFirstWordThatIsNotALegalMove) {
  const struct {
    const char* command;
    std::string refused;
    std::string fen;
  } cases[] = {
      {"position startpos moves e2e4 e2e4", "e2e4", AfterE4},
      {"position startpos moves e2e4 e2e4 e7e5", "e2e4", AfterE4},
      {"position startpos moves e2e4 zz9 e7e5", "zz9", AfterE4},
      {"position startpos moves e2e4 e8e7", "e8e7", AfterE4},  // a king move into its own pawn
      {"position startpos moves e2e4 d7d5 e1e2 d8d2", "d8d2",
       "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPPKPPP/RNBQ1BNR b kq -"},
      {"position startpos moves e7e5", "e7e5", StartFen},       // the wrong side
      {"position startpos moves e1g1 e2e4", "e1g1", StartFen},  // castling through pieces
      // Pinned knight: the king would be left in check.
      {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - moves e2c3", "e2c3", "4k3/4r3/8/8/8/8/4N3/4K3 w - -"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply_to(c.command),
              std::vector<std::string>{"info string Illegal move " + c.refused +
                                       " in the position command: it and the moves after it were not played"})
        << c.command;
    EXPECT_EQ(shown_fen(), c.fen) << c.command;
  }
  EXPECT_EQ(reply_to("position startpos moves"), std::vector<std::string>{});
  EXPECT_EQ(shown_fen(), StartFen);
}

TEST_F(PositionCommand, BadArgumentsLeaveThePositionUnchanged) {
  reply_to("position startpos moves e2e4");
  for (const char* silent : {"position", "position foo", "position foo moves e7e5", "position Startpos"}) {
    EXPECT_EQ(reply_to(silent), std::vector<std::string>{}) << silent;
    EXPECT_EQ(shown_fen(), AfterE4) << silent;
  }
  // A FEN that is refused is reported, and its move list is not played.
  for (const char* rejected : {"position fen garbage moves e7e5",
                               "position fen 8/8/8/8/8/8/8/8 w - - moves e7e5", "position fen moves e7e5"}) {
    const std::vector<std::string> reply = reply_to(rejected);
    ASSERT_EQ(reply.size(), 1u) << rejected;
    EXPECT_EQ(reply[0].rfind("Error in FEN string: ", 0), 0u) << rejected;
    EXPECT_EQ(shown_fen(), AfterE4) << rejected;
  }
}

TEST_F(PositionCommand, Chess960CastlingFollowsTheOption) {
  const std::string fen = "rk2r3/4p3/8/8/8/8/4P3/RK2R3 w AEae - 0 1";
  reply_to("setoption name UCI_Chess960 value true");
  reply_to("position fen " + fen + " moves b1e1");
  EXPECT_EQ(shown_fen(), "rk2r3/4p3/8/8/8/8/4P3/R4RK1 b ea -");
  reply_to("position fen " + fen + " moves b1a1 b8a8");
  EXPECT_EQ(shown_fen(), "2krr3/4p3/8/8/8/8/4P3/2KRR3 w - -");

  // The start position keeps the standard notation whatever the option says.
  reply_to("position startpos moves g1f3 g8f6 g2g3 g7g6 f1g2 f8g7 e1h1");
  EXPECT_EQ(shown_fen(), "rnbqk2r/ppppppbp/5np1/8/8/5NP1/PPPPPPBP/RNBQ1RK1 b kq -");

  reply_to("setoption name UCI_Chess960 value false");
  reply_to("position fen " + fen + " moves b1e1");
  EXPECT_EQ(shown_fen(), "rk2r3/4p3/8/8/8/8/4P3/R4RK1 b kq -");
}

TEST_F(PositionCommand, ALongRunOfReversibleMoves) {
  std::string command = "position startpos moves";
  for (int i = 0; i < 150; i++)
    command += " g1f3 g8f6 f3g1 f6g8";
  EXPECT_EQ(reply_to(command), std::vector<std::string>{});
  EXPECT_EQ(shown_fen(), StartFen);

  reply_to(command + " e2e4 g8f6");
  EXPECT_EQ(shown_fen(), "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -");
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
