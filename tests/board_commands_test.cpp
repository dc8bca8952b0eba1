// The board commands "d", "key", "flip" and "perft" through the real binary.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "position.h"

namespace {

// Runs the engine as a child process and compares what it prints for the board commands with what
// the Position class yields inside the test for the same position. Text captured from
// Position::print and keys formatted by the helpers serve as expected replies, while literal lines
// pin the layout, the FENs and the perft counts. Each test gets its own engine, and the order of
// commands within a test matters, because position, flip and options stay in force.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream is(text);
  for (std::string line; std::getline(is, line);)
    lines.push_back(line);
  return lines;
}

std::string hex(Key k) {
  std::ostringstream os;
  os << std::hex << k;
  return os.str();
}

// The order is part of the expectation, since the whole vector is compared with the reply.
std::vector<std::string> key_lines(const Position& pos) {
  return {"key: " + hex(pos.get_key()), "material key: " + hex(pos.get_material_key()),
          "pawn key: " + hex(pos.get_pawn_key())};
}

class BoardCommands : public testing::Test {
 protected:
  // Takes the line the engine prints before any command, so that it cannot end up in the first
  // reply.
  void SetUp() override { ASSERT_TRUE(engine.read_line().has_value()); }

  std::vector<std::string> reply_to(const std::string& line) { return engine.reply_to(line); }

  EngineProcess engine;
};

TEST_F(BoardCommands, DiagramAndKeysOfTheStartPosition) {
  const Position start(StartPositionFEN, false, 0);
  testing::internal::CaptureStdout();
  start.print();
  const std::vector<std::string> diagram = lines_of(testing::internal::GetCapturedStdout());
  // An assertion rather than an expectation, because the fixed indexes below, up to 19, need all
  // 20 lines.
  ASSERT_EQ(diagram.size(), 20u);
  EXPECT_EQ(diagram[0], "");
  EXPECT_EQ(diagram[6], "|   | . |   | . |   | . |   | . |");  // rank 6
  EXPECT_EQ(diagram[18], "Fen is: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(diagram[19], "Key is: " + std::to_string(start.get_key()));

  EXPECT_EQ(reply_to("d"), diagram);
  std::vector<std::string> noted = {"info string Ignored after d: ignored words"};
  noted.insert(noted.end(), diagram.begin(), diagram.end());
  EXPECT_EQ(reply_to("d ignored words"), noted);
  EXPECT_EQ(reply_to("key"), key_lines(start));

  // Only the keys are hexadecimal: the counts after them are decimal again.
  const std::vector<std::string> perft = reply_to("perft 3");
  // Perft has to follow "key" in the same process: if hexadecimal output carried over, 8902 would
  // read 22c6.
  ASSERT_EQ(perft.size(), 4u);
  EXPECT_EQ(perft[0], "");
  EXPECT_EQ(perft[1], "Nodes 8902");
  // Times vary between runs, so only the start of the line is compared: rfind with position 0
  // matches nowhere else.
  EXPECT_EQ(perft[2].rfind("Time (ms) ", 0), 0u);
  EXPECT_EQ(perft[3].rfind("Nodes/second ", 0), 0u);
}

TEST_F(BoardCommands, FlipTwiceRestoresTheKey) {
  Position start(StartPositionFEN, false, 0);
  Position flipped(start, 0);
  flipped.flipped_copy(start);

  EXPECT_EQ(reply_to("flip"), std::vector<std::string>{});
  EXPECT_EQ(reply_to("key"), key_lines(flipped));
  const std::vector<std::string> diagram = reply_to("d");
  ASSERT_EQ(diagram.size(), 20u);
  // The start position mirrors onto itself, so only the side to move changes.
  EXPECT_EQ(diagram[18], "Fen is: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  EXPECT_EQ(reply_to("flip"), std::vector<std::string>{});
  EXPECT_EQ(reply_to("key"), key_lines(start));
}

TEST_F(BoardCommands, Chess960PositionShowsRookFilesAndFlipsBack) {
  // No move counters here, because the printed FEN ends at the en passant field and is compared
  // with this string whole.
  const std::string fen = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf -";
  const Position pos(fen, true, 0);
  Position flipped(pos, 0);
  flipped.flipped_copy(pos);
  testing::internal::CaptureStdout();
  pos.print();
  const std::vector<std::string> diagram = lines_of(testing::internal::GetCapturedStdout());

  reply_to("setoption name UCI_Chess960 value true");
  reply_to("position fen " + fen);
  EXPECT_EQ(reply_to("d"), diagram);
  EXPECT_EQ(diagram[18], "Fen is: " + fen);
  EXPECT_EQ(reply_to("key"), key_lines(pos));

  reply_to("flip");
  EXPECT_EQ(reply_to("key"), key_lines(flipped));
  // Ranks come in reverse order with the case swapped: White's BQ1BNRKR, last above, is now first
  // as bq1bnrkr.
  EXPECT_EQ(reply_to("d")[18], "Fen is: bq1bnrkr/npp1p1pp/p2p4/5p2/2P5/3PPN2/PP3PPP/BQNB1RKR b HFhf -");
  reply_to("flip");
  EXPECT_EQ(reply_to("key"), key_lines(pos));
}

TEST_F(BoardCommands, PerftDepthLimits) {
  EXPECT_EQ(reply_to("perft"),
            std::vector<std::string>{"info string perft needs a depth in plies, not \"\""});
  EXPECT_EQ(reply_to("perft x"),
            std::vector<std::string>{"info string perft needs a depth in plies, not \"x\""});
  EXPECT_EQ(reply_to("perft 101"),
            std::vector<std::string>{"info string perft depth 101 is beyond the deepest, 100"});
  // Depths below 1 count as 1, giving the 20 first moves; index 1 skips the blank line.
  EXPECT_EQ(reply_to("perft 0")[1], "Nodes 20");
  EXPECT_EQ(reply_to("perft -2000000000")[1], "Nodes 20");
  EXPECT_EQ(reply_to("perft 2")[1], "Nodes 400");
}

}  // namespace
