// End-to-end tests of the search through the real binary: limits, the lines a
// front end sends during a search, mates, MultiPV, logs and whole games.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "move.h"
#include "movegen.h"
#include "position.h"
#include "search.h"
#include "test_support.h"

namespace {

typedef std::chrono::steady_clock Clock;

int ms_since(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string bestmove(const std::vector<std::string>& lines) {
  const std::vector<std::string> w = words(lines.back());
  return w.size() > 1 ? w[1] : "";
}

// The number of the last iteration started.
int last_iteration(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& line : lines)
    if (starts_with(line, "info depth ") && words(line).size() == 3)
      n = std::stoi(words(line)[2]);
  return n;
}

std::string last_score(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::vector<std::string> w = words(*it);
    for (size_t i = 0; i + 2 < w.size(); i++)
      if (w[i] == "score")
        return w[i + 1] + " " + w[i + 2];
  }
  return "";
}

// An engine on one thread, so that its results are repeatable.
class Search : public testing::Test {
 protected:
  void SetUp() override { engine.reply_to("setoption name Threads value 1"); }

  // Runs "go ..." and returns every line up to and including "bestmove".
  std::vector<std::string> go(const std::string& args,
                              EngineProcess::Timeout timeout = EngineProcess::DefaultTimeout) {
    engine.send("go " + args);
    return engine.read_until("bestmove", timeout);
  }

  EngineProcess engine;
};

TEST(ValueToUci, ScalesPawnsAndCountsMovesToMate) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{198, "cp 100"},     {-1, "cp 0"},       {-197, "cp -99"},  {0, "cp 0"},
               {29799, "cp 15050"}, {29995, "mate 3"},  {29999, "mate 1"}, {-29996, "mate -2"},
               {-30000, "mate 0"},  {29800, "mate 100"}};
  for (const auto& c : cases)
    EXPECT_EQ(value_to_uci(Value(c.value)), c.text) << c.value;
}

TEST_F(Search, DepthLimitEndsAfterThatIterationWithAPonderMove) {
  engine.send("position startpos");
  const std::vector<std::string> lines = go("depth 5");
  EXPECT_EQ(last_iteration(lines), 5);
  EXPECT_TRUE(starts_with(lines[lines.size() - 2], "info nodes "));

  const std::vector<std::string> w = words(lines.back());
  ASSERT_EQ(w.size(), 4u) << lines.back();
  EXPECT_EQ(w[2], "ponder");
  Game game;
  EXPECT_TRUE(game.play(w[1]) && game.play(w[3])) << lines.back();
}

TEST_F(Search, NodeAndTimeLimitsStopTheSearch) {
  engine.send("position startpos");
  const std::vector<std::string> lines = go("nodes 20000");
  const std::vector<std::string> report = words(lines[lines.size() - 2]);
  ASSERT_EQ(report[0] + report[1], "infonodes");
  const long nodes = std::stol(report[2]);
  EXPECT_GE(nodes, 20000);
  EXPECT_LT(nodes, 60000);

  const Clock::time_point start = Clock::now();
  go("movetime 500");
  EXPECT_GE(ms_since(start), 480);
  EXPECT_LT(ms_since(start), 2500);
}

// Numbers beyond 32 bits saturate and the keywords after them still count.
TEST_F(Search, HugeNumbersDoNotEndTheGoLine) {
  engine.send("position startpos");
  for (const char* args : {"wtime 99999999999 btime 60000 depth 2", "nodes 5000000000 depth 2"}) {
    const std::vector<std::string> lines = go(args);
    EXPECT_EQ(last_iteration(lines), 2) << args;
    EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << args;
  }
}

TEST_F(Search, SearchmovesRestrictsTheRootAndTakesLongLists) {
  engine.send("position startpos");
  std::string b = bestmove(go("depth 4 searchmoves a2a3 h2h3"));
  EXPECT_TRUE(b == "a2a3" || b == "h2h3") << b;

  std::string many = "depth 2 searchmoves";
  for (int i = 0; i < 2000; i++)
    many += i % 2 ? " h7h5" : " b1c3";  // the second is no legal move here
  b = bestmove(go(many));
  EXPECT_EQ(b, "b1c3");
}

