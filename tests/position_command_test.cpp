// The "position" and "ucinewgame" commands, end to end through the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const std::string AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
const std::string NoPosition = "info string No position: the last position command was refused";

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

// The first word that is not a legal move is named once, in an info string line that front ends log,
// and the command is refused as a whole: none of its moves counts, nor the position before it.
TEST_F(PositionCommand, AnIllegalMoveRefusesTheWholeCommand) {
  const struct {
    const char* command;
    const char* refused;
  } cases[] = {
      {"position startpos moves e2e4 e2e4", "e2e4"},
      {"position startpos moves e2e4 e2e4 e7e5", "e2e4"},
      {"position startpos moves e2e4 zz9 e7e5", "zz9"},
      {"position startpos moves e2e4 e8e7", "e8e7"},  // a king move into its own pawn
      {"position startpos moves e2e4 d7d5 e1e2 d8d2", "d8d2"},
      {"position startpos moves e7e5", "e7e5"},       // the wrong side
      {"position startpos moves e1g1 e2e4", "e1g1"},  // castling through pieces
      // A promotion letter on a pawn's step that cannot promote, forwards or backwards.
      {"position startpos moves e2e4q", "e2e4q"},
      {"position startpos moves e2e4 h7h6 d2d4 h6c7n", "h6c7n"},
      {"position startpos moves a2a1r", "a2a1r"},
      // Pinned knight: the king would be left in check.
      {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - moves e2c3", "e2c3"},
  };
  for (const auto& c : cases) {
    reply_to("position startpos moves e2e4");
    EXPECT_EQ(reply_to(c.command),
              std::vector<std::string>{"info string Illegal move " + std::string(c.refused) +
                                       " in the position command: the command is refused "
                                       "and no position is set"})
        << c.command;
    EXPECT_EQ(reply_to("d"), std::vector<std::string>{NoPosition}) << c.command;
  }
  EXPECT_EQ(reply_to("position startpos moves"), std::vector<std::string>{});
  EXPECT_EQ(shown_fen(), StartFen);
}

// After a refused command the front end's board is not the engine's: every command that would
// search, show or change the position says so instead, until a good position command.
TEST_F(PositionCommand, ARefusedCommandLeavesNoPosition) {
  const char* const refused[] = {
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",
      "position fen garbage moves e7e5",
      "position fen 8/8/8/8/8/8/8/8 w - - moves e7e5",
      "position fen moves e7e5",
      "position fen",
      "position startpos moves e2e4 e2e5",
  };
  const std::vector<std::string> noPosition{NoPosition};
  for (const char* command : refused) {
    SCOPED_TRACE(command);
    reply_to("position startpos moves e2e4");
    const std::vector<std::string> reply = reply_to(command);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_TRUE(reply[0].rfind("Error in FEN string: ", 0) == 0 ||
                reply[0].rfind("info string Illegal move e2e5 ", 0) == 0)
        << reply[0];

    EXPECT_EQ(reply_to("go depth 3"), (std::vector<std::string>{NoPosition, "bestmove (none)"}));
    for (const char* reader : {"d", "eval", "perft 2", "perft", "flip", "key"})
      EXPECT_EQ(reply_to(reader), noPosition) << reader;
    EXPECT_EQ(
        reply_to("position foo"),
        std::vector<std::string>{"info string Ignored position foo: startpos or fen must follow position"});
    EXPECT_EQ(reply_to("d"), noPosition);

    EXPECT_EQ(reply_to("position startpos moves e2e4"), std::vector<std::string>{});
    EXPECT_EQ(shown_fen(), AfterE4);
    engine.send("go depth 2");
    const std::vector<std::string> search = engine.read_until("bestmove ");
    ASSERT_FALSE(search.empty());
    EXPECT_NE(search.back().rfind("bestmove (none)", 0), 0u);
  }
  // A new game starts from the start position, as the program does.
  reply_to(refused[0]);
  reply_to("ucinewgame");
  EXPECT_EQ(shown_fen(), StartFen);
}

// Words that name no position at all change nothing, and say so; words the command does not take
// are named, and the position is the one the rest of the line gives.
TEST_F(PositionCommand, WordsItDoesNotTakeAreNamed) {
  const std::string mustFollow = ": startpos or fen must follow position";
  const struct {
    const char* command;
    std::string note;
    std::string fen;
  } cases[] = {
      {"position", "info string Ignored position" + mustFollow, AfterE4},
      {"position foo", "info string Ignored position foo" + mustFollow, AfterE4},
      {"position foo moves e7e5", "info string Ignored position foo moves e7e5" + mustFollow, AfterE4},
      {"position Startpos", "info string Ignored position Startpos" + mustFollow, AfterE4},
      {"position startpos e2e4 e7e5",
       "info string Ignored after position startpos: e2e4 e7e5: moves follow the word moves", StartFen},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 e1e2 moves e1d1",
       "info string Ignored after the FEN's six fields: e1e2", "4k3/8/8/8/8/8/8/3K4 b - -"},
  };
  for (const auto& c : cases) {
    reply_to("position startpos moves e2e4");
    EXPECT_EQ(reply_to(c.command), std::vector<std::string>{c.note}) << c.command;
    EXPECT_EQ(shown_fen(), c.fen) << c.command;
  }
}

TEST_F(PositionCommand, Chess960CastlingFollowsTheOption) {
  const std::string fen = "rk2r3/4p3/8/8/8/8/4P3/RK2R3 w AEae - 0 1";
  reply_to("setoption name UCI_Chess960 value true");
  reply_to("position fen " + fen + " moves b1e1");
  EXPECT_EQ(shown_fen(), "rk2r3/4p3/8/8/8/8/4P3/R4RK1 b ea -");
  reply_to("position fen " + fen + " moves b1a1 b8a8");
  EXPECT_EQ(shown_fen(), "2krr3/4p3/8/8/8/8/4P3/2KRR3 w - -");

  // "startpos" follows the option as "fen" does: castling is the king taking its rook, in a search
  // too, and a new game starts so.
  const std::string castled = "rnbqk2r/ppppppbp/5np1/8/8/5NP1/PPPPPPBP/RNBQ1RK1 b ha -";
  reply_to("position startpos moves g1f3 g8f6 g2g3 g7g6 f1g2 f8g7 e1h1");
  EXPECT_EQ(shown_fen(), castled);
  reply_to("position startpos moves g1f3 g8f6 g2g3 g7g6 f1g2 f8g7");
  engine.send("go depth 1 searchmoves e1h1");
  EXPECT_EQ(engine.read_until("bestmove").back().rfind("bestmove e1h1", 0), 0u);
  reply_to("ucinewgame");
  EXPECT_EQ(shown_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -");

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
