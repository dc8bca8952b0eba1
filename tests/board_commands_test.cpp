// The board commands "d", "key", "flip" and "perft" through the real binary.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "position.h"

namespace {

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

std::vector<std::string> key_lines(const Position& pos) {
  return {"key: " + hex(pos.get_key()), "material key: " + hex(pos.get_material_key()),
          "pawn key: " + hex(pos.get_pawn_key())};
}

class BoardCommands : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine.read_line().has_value()); }

  // The lines printed in reply to `line` alone.
  std::vector<std::string> reply_to(const std::string& line) {
    engine.send(line);
    engine.send("isready");
    std::vector<std::string> lines = engine.read_until("readyok");
    if (!lines.empty() && lines.back() == "readyok")
      lines.pop_back();
    return lines;
  }

  EngineProcess engine;
};

TEST_F(BoardCommands, DiagramAndKeysOfTheStartPosition) {
  const Position start(StartPositionFEN, false, 0);
  testing::internal::CaptureStdout();
  start.print();
  const std::vector<std::string> diagram = lines_of(testing::internal::GetCapturedStdout());
  ASSERT_EQ(diagram.size(), 20u);
  EXPECT_EQ(diagram[0], "");
  EXPECT_EQ(diagram[6], "|   | . |   | . |   | . |   | . |");  // rank 6
  EXPECT_EQ(diagram[18], "Fen is: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(diagram[19], "Key is: " + std::to_string(start.get_key()));

  EXPECT_EQ(reply_to("d ignored words"), diagram);
  EXPECT_EQ(reply_to("key"), key_lines(start));

  // Only the keys are hexadecimal: the counts after them are decimal again.
  const std::vector<std::string> perft = reply_to("perft 3");
  ASSERT_EQ(perft.size(), 4u);
  EXPECT_EQ(perft[0], "");
  EXPECT_EQ(perft[1], "Nodes 8902");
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
  EXPECT_EQ(diagram[18], "Fen is: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  EXPECT_EQ(reply_to("flip"), std::vector<std::string>{});
  EXPECT_EQ(reply_to("key"), key_lines(start));
}

TEST_F(BoardCommands, PerftWithoutAUsableDepthPrintsNothing) {
  EXPECT_EQ(reply_to("perft"), std::vector<std::string>{});
  EXPECT_EQ(reply_to("perft x"), std::vector<std::string>{});
  EXPECT_EQ(reply_to("perft 101"), std::vector<std::string>{});
  EXPECT_EQ(reply_to("perft 2")[1], "Nodes 400");
}

}  // namespace