TEST_F(Search, NoLegalMoveGivesTheMateOrStalemateLines) {
  const struct {
    const char* fen;
    const char* score;
  } cases[] = {{"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 1 score mate 0"},
               {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 1 score cp 0"}};
  for (const auto& c : cases) {
    engine.send(std::string("position fen ") + c.fen);
    const std::vector<std::string> lines = go("wtime 1000 btime 1000");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.score);
    EXPECT_TRUE(starts_with(lines[1], "info nodes 0 nps 0 time "));
    EXPECT_EQ(lines[2], "bestmove (none)");
  }
}

TEST_F(Search, FindsMatesWithTheirDistance) {
  const struct {
    const char* fen;
    const char* depth;
    const char* score;
  } cases[] = {
      {"7k/8/8/8/8/Q7/8/KQQQQQ2 w - - 0 1", "3", "mate 1"},  // the evaluation's clamp keeps mate above it
      {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "8", "mate 2"},
      {"k7/8/8/3K4/8/8/8/7R w - - 0 1", "10", "mate 3"},
      {"8/8/8/8/8/2k5/8/K1q5 w - - 0 1", "6", "mate -1"},
  };
  for (const auto& c : cases) {
    engine.send(std::string("position fen ") + c.fen);
    const std::vector<std::string> lines = go(std::string("depth ") + c.depth);
    EXPECT_EQ(last_score(lines), c.score) << c.fen;
    Game game(c.fen);
    const std::string b = bestmove(lines);
    ASSERT_TRUE(game.play(b)) << b;
    if (std::string(c.score) == "mate 1") {
      EXPECT_FALSE(game.has_legal_moves()) << b;
    }
  }
}

TEST_F(Search, MultiPVPrintsOneLinePerVariation) {
  engine.send("setoption name MultiPV value 3");
  engine.send("position startpos");
  const std::vector<std::string> lines = go("depth 6");
  // Iteration 1 reports its first move only.
  int pvLines = 0;
  const size_t second = std::find(lines.begin(), lines.end(), "info depth 2") - lines.begin();
  for (size_t i = second; i < lines.size(); i++) {
    const std::vector<std::string> w = words(lines[i]);
    if (w.size() < 7 || w[5] != "multipv")
      continue;
    EXPECT_EQ(w[6], std::to_string(pvLines % 3 + 1)) << lines[i];
    pvLines++;
  }
  EXPECT_GT(pvLines, 3);
  EXPECT_EQ(pvLines % 3, 0);
}

TEST_F(Search, InfiniteAndPonderWaitForTheFrontEnd) {
  // A mate in one is searched to the last iteration at once; the answer still waits.
  engine.send("position fen 7k/8/8/8/8/Q7/8/KQQQQQ2 w - - 0 1");
  engine.send("go infinite");
  engine.read_until("info nodes ");
  EXPECT_FALSE(engine.read_line(std::chrono::milliseconds(300)));
  engine.send("stop");
  EXPECT_TRUE(starts_with(engine.read_line().value_or(""), "bestmove "));

  engine.send("position startpos moves e2e4");
  engine.send("go ponder wtime 1000 btime 1000");
  std::optional<std::string> line;
  const Clock::time_point start = Clock::now();
  while ((line = engine.read_line(std::chrono::milliseconds(50))) || ms_since(start) < 1500)
    ASSERT_FALSE(line && starts_with(*line, "bestmove")) << "bestmove while pondering";
  engine.send("ponderhit");
  const std::vector<std::string> lines = engine.read_until("bestmove");
  Game game;
  game.play("e2e4");
  EXPECT_TRUE(game.play(bestmove(lines))) << lines.back();
}

// Front ends often send several lines at once; each must be acted on.
TEST_F(Search, LinesArrivingTogetherDuringASearchAreAllHandled) {
  engine.send("position startpos");
  engine.send("go infinite");
  engine.read_until("info depth 3");
  engine.send_raw("isready\r\nstop\r\n");
  std::vector<std::string> lines = engine.read_until("bestmove");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "readyok"), lines.end());

  engine.send("go infinite");
  engine.read_until("info depth 3");
  engine.send_raw("stop\nposition startpos moves e2e4\ngo depth 3\n");
  engine.read_until("bestmove");
  lines = engine.read_until("bestmove");
  Game game;
  game.play("e2e4");
  EXPECT_TRUE(game.play(bestmove(lines))) << lines.back();

  engine.send("go ponder");
  engine.read_until("info depth 3");
  engine.send_raw("ponderhit\nstop\n");
  engine.read_until("bestmove");

  engine.send("go infinite");
  engine.read_until("info depth 3");
  engine.send_raw("stop\nquit\n");
  engine.read_until("bestmove");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(Search, QuitOrEndOfInputDuringASearchAnswersAndExits) {
  engine.send("go infinite");
  engine.read_until("info depth 2");
  engine.send("quit");
  engine.read_until("bestmove");
  EXPECT_EQ(engine.wait_exit(), 0);

  EngineProcess other;
  other.send("go infinite");
  other.read_until("info depth 2");
  other.close_input();
  other.read_until("bestmove");
  EXPECT_EQ(other.wait_exit(), 0);
}

