// Time budget, the importance curve, the poll interval and input polling.
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "misc.h"
#include "position.h"
#include "timeman.h"
#include "ucioption.h"

namespace {

const char* const StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(MoveImportance, PassesThroughItsRowsAndNeverIncreases) {
  const int rows[][2] = {{0, 7780},   {19, 7780}, {20, 7778}, {30, 7757},  {40, 7627},  {50, 7308},
                         {60, 6841},  {70, 6152}, {80, 5364}, {100, 3765}, {120, 2538}, {140, 1702},
                         {160, 1160}, {200, 591}, {250, 247}, {300, 105},  {350, 41},   {400, 15},
                         {450, 6},    {500, 2},   {505, 1},   {511, 1}};
  for (auto r : rows)
    EXPECT_EQ(move_importance(r[0]), r[1]) << "ply " << r[0];
  for (int ply = 1; ply < 512; ply++)
    EXPECT_LE(move_importance(ply), move_importance(ply - 1)) << "ply " << ply;
  EXPECT_EQ(move_importance(10000), 1);
}

// Budgets with the default options (horizon 40, base 200, move 70, minimum 20).
class BudgetTest : public ::testing::Test {
 protected:
  void TearDown() override { Options.set(OPT_PONDER, "true"); }

  std::pair<int, int> budget(int myTime, int myInc, int movesToGo, int ply, bool ponder) {
    Options.set(OPT_PONDER, ponder ? "true" : "false");
    TimeManager tm;
    tm.init(myTime, myInc, movesToGo, ply);
    EXPECT_EQ(tm.unstablePvExtraTime, 0);
    return {tm.optimumTime, tm.maximumTime};
  }
};

TEST_F(BudgetTest, ExactBudgets) {
  const struct {
    int myTime, myInc, movesToGo, ply;
    bool ponder;
    int optimum, maximum;
  } cases[] = {
      // Ply 0, no increment, no control: the minimum over 50 horizons.
      {60000, 0, 0, 0, false, 1336, 3794},
      {60000, 0, 0, 0, true, 1670, 3794},  // Ponder adds a quarter
      // One move to go: both shares are 1, so myTime - 200 - 70 + 20;
      // the Ponder quarter is capped by the maximum.
      {60000, 0, 1, 0, false, 59750, 59750},
      {60000, 0, 1, 0, true, 59750, 59750},
      {180000, 2000, 30, 60, false, 11521, 31456},
      {180000, 2000, 0, 60, true, 13385, 29721},
      // A negative number of moves to go is no control at all.
      {60000, 0, -1, 0, false, 1336, 3794},
      // Large clocks: the Ponder quarter, and myTime + myInc * (h - 1), would
      // overflow 32 bits. (The float keeps 24 bits: 1999999730 reads as ...744.)
      {2000000000, 0, 1, 0, true, 1999999764, 1999999764},
      {2000000000, 2000000000, 0, 0, true, 1999999764, 1999999764},
      {30000000, 0, 1, 0, true, 29999750, 29999750},
      // Little time left: hypTime is 0 and the budget is the minimum thinking
      // time, but never more than the clock itself holds; no time at all (or
      // less) gives 0, so the search stops at its first poll.
      {100, 0, 0, 0, true, 20, 20},
      {0, 0, 0, 0, true, 0, 0},
      {-500, 0, 0, 0, true, 0, 0},
  };
  for (const auto& c : cases) {
    const auto [optimum, maximum] = budget(c.myTime, c.myInc, c.movesToGo, c.ply, c.ponder);
    EXPECT_EQ(optimum, c.optimum) << c.myTime << " " << c.myInc << " " << c.movesToGo << " " << c.ply;
    EXPECT_EQ(maximum, c.maximum) << c.myTime << " " << c.myInc << " " << c.movesToGo << " " << c.ply;
  }
}

TEST_F(BudgetTest, InstabilityExtraSaturates) {
  TimeManager tm;
  tm.optimumTime = 29999750;
  tm.pv_instability(3, 2);
  EXPECT_EQ(tm.unstablePvExtraTime, 3 * 14999875 + 2 * 9999916);
  EXPECT_EQ(tm.available_time(), 29999750 + 64999457);
  tm.pv_instability(150, 0);
  EXPECT_EQ(tm.unstablePvExtraTime, INT_MAX);
  EXPECT_EQ(tm.available_time(), INT_MAX);
}

TEST(NodesPerSecond, NoTimeGivesZero) {
  EXPECT_EQ(nodes_per_second(123456, 0), 0);
  EXPECT_EQ(nodes_per_second(123456, -5), 0);
  EXPECT_EQ(nodes_per_second(123456, 1000), 123456);
  EXPECT_EQ(nodes_per_second(1000, 3), 333333);
  EXPECT_EQ(nodes_per_second(int64_t(1) << 40, 1), INT_MAX);

  Position pos(StartFEN, false, 0);
  pos.set_nodes_searched(5000);
  SearchStartTime = get_system_time() + 1000;  // a clock that went back
  EXPECT_EQ(nps(pos), 0);
}

TEST(PollInterval, FollowsNodeLimitThenClock) {
  const struct {
    int maxNodes, myTime, interval;
  } cases[] = {{500, 0, 500},   {500, 100, 500}, {100000, 0, 30000}, {0, 999, 1000}, {0, -50, 1000},
               {0, 1000, 5000}, {0, 4999, 5000}, {0, 5000, 30000},   {0, 0, 30000}};
  for (auto c : cases) {
    MaxNodes = c.maxNodes;
    set_poll_interval(c.myTime);
    EXPECT_EQ(NodesBetweenPolls, c.interval) << c.maxNodes << " " << c.myTime;
  }
  MaxNodes = 0;
}

// Standard input is replaced by a pipe the test writes to.
class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setvbuf(stdin, nullptr, _IONBF, 0);  // as the engine's start-up does
    savedStdin = dup(STDIN_FILENO);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    writeEnd = fds[1];
    clearerr(stdin);
    std::cin.clear();

