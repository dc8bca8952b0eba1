// Which idle thread may help which master, and which split point an idle thread joins, on a table
// of workers made up for each test: no thread runs, so every case is exactly the one described.
#include <gtest/gtest.h>

#include <vector>

#include "thread.h"

namespace {

// In static storage, as the engine's own: 16 workers with their split points' stacks.
Worker TableOfWorkers[MAX_SEARCH_THREADS];

class JoinSelection : public testing::Test {
 protected:
  void SetUp() override {
    for (Worker& w : TableOfWorkers) {
      w.state = THREAD_BUSY;
      w.splitPoint = nullptr;
      w.activeSplitPoints = 0;
      for (SplitPoint& sp : w.splitPoints) {
        sp.parent = nullptr;
        sp.depth = DEPTH_ZERO;
        sp.stopRequest = false;
        sp.movesLeft = false;
        for (std::atomic<bool>& worker : sp.workers)
          worker = false;
      }
    }
    pool.activeThreads = 4;
    pool.maxThreadsPerSplitPoint = 5;
  }

  // Opens the next split point of thread m, with moves left, the given depth and parent, and `workers`
  // helping there.
  SplitPoint& open(int m, Depth depth, SplitPoint* parent = nullptr, const std::vector<int>& workers = {}) {
    Worker& master = TableOfWorkers[m];
    SplitPoint& sp = master.splitPoints[master.activeSplitPoints++];
    sp.master = m;
    sp.depth = depth;
    sp.parent = parent;
    sp.movesLeft = true;
    for (int i : workers)
      sp.workers[i] = true;
    return sp;
  }

  ThreadsManager pool{TableOfWorkers};
};

TEST_F(JoinSelection, AnIdleThreadHelpsAnyoneUnlessItWaitsAtASplitPointOfItsOwn) {
  TableOfWorkers[1].state = THREAD_IDLE;
  TableOfWorkers[2].state = THREAD_IDLE;
  open(2, Depth(12), nullptr, {3});  // thread 2 waits at its own split point, where thread 3 helps

  EXPECT_TRUE(pool.thread_may_join(1, 0));
  EXPECT_FALSE(pool.thread_may_join(1, 1)) << "never its own helper";
  EXPECT_FALSE(pool.thread_may_join(0, 1)) << "busy";
  EXPECT_TRUE(pool.thread_may_join(2, 3)) << "helps the thread that works for it";
  EXPECT_FALSE(pool.thread_may_join(2, 0)) << "its own node would wait on another part of the tree";
  EXPECT_TRUE(pool.available_thread_for(0));

  TableOfWorkers[1].state = THREAD_RESERVED;
  EXPECT_FALSE(pool.thread_may_join(1, 0)) << "booked already";
  EXPECT_FALSE(pool.available_thread_for(0));
  EXPECT_TRUE(pool.available_thread_for(3));
}

// With two threads the other one can only be working for the waiting master, or idle at the top.
TEST_F(JoinSelection, WithTwoThreadsTheOtherIdleThreadMayAlwaysHelp) {
  pool.activeThreads = 2;
  TableOfWorkers[1].state = THREAD_IDLE;
  open(1, Depth(12));
  EXPECT_TRUE(pool.thread_may_join(1, 0));
  EXPECT_FALSE(pool.thread_may_join(0, 1));
  TableOfWorkers[0].state = THREAD_IDLE;
  EXPECT_TRUE(pool.thread_may_join(0, 1));
}

TEST_F(JoinSelection, ASplitPointTakesAHelperWhileItHasMovesRoomAndNoCutoff) {
  SplitPoint& sp = open(0, Depth(10), nullptr, {1, 2, 3});
  EXPECT_TRUE(pool.may_take_helper(sp)) << "the master and three helpers: room for a fifth";
  sp.workers[4] = true;
  pool.activeThreads = 5;
  EXPECT_FALSE(pool.may_take_helper(sp)) << "five threads already";
  sp.workers[4] = false;
  sp.movesLeft = false;
  EXPECT_FALSE(pool.may_take_helper(sp)) << "no move left";
  sp.movesLeft = true;
  sp.stopRequest = true;
  EXPECT_FALSE(pool.may_take_helper(sp)) << "failed high";
}

TEST_F(JoinSelection, AnIdleThreadJoinsTheDeepestSplitPointItMay) {
  open(0, Depth(10));
  SplitPoint& deepest = open(1, Depth(14));
  SplitPoint& deeperButDone = open(2, Depth(18));
  deeperButDone.movesLeft = false;
  open(2, Depth(20), &deeperButDone).stopRequest = true;
  EXPECT_EQ(pool.split_point_to_join(3), &deepest);
  deeperButDone.movesLeft = true;
  EXPECT_EQ(pool.split_point_to_join(3), &deeperButDone);
}

TEST_F(JoinSelection, AThreadWaitingAtItsOwnSplitPointJoinsOnlyBelowIt) {
  SplitPoint& own = open(0, Depth(8), nullptr, {1});
  SplitPoint& elsewhere = open(2, Depth(16));
  EXPECT_EQ(pool.split_point_to_join(0), nullptr) << "another part of the tree, however deep";

  SplitPoint& below = open(1, Depth(6), &own);
  SplitPoint& further = open(1, Depth(4), &below);
  EXPECT_EQ(pool.split_point_to_join(0), &below);
  below.movesLeft = false;
  EXPECT_EQ(pool.split_point_to_join(0), &further) << "below through the chain";
  EXPECT_EQ(pool.split_point_to_join(3), &elsewhere) << "a thread with no split point takes any";
}

}  // namespace