// Repetitions are looked up in a history that keeps the newest reversible
// plies; a game of many plies and a deep search must stay inside it.
TEST_F(Search, LongReversibleGameThenASearch) {
  Game game;
  std::string moves;
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  const char* pawns[] = {"a2a3", "a7a6", "b2b3", "b7b6", "c2c3", "c7c6", "h2h3", "h7h6"};
  for (int block = 0; block < 4; block++) {
    for (int i = 0; i < 96; i++) {
      ASSERT_TRUE(game.play(shuffle[i % 4]));
    }
    ASSERT_TRUE(game.play(pawns[2 * block]) && game.play(pawns[2 * block + 1]));
  }
  engine.send(game.command());
  const std::vector<std::string> lines = go("depth 10");
  EXPECT_TRUE(game.play(bestmove(lines))) << lines.back();
}

TEST_F(Search, SearchLogIsWrittenOrSilentlySkipped) {
  const std::string path = testing::TempDir() + "veltrane_search_log.txt";
  std::remove(path.c_str());
  engine.send("setoption name Use Search Log value true");
  engine.send("setoption name Search Log Filename value " + path);
  engine.send("position startpos");
  go("depth 4");
  std::ifstream log(path);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Searching: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\ninfinite: 0 "
                            "ponder: 0 time: 0 increment: 0 moves to go: 0"),
            std::string::npos);
  EXPECT_NE(text.str().find("\nBest move: "), std::string::npos);
  EXPECT_NE(text.str().find("\nPonder move: "), std::string::npos);
  std::remove(path.c_str());

  engine.send("setoption name Search Log Filename value /nonexistent-folder/log.txt");
  EXPECT_TRUE(starts_with(go("depth 4").back(), "bestmove "));
}

TEST(HashOption, TakesEffectAtTheNextSearch) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory grows with the table";
#endif
  long resident[2];
  const int sizes[2] = {16, 256};
  for (int i = 0; i < 2; i++) {
    EngineProcess engine;
    engine.send("setoption name Threads value 1");
    engine.send("setoption name Hash value " + std::to_string(sizes[i]));
    engine.send("go depth 1");
    engine.read_until("bestmove");
    resident[i] = engine.resident_mb();
  }
  EXPECT_GT(resident[1] - resident[0], 200);
  EXPECT_LT(resident[1] - resident[0], 300);
}

// The table's pages are touched once it is needed, not at start-up nor at a "setoption" that a
// front end may follow with another: the default table, freed untouched, leaves the resident size
// as it was. "isready" answers once the table is ready, so no search pays for it.
TEST(HashOption, TableIsMadeWhenNeededAndReadyByIsready) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory grows with the table";
#endif
  EngineProcess engine;
  const auto resident_after = [&engine](const std::string& command, const std::string& answer) {
    engine.send(command);
    engine.read_until(answer);
    return engine.resident_mb();
  };
  const long started = resident_after("uci", "uciok");
  engine.send("setoption name Hash value 256");
  const long sized = resident_after("uci", "uciok");
  EXPECT_GT(sized - started, -16);
  EXPECT_LT(sized - started, 100);
  EXPECT_GT(resident_after("isready", "readyok") - sized, 200);
}

