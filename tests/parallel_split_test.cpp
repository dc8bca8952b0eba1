// The parallel search through the engine's own interface, in this process,
// where the thread manager tells what the output cannot: whether the threads
// shared any work.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "position.h"
#include "search.h"
#include "test_support.h"
#include "thread.h"
#include "tt.h"
#include "uci.h"

namespace {

const char* const Middlegame = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9";

class ParallelSearchSplits : public testing::Test {
 protected:
  // Searches the middlegame to `depth` iterations on `threads` threads splitting from 4 plies, from
  // an empty table; the best move it answers, which must be legal.
  std::string search(int threads, int depth) {
    SearchSettings settings = SearchSettings::from_options();
    settings.threads = threads;
    settings.minSplitDepth = 4;
    TT.clear();
    Position pos(Middlegame, false, 0);
    SearchLimits limits;
    limits.maxDepth = depth;

    std::ostringstream out;
    std::streambuf* original = std::cout.rdbuf(out.rdbuf());
    // The tests' standard input may be closed: its end must not stop the search.
    FrontEnd input(false);
    SearchContext context(limits, settings, input.signals, input);
    const bool goOn = think(pos, context);
    std::cout.rdbuf(original);
    EXPECT_TRUE(goOn);

    const std::string text = out.str();
    const size_t at = text.rfind("bestmove ");
    std::istringstream line(at == std::string::npos ? "" : text.substr(at + 9));
    std::string best;
    line >> best;
    Game game(Middlegame);
    EXPECT_TRUE(game.play(best)) << best;
    return best;
  }
};

// A parallel search that never split would search as one thread does, only slower.
TEST_F(ParallelSearchSplits, SeveralThreadsShareTheWorkOfADeepSearch) {
  search(4, 10);
  EXPECT_GT(ThreadsMgr.splitPointsOpened, 0);
}

// A thread that runs out of work finds another split point with moves left
// instead of waiting to be booked at a new one.
TEST_F(ParallelSearchSplits, IdleThreadsJoinSplitPointsThatStillHaveMoves) {
  search(4, 12);
  EXPECT_GT(ThreadsMgr.splitPointsJoined, 0);
}

TEST_F(ParallelSearchSplits, OneThreadNeverSplits) {
  search(4, 8);
  search(1, 10);
  EXPECT_EQ(ThreadsMgr.splitPointsOpened, 0);
}

}  // namespace
