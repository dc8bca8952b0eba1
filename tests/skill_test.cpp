// Playing levels: the choice among the scored root moves, the bounds a level puts on the search,
// the rating scale, and, through the binary, one legal answer to every kind of "go" at every level.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine_process.h"
#include "skill.h"
#include "test_support.h"
#include "ucioption.h"

namespace {

// How often each index is chosen over many draws of a fixed sequence.
std::vector<int> choices(const Skill& skill, const std::vector<Value>& scores, int draws = 4000) {
  SkillDraws sequence(12345);
  std::vector<int> count(scores.size());
  for (int i = 0; i < draws; i++) {
    const int k = skill.choose(scores, sequence.next());
    EXPECT_GE(k, 0);
    EXPECT_LT(k, int(scores.size()));
    count[k]++;
  }
  return count;
}

const std::vector<Value> Close = {Value(40), Value(30), Value(10), Value(-20)};

TEST(Skill, FullStrengthAlwaysPlaysTheBestMove) {
  const Skill full(20);
  EXPECT_FALSE(full.limits_strength());
  EXPECT_EQ(full.depth_limit(), 0);
  EXPECT_EQ(choices(full, Close), (std::vector<int>{4000, 0, 0, 0}));
}

// The lower the level, the more often a move other than the best is played, and every close
// candidate gets its turn at the lowest level.
TEST(Skill, LowerLevelsSpreadTheChoice) {
  int previousBest = 0;
  for (const double level : {19.0, 16.0, 12.0, 8.0, 4.0, 0.0}) {
    const std::vector<int> count = choices(Skill(level), Close);
    EXPECT_GT(count[0], count[1]) << "level " << level;
    if (previousBest) {
      EXPECT_LT(count[0], previousBest) << "level " << level;
    }
    previousBest = count[0];
  }
  for (const int c : choices(Skill(0), Close))
    EXPECT_GT(c, 400);
}

// Never a move into a mate it saw, one losing more than the level allows, or one the search left
// without an exact score; a mate it found is always played.
TEST(Skill, NeverPlaysAMoveItKnowsLoses) {
  const Value mated = Value(-VALUE_MATE + 5);
  const struct {
    double level;
    std::vector<Value> scores;
    int candidates;  // indices that may be chosen: 0 .. candidates - 1
  } cases[] = {
      {0, {Value(0), Value(-10), mated, mated}, 2},
      {0, {Value(0), Value(-10), -VALUE_INFINITE, Value(-20)}, 2},
      {16, {Value(100), Value(90), Value(-300), Value(-310)}, 2},  // a 2-pawn loss is too much at 16
      {0, {Value(VALUE_MATE - 3), Value(500), Value(490)}, 1},
      {0, {mated, mated}, 1},
      {5, {Value(7)}, 1},
  };
  for (const auto& c : cases) {
    const std::vector<int> count = choices(Skill(c.level), c.scores);
    for (int i = 0; i < int(count.size()); i++)
      if (i < c.candidates) {
        EXPECT_GT(count[i], 0) << "level " << c.level << " index " << i;
      } else {
        EXPECT_EQ(count[i], 0) << "level " << c.level << " index " << i;
      }
  }
}

TEST(Skill, SameSeedSameChoices) {
  const Skill skill(6);
  EXPECT_EQ(choices(skill, Close, 300), choices(skill, Close, 300));
}

// A lower level searches less deep and scores more moves to choose among.
TEST(Skill, BoundsOfTheSearch) {
  for (int level = 1; level < 20; level++) {
    EXPECT_LE(Skill(level - 1).depth_limit(), Skill(level).depth_limit());
    EXPECT_GE(Skill(level - 1).candidate_count(), Skill(level).candidate_count());
  }
  EXPECT_EQ(Skill(0).depth_limit(), 1);
  EXPECT_GE(Skill(19).candidate_count(), 4);
}

// The range of "UCI_Elo" is the ladder's: its ends are levels 0 and 20, every rating between them a
// higher level than the one below it.
TEST(Skill, EloScaleCoversTheLevels) {
  const int minElo = Options.entry(OPT_UCI_ELO).option.min_value();
  const int maxElo = Options.entry(OPT_UCI_ELO).option.max_value();
  EXPECT_EQ(level_for_elo(minElo), 0);
  EXPECT_EQ(level_for_elo(minElo - 500), 0);
  EXPECT_EQ(level_for_elo(maxElo), Skill::MaxLevel);
  EXPECT_EQ(level_for_elo(maxElo + 500), Skill::MaxLevel);
  for (int elo = minElo + 1; elo <= maxElo; elo++)
    EXPECT_GT(level_for_elo(elo), level_for_elo(elo - 1)) << elo;
}

TEST(Skill, LimitStrengthMakesTheRatingDecide) {
  EXPECT_EQ(Skill::from_settings(false, 600, 12).value(), 12);
  EXPECT_EQ(Skill::from_settings(true, 600, 12).value(), 0);
  EXPECT_EQ(Skill::from_settings(true, 2600, 0).value(), Skill::MaxLevel);
}

// Through the binary: at every level (by "Skill Level" and by "UCI_Elo") and with any overhead,
// each kind of "go" gets exactly one bestmove, legal in the position, with a ponder move, if any,
// legal after it.
class LevelsEndToEnd : public testing::Test {
 protected:
  void check_one_legal_answer(EngineProcess& engine, Game& game, const std::string& context) {
    const std::vector<std::string> lines = engine.read_until("bestmove");
    const std::vector<std::string> w = words(lines.back());
    ASSERT_GE(w.size(), 2u) << context;
    ASSERT_TRUE(game.play(w[1])) << context << ": " << lines.back();
    if (w.size() >= 4) {
      EXPECT_NE(game.legal_move(w[3]), MOVE_NONE) << context << ": " << lines.back();
    }
    // Nothing more for this go: the next line is the answer to isready.
    engine.send("isready");
    EXPECT_EQ(engine.read_line(), std::optional<std::string>("readyok")) << context;
  }
};

TEST_F(LevelsEndToEnd, EveryGoGetsOneLegalBestmove) {
  const std::vector<std::vector<std::string>> settings = {
      {"Skill Level=0"},
      {"Skill Level=3", "Move Overhead=100"},
      {"Skill Level=10", "MultiPV=2"},
      {"Skill Level=19", "Move Overhead=5000"},
      {"UCI_LimitStrength=true", "UCI_Elo=1000"},
      {"UCI_LimitStrength=true", "UCI_Elo=1750", "Skill Level=0"},
      {"Move Overhead=300"},
  };
  const std::vector<std::string> gos = {
      "depth 4",     "movetime 100", "wtime 3000 btime 3000 winc 30 binc 30", "wtime 200 btime 200",
      "nodes 20000", "infinite",     "ponder wtime 1000 btime 1000"};
  for (const auto& options : settings) {
    EngineProcess engine;
    std::string context;
    for (const std::string& o : options) {
      const size_t eq = o.find('=');
      engine.send("setoption name " + o.substr(0, eq) + " value " + o.substr(eq + 1));
      context += o + " ";
    }
    engine.send("setoption name Threads value 1");
    Game game;
    for (const std::string& go : gos) {
      engine.send(game.command());
      engine.send("go " + go);
      if (go == "infinite" || starts_with(go, "ponder")) {
        // The answer waits for the front end however soon the bounded search ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < deadline)
          if (const std::optional<std::string> line = engine.read_line(EngineProcess::Timeout(50))) {
            ASSERT_FALSE(starts_with(*line, "bestmove")) << context << go;
          }
        engine.send(go == "infinite" ? "stop" : "ponderhit");
      }
      check_one_legal_answer(engine, game, context + "go " + go);
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), std::optional<int>(0)) << context;
  }
}

}  // namespace