// Self-play at a fast clock: every move legal, no clock overrun beyond 100 ms.
void play_timed_game(Game& game) {
  const bool chess960 = game.pos.is_chess960();
  EngineProcess engine;
  engine.send("setoption name Threads value 1");
  engine.send("setoption name UCI_Chess960 value " + std::string(chess960 ? "true" : "false"));
  int clock[2] = {2000, 2000};
  const int increment = 20;
  for (int ply = 0; ply < 150 && game.has_legal_moves(); ply++) {
    const Color us = game.pos.side_to_move();
    engine.send(game.command());
    const Clock::time_point start = Clock::now();
    engine.send("go wtime " + std::to_string(clock[WHITE]) + " btime " + std::to_string(clock[BLACK]) +
                " winc 20 binc 20");
    const std::vector<std::string> lines = engine.read_until("bestmove");
    const int used = ms_since(start);
    ASSERT_LE(used, clock[us] + 100) << "ply " << ply;
    clock[us] = std::max(clock[us] - used, 0) + increment;
    ASSERT_TRUE(game.play(bestmove(lines))) << "ply " << ply << ": " << lines.back();
  }
}

TEST(SelfPlay, FastGameIsLegalAndKeepsTheClock) {
  Game game;
  play_timed_game(game);
}

TEST(SelfPlay, FastChess960GameIsLegalAndKeepsTheClock) {
  Game game("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true);
  play_timed_game(game);
}

// Searches with several threads: every search ends with a legal move, and the engine exits cleanly
// with nothing on standard error (where a ThreadSanitizer build reports races).
class ParallelSearch : public testing::Test {
 protected:
  void TearDown() override {
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), std::optional<int>(0));
    EXPECT_EQ(engine.error_output(), "");
  }

  void set_threads(int threads, bool sleeping = false) {
    engine.send("setoption name Threads value " + std::to_string(threads));
    engine.send("setoption name Use Sleeping Threads value " + std::string(sleeping ? "true" : "false"));
  }

  // Searches the position for `go` and checks that the best move is legal there.
  void search_legally(Game& game, const std::string& go) {
    engine.send(game.command());
    engine.send(go);
    const std::vector<std::string> lines = engine.read_until("bestmove");
    EXPECT_TRUE(game.play(bestmove(lines))) << game.command() << ": " << lines.back();
  }

  EngineProcess engine;
};

const char* const ParallelTestFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "8/8/3k1p2/2pb4/4p1PP/pP1pK3/P2N4/8 w - - 0 41",
    "4rk1r/qp1b1ppp/p2p4/4pN2/1P2P1n1/3Q4/P1PR1PPP/1K3B1R b - - 4 20",
};

TEST_F(ParallelSearch, EveryThreadCountAndIdleModeEndsWithALegalMove) {
  for (int threads : {2, 4, 8})
    for (bool sleeping : {false, true}) {
      SCOPED_TRACE("Threads " + std::to_string(threads) + (sleeping ? ", sleeping" : ", spinning"));
      set_threads(threads, sleeping);
      for (const char* fen : ParallelTestFens) {
        Game game(fen);
        search_legally(game, "go movetime 250");
      }
    }
}

TEST_F(ParallelSearch, ThreadCountChangesBetweenSearches) {
  for (int threads : {16, 1, 7}) {
    SCOPED_TRACE("Threads " + std::to_string(threads));
    set_threads(threads);
    Game game(ParallelTestFens[1]);
    search_legally(game, "go depth 9");
  }
}