    StopRequest = QuitRequest = Pondering = StopOnPonderhit = false;
    FirstRootMove = AspirationFailLow = SendSearchedNodes = UseTimeManagement = false;
    ExactMaxTime = MaxNodes = 0;
    TimeMgr = TimeManager();
    start_clock_ms_ago(0);
    poll(pos);  // a poll before the first second resets the once-a-second report
  }

  void TearDown() override {
    end_input();
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    clearerr(stdin);
    std::cin.clear();
    StopRequest = QuitRequest = Pondering = SendSearchedNodes = false;
    ExactMaxTime = MaxNodes = 0;
    QuitOnEndOfInput = true;
  }

  void send(const std::string& text) {
    ASSERT_EQ(write(writeEnd, text.data(), text.size()), ssize_t(text.size()));
  }

  void end_input() {
    if (writeEnd >= 0)
      close(writeEnd);
    writeEnd = -1;
  }

  static void start_clock_ms_ago(int ms) { SearchStartTime = get_system_time() - ms; }

  Position pos{StartFEN, false, 0};
  int savedStdin = -1;
  int writeEnd = -1;
};

TEST_F(PollTest, OtherLinesAreReadAndDiscarded) {
  for (const char* line : {"go", "Stop", "stopp", ""}) {
    send(std::string(line) + "\n");
    poll(pos);
    EXPECT_FALSE(StopRequest || QuitRequest) << '"' << line << '"';
    EXPECT_FALSE(data_available()) << '"' << line << '"';
  }
}

// A front end may end lines with CR LF or pad them; "isready" must be answered
// during a search; lines behind a "stop" belong to the command loop.
TEST_F(PollTest, ReadsPendingLinesUpToStopAndAnswersIsready) {
  std::ostringstream out;
  std::streambuf* original = std::cout.rdbuf(out.rdbuf());
  send("isready\r\n go \n stop \r\nposition startpos\n");
  poll(pos);
  std::cout.rdbuf(original);

  EXPECT_EQ(out.str(), "readyok\n");
  EXPECT_TRUE(StopRequest);
  EXPECT_FALSE(QuitRequest);
  std::string rest;
  ASSERT_TRUE(std::getline(std::cin, rest));
  EXPECT_EQ(rest, "position startpos");

  StopRequest = false;
  send("quit\r\n");
  poll(pos);
  EXPECT_TRUE(StopRequest && QuitRequest);
}

TEST_F(PollTest, StopEndsPonderingAndTheSearch) {
  Pondering = true;
  send("stop\n");
  poll(pos);
  EXPECT_TRUE(StopRequest);
  EXPECT_FALSE(Pondering || QuitRequest);
}

