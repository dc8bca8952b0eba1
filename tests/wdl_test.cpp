// The win, draw and loss model's shape, the stage it reads off the board, and the "wdl" of the
// engine's info lines with UCI_ShowWDL on and off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"
#include "position.h"
#include "test_support.h"
#include "wdl.h"

namespace {

std::string text(const WinDrawLoss& w) {
  return std::to_string(w.win) + " " + std::to_string(w.draw) + " " + std::to_string(w.loss);
}

// Every stage, and two beyond the range that the clamp must bring back.
const std::vector<int> Stages = [] {
  std::vector<int> stages = {-5, 100};
  for (int m = 0; m <= MaxStageMaterial; m++)
    stages.push_back(m);
  return stages;
}();

TEST(WinDrawLoss, SharesAddUpTo1000AndFollowTheScore) {
  const int largest = VALUE_MATE - 201;  // the largest score shown in centipawns
  for (int material : Stages) {
    WinDrawLoss previous{0, 0, 1000};
    for (int v = -largest; v <= largest; v += v < -1000 || v > 1000 ? 97 : 1) {
      const WinDrawLoss w = win_draw_loss(Value(v), material);
      const std::string where =
          text(w) + " at " + std::to_string(v) + ", material " + std::to_string(material);
      ASSERT_EQ(w.win + w.draw + w.loss, 1000) << where;
      ASSERT_TRUE(w.win >= 0 && w.draw >= 0 && w.loss >= 0) << where;
      ASSERT_GE(w.win, previous.win) << where;
      ASSERT_LE(w.loss, previous.loss) << where;
      // The same score for the other side, mirrored; rounding may part them by one.
      const WinDrawLoss mirror = win_draw_loss(Value(-v), material);
      ASSERT_NEAR(w.win, mirror.loss, 1) << where;
      previous = w;
    }
    EXPECT_GT(win_draw_loss(Value(largest), material).win, 990) << material;
  }
}

TEST(WinDrawLoss, MateScoresAreCertain) {
  for (int material : {0, 40, 78})
    for (int ply : {0, 1, 2, 50, 199}) {
      EXPECT_EQ(text(win_draw_loss(Value(VALUE_MATE - ply), material)), "1000 0 0") << ply;
      EXPECT_EQ(text(win_draw_loss(Value(-VALUE_MATE + ply), material)), "0 0 1000") << ply;
    }
}

// The fewer the pieces, the more an even game is drawn.
TEST(WinDrawLoss, EvenScoreDrawsMoreAsMaterialComesOff) {
  for (int material = 1; material <= MaxStageMaterial; material++)
    EXPECT_LE(win_draw_loss(VALUE_ZERO, material).draw, win_draw_loss(VALUE_ZERO, material - 1).draw)
        << material;
  EXPECT_GT(win_draw_loss(VALUE_ZERO, 0).draw, 900);
}

TEST(WinDrawLoss, StageIsTheMaterialOfBothSidesUpTo78) {
  const struct {
    std::string fen;
    int material;
  } cases[] = {
      {StartPositionFEN, 78},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"4k3/8/8/8/8/8/8/Q3K3 b - - 0 1", 9},
      {"r3k3/1p6/8/8/8/8/2P5/1NB1K3 w - - 0 1", 13},
      // Promoted queens: beyond 78 counts as 78.
      {"rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1", 78},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stage_material(Position(c.fen, false, 0)), c.material) << c.fen;
}

// The three numbers after "wdl" in an info line, which must come right after the score and its
// bound word; empty if they do not.
std::vector<int> wdl_of(const std::string& line) {
  const std::vector<std::string> w = words(line);
  size_t i = 0;
  while (i < w.size() && w[i] != "score")
    i++;
  i += 3;
  if (i < w.size() && (w[i] == "lowerbound" || w[i] == "upperbound"))
    i++;
  if (i + 3 >= w.size() || w[i] != "wdl")
    return {};
  return {std::stoi(w[i + 1]), std::stoi(w[i + 2]), std::stoi(w[i + 3])};
}

class ShowWDL : public testing::Test {
 protected:
  void SetUp() override { engine.reply_to("setoption name Threads value 1"); }

  std::vector<std::string> search(const std::string& position, const std::string& limits) {
    engine.send("position " + position);
    engine.send("go " + limits);
    return engine.read_until("bestmove");
  }

  EngineProcess engine;
};

// With the option on, every line with a score has its chances, agreeing with the score's sign.
TEST_F(ShowWDL, EveryScoredLineCarriesChancesThatAddUpTo1000) {
  engine.reply_to("setoption name UCI_ShowWDL value true");
  engine.reply_to("setoption name MultiPV value 3");
  int scored = 0;
  // The start, a mate in one for White, and Black's side of it, a rook down.
  for (const char* position :
       {"startpos", "fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1"}) {
    for (const std::string& line : search(position, "depth 6")) {
      if (line.find(" score ") == std::string::npos)
        continue;
      scored++;
      const std::vector<int> wdl = wdl_of(line);
      ASSERT_EQ(wdl.size(), 3u) << line;
      EXPECT_EQ(wdl[0] + wdl[1] + wdl[2], 1000) << line;
      const std::vector<std::string> w = words(line.substr(line.find(" score ")));
      const int score = std::stoi(w[2]);
      if (w[1] == "mate") {
        EXPECT_EQ(wdl, (score > 0 ? std::vector<int>{1000, 0, 0} : std::vector<int>{0, 0, 1000})) << line;
      } else if (score != 0) {
        EXPECT_EQ(score > 0, wdl[0] > wdl[2]) << line;
      }
    }
  }
  EXPECT_GT(scored, 10);

  // A game already over: mated is lost, stalemate drawn.
  EXPECT_EQ(search("fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "depth 3")[0],
            "info depth 1 score mate 0 wdl 0 0 1000");
  EXPECT_EQ(search("fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "depth 3")[0],
            "info depth 1 score cp 0 wdl 0 1000 0");
}

TEST_F(ShowWDL, OffByDefault) {
  for (const char* position : {"startpos", "fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"})
    for (const std::string& line : search(position, "depth 6"))
      EXPECT_EQ(line.find("wdl"), std::string::npos) << line;
}

}  // namespace