// The count the main thread reports takes in its helpers' nodes as they leave its split points and
// loses none of its own at a split: it never goes down, and a node limit stops the search at it.
TEST_F(ParallelSearch, NodeCountsOnlyGrowAndReachTheLimit) {
  set_threads(8);
  engine.send("setoption name Minimum Split Depth value 4");
  engine.send(std::string("position fen ") + ParallelTestFens[1]);
  // The "nodes" figures of a search's info lines, in order.
  const auto counts = [this](const std::string& go) {
    engine.send(go);
    std::vector<int64_t> found;
    for (const std::string& line : engine.read_until("bestmove")) {
      const std::vector<std::string> w = words(line);
      const auto at = std::find(w.begin(), w.end(), "nodes");
      if (at != w.end() && at + 1 != w.end())
        found.push_back(std::stoll(*(at + 1)));
    }
    return found;
  };
  const std::vector<int64_t> deep = counts("go depth 10"), limited = counts("go nodes 300000");
  ASSERT_FALSE(deep.empty() || limited.empty());
  EXPECT_TRUE(std::is_sorted(deep.begin(), deep.end()));
  EXPECT_TRUE(std::is_sorted(limited.begin(), limited.end()));
  EXPECT_GE(limited.back(), 300000);
}

// What a front end relies on: no answer before "stop", then exactly one, legal here, with a ponder
// move legal after it if there is one. The time from "stop" to "bestmove" is printed, not tested:
// it depends on the machine's load.
TEST_F(ParallelSearch, StopEndsAManyThreadedSearch) {
  for (bool sleeping : {false, true}) {
    SCOPED_TRACE(sleeping ? "sleeping" : "spinning");
    set_threads(8, sleeping);
    Game game(ParallelTestFens[1]);
    engine.send(game.command());
    engine.send("go infinite");
    for (const std::string& line : engine.read_until("info depth 8"))
      ASSERT_FALSE(starts_with(line, "bestmove")) << "before stop";
    const Clock::time_point start = Clock::now();
    engine.send("stop");
    const std::vector<std::string> answer = words(engine.read_until("bestmove").back());
    std::printf("Threads 8%s: bestmove %d ms after stop\n", sleeping ? ", sleeping" : "", ms_since(start));
    for (const std::string& line : engine.reply_to("stop"))
      EXPECT_FALSE(starts_with(line, "bestmove")) << "a second answer";

    ASSERT_TRUE(answer.size() == 2 || answer.size() == 4) << testing::PrintToString(answer);
    EXPECT_TRUE(game.play(answer[1])) << answer[1];
    if (answer.size() == 4) {
      EXPECT_EQ(answer[2], "ponder");
      EXPECT_TRUE(game.play(answer[3])) << answer[3];
    }
  }
}

TEST(ParallelSearchQuit, QuitDuringAManyThreadedSearchExitsAfterBestmove) {
  EngineProcess engine;
  engine.send("setoption name Threads value 8");
  engine.send("go infinite");
  engine.read_until("info depth 8");
  engine.send("quit");
  EXPECT_TRUE(starts_with(engine.read_until("bestmove").back(), "bestmove "));
  EXPECT_EQ(engine.wait_exit(), std::optional<int>(0));
  EXPECT_EQ(engine.error_output(), "");
}

// One thread never splits: the tree, and so the node count, is the one of an engine that never had
// more threads.
TEST(ParallelSearchOneThread, SearchesTheSameTreeAfterMoreThreads) {
  std::vector<std::string> searches[2];
  for (int i = 0; i < 2; i++) {
    EngineProcess engine;
    if (i == 1)
      engine.send("setoption name Threads value 8");
    engine.send("setoption name Threads value 1");
    engine.send("position fen " + std::string(ParallelTestFens[1]));
    engine.send("go depth 10");
    searches[i] = engine.read_until("bestmove");
  }
  // "info nodes N nps ... time ...": only the count is repeatable.
  const auto nodes = [](const std::vector<std::string>& lines) {
    return lines.size() < 2 ? std::string() : words(lines[lines.size() - 2])[2];
  };
  EXPECT_EQ(nodes(searches[0]), nodes(searches[1]));
  EXPECT_EQ(searches[0].back(), searches[1].back());
}

}  // namespace