TEST_F(PollTest, PonderhitStopsOnlyWhenAskedTo) {
  Pondering = true;
  send("ponderhit\n");
  poll(pos);
  EXPECT_FALSE(Pondering || StopRequest);

  Pondering = StopOnPonderhit = true;
  send("ponderhit\n");
  poll(pos);
  EXPECT_FALSE(Pondering);
  EXPECT_TRUE(StopRequest);
}

TEST_F(PollTest, QuitAndEndOfInputStopAndQuit) {
  Pondering = true;
  send("quit\n");
  poll(pos);
  EXPECT_TRUE(StopRequest && QuitRequest);
  EXPECT_FALSE(Pondering);

  StopRequest = QuitRequest = false;
  end_input();
  poll(pos);
  EXPECT_TRUE(StopRequest && QuitRequest);
}

// With the switch off, end of input neither stops nor quits, poll returns although the input
// stays readable, and the clock still counts; a "quit" line still quits.
TEST_F(PollTest, EndOfInputCanBeOtherThanQuit) {
  QuitOnEndOfInput = false;
  ExactMaxTime = 2000;
  end_input();
  poll(pos);
  EXPECT_FALSE(StopRequest || QuitRequest);
  start_clock_ms_ago(2000);
  poll(pos);
  EXPECT_TRUE(StopRequest);
  EXPECT_FALSE(QuitRequest);
}

TEST_F(PollTest, QuitLineQuitsWhateverEndOfInputMeans) {
  QuitOnEndOfInput = false;
  send("quit\n");
  poll(pos);
  EXPECT_TRUE(StopRequest && QuitRequest);
}

TEST_F(PollTest, ClockAndLimitsStopTheSearch) {
  UseTimeManagement = true;
  TimeMgr.optimumTime = 1000;
  TimeMgr.maximumTime = 3000;
  const struct {
    int elapsed;
    bool firstRootMove, failLow, pondering;
    bool stop;
  } cases[] = {
      {1500, true, false, false, true},    // first root move past the available time
      {1500, false, false, false, false},  // later moves run to the maximum
      {1500, true, true, false, false},    // after a fail low too
      {3500, false, false, false, true},   // past the maximum
      {3500, false, false, true, false},   // no limit while pondering
  };
  for (auto c : cases) {
    StopRequest = false;
    FirstRootMove = c.firstRootMove;
    AspirationFailLow = c.failLow;
    Pondering = c.pondering;
    start_clock_ms_ago(c.elapsed);
    poll(pos);
    EXPECT_EQ(bool(StopRequest), c.stop) << c.elapsed << c.firstRootMove << c.failLow << c.pondering;
  }

  UseTimeManagement = false;
  Pondering = false;
  StopRequest = false;
  ExactMaxTime = 2000;
  start_clock_ms_ago(1500);
  poll(pos);
  EXPECT_FALSE(StopRequest);
  start_clock_ms_ago(2000);
  poll(pos);
  EXPECT_TRUE(StopRequest);

  StopRequest = false;
  ExactMaxTime = 0;
  MaxNodes = 500;
  pos.set_nodes_searched(499);
  poll(pos);
  EXPECT_FALSE(StopRequest);
  pos.set_nodes_searched(500);
  poll(pos);
  EXPECT_TRUE(StopRequest);
}

TEST_F(PollTest, NodeReportAboutOnceASecond) {
  start_clock_ms_ago(1200);
  poll(pos);
  EXPECT_TRUE(SendSearchedNodes);
  SendSearchedNodes = false;
  start_clock_ms_ago(1900);
  poll(pos);
  EXPECT_FALSE(SendSearchedNodes);
  start_clock_ms_ago(2300);
  poll(pos);
  EXPECT_TRUE(SendSearchedNodes);
}

TEST_F(PollTest, WaitReturnsOnStopPonderhitOrQuit) {
  send("go\nisready\nponderhit\nstop\nquit\n");
  wait_for_stop_or_ponderhit();
  EXPECT_FALSE(QuitRequest);
  wait_for_stop_or_ponderhit();
  EXPECT_FALSE(QuitRequest);
  wait_for_stop_or_ponderhit();
  EXPECT_TRUE(QuitRequest);

  QuitRequest = false;
  send("foo\n");
  end_input();
  wait_for_stop_or_ponderhit();
  EXPECT_TRUE(QuitRequest);
}

}  // namespace
