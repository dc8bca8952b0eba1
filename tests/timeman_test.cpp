// Time budget, the importance curve, the poll interval, and the polls of a search: its input and
// its clock.
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "misc.h"
#include "platform.h"
#include "search.h"
#include "timeman.h"
#include "uci.h"

namespace {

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
  std::pair<int, int> budget(int myTime, int myInc, int movesToGo, int ply, bool ponder) {
    options.ponder = ponder;
    TimeManager tm;
    tm.init(options, myTime, myInc, movesToGo, ply);
    EXPECT_EQ(tm.unstablePvExtraTime, 0);
    return {tm.optimumTime, tm.maximumTime};
  }

  TimeOptions options = SearchSettings::from_options().time;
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

// The overhead comes off this move's clock and off every move planned for: one move to go leaves
// myTime - 200 - 70 - overhead + 20, a clock below the overhead leaves nothing, and a larger
// overhead never leaves more.
TEST_F(BudgetTest, MoveOverheadComesOffTheBudget) {
  options.moveOverhead = 100;
  EXPECT_EQ(budget(60000, 0, 1, 0, false), std::make_pair(59650, 59650));
  EXPECT_EQ(budget(80, 0, 0, 30, true), std::make_pair(0, 0));
  EXPECT_EQ(budget(80, 1000, 1, 30, false), std::make_pair(0, 0));

  const int clocks[][3] = {{1000, 10, 0}, {1000, 100, 0}, {60000, 0, 0}, {300000, 3000, 40}, {5000, 0, 10}};
  for (const auto& c : clocks) {
    std::pair<int, int> previous = {INT_MAX, INT_MAX};
    for (const char* overhead : {"0", "10", "50", "200", "5000"}) {
      options.moveOverhead = std::atoi(overhead);
      const std::pair<int, int> b = budget(c[0], c[1], c[2], 40, false);
      EXPECT_LE(b.first, previous.first) << c[0] << "+" << c[1] << " overhead " << overhead;
      EXPECT_LE(b.second, previous.second) << c[0] << "+" << c[1] << " overhead " << overhead;
      EXPECT_LE(b.second, std::max(c[0] - std::atoi(overhead), 0));
      previous = b;
    }
  }
}

// A best move that keeps changing earns more time, a change in the current
// iteration more than one in the previous; a stable one none; a huge extra
// saturates instead of wrapping to a negative time.
TEST_F(BudgetTest, ChangingBestMoveEarnsMoreTimeWithoutOverflow) {
  TimeManager tm;
  tm.optimumTime = 29999750;
  const auto available = [&](int cur, int prev) {
    tm.pv_instability(cur, prev);
    return tm.available_time();
  };
  EXPECT_EQ(available(0, 0), tm.optimumTime);
  EXPECT_GT(available(1, 0), available(0, 1));
  EXPECT_GT(available(0, 1), available(0, 0));
  EXPECT_GT(available(3, 2), available(2, 2));
  EXPECT_GT(available(3, 2), available(3, 1));
  EXPECT_EQ(available(150, 0), INT_MAX);
  EXPECT_EQ(tm.unstablePvExtraTime, INT_MAX);
}

TEST(NodesPerSecond, NoTimeGivesZero) {
  EXPECT_EQ(nodes_per_second(123456, 0), 0);
  EXPECT_EQ(nodes_per_second(123456, -5), 0);
  EXPECT_EQ(nodes_per_second(123456, 1000), 123456);
  EXPECT_EQ(nodes_per_second(1000, 3), 333333);
  EXPECT_EQ(nodes_per_second(int64_t(1) << 40, 1), INT_MAX);
}

// A small node limit is checked after at most that many nodes, whatever the
// clock; the less time is left on a clock, the more often it is checked; no
// clock (0) is checked least often.
TEST(PollInterval, SmallNodeLimitsAndShortClocksArePolledOften) {
  const auto interval = nodes_between_polls;
  for (int limit : {1, 500, 29999})
    for (int myTime : {0, 100, 60000})
      EXPECT_LE(interval(limit, myTime), limit) << limit << " " << myTime;

  const int clocks[] = {-50, 1, 999, 1000, 4999, 5000, 60000, 100000000};
  for (int i = 1; i < 8; i++)
    EXPECT_LE(interval(0, clocks[i - 1]), interval(0, clocks[i])) << clocks[i];
  EXPECT_LT(interval(0, 999), interval(0, 1000));
  EXPECT_LT(interval(0, 4999), interval(0, 5000));
  EXPECT_EQ(interval(0, 0), interval(0, 100000000));
  EXPECT_EQ(interval(100000, 999), interval(0, 0));  // a large node limit leaves the clock's interval
}

// The polls of a search with standard input replaced by a pipe the test writes to: the front end
// that reads it, and a search context polling it with no time limit of its own.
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
    cx.poll(nodes);  // a poll before the first second resets the once-a-second report
  }

  void TearDown() override {
    end_input();
    // What a test left unread must not reach the next test.
    for (std::string line; read_input_line(line);) {
    }
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    clearerr(stdin);
    std::cin.clear();
  }

  void send(const std::string& text) {
    ASSERT_EQ(write(writeEnd, text.data(), text.size()), ssize_t(text.size()));
  }

  void end_input() {
    if (writeEnd >= 0)
      close(writeEnd);
    writeEnd = -1;
  }

  void start_clock_ms_ago(int ms) { cx.startTime = get_system_time() - ms; }

  int64_t nodes = 0;  // the search's node count as the polls see it
  int savedStdin = -1;
  int writeEnd = -1;
  FrontEnd input{true};
  SearchSignals& signals = input.signals;
  SearchLimits limits = no_limit();
  SearchContext cx{limits, SearchSettings::from_options(), signals, input};

 private:
  static SearchLimits no_limit() {
    SearchLimits l;
    l.infinite = true;
    return l;
  }
};

TEST_F(PollTest, OtherLinesAreReadAndKept) {
  for (const char* line : {"go", "Stop", "stopp", ""}) {
    send(std::string(line) + "\n");
    cx.poll(nodes);
    EXPECT_FALSE(signals.stopRequest || signals.quitRequest) << '"' << line << '"';
    EXPECT_FALSE(data_available()) << '"' << line << '"';
  }
}

// A front end may end lines with CR LF or pad them; "isready" must be answered
// during a search; lines behind a "stop" belong to the command loop.
TEST_F(PollTest, ReadsPendingLinesUpToStopAndAnswersIsready) {
  std::ostringstream out;
  std::streambuf* original = std::cout.rdbuf(out.rdbuf());
  send("isready\r\n go \n stop \r\nposition startpos\n");
  cx.poll(nodes);
  std::cout.rdbuf(original);

  EXPECT_EQ(out.str(), "readyok\n");
  EXPECT_TRUE(signals.stopRequest);
  EXPECT_FALSE(signals.quitRequest);
  // The command loop gets the line kept during the search, then the one after "stop".
  std::string line;
  ASSERT_TRUE(input.next_line(line));
  EXPECT_EQ(line, " go ");
  ASSERT_TRUE(input.next_line(line));
  EXPECT_EQ(line, "position startpos");

  signals.stopRequest = false;
  send("quit\r\n");
  cx.poll(nodes);
  EXPECT_TRUE(signals.stopRequest && signals.quitRequest);
}

TEST_F(PollTest, StopEndsPonderingAndTheSearch) {
  signals.pondering = true;
  send("stop\n");
  cx.poll(nodes);
  EXPECT_TRUE(signals.stopRequest);
  EXPECT_FALSE(signals.pondering || signals.quitRequest);
}

TEST_F(PollTest, PonderhitStopsOnlyWhenAskedTo) {
  signals.pondering = true;
  send("ponderhit\n");
  cx.poll(nodes);
  EXPECT_FALSE(signals.pondering || signals.stopRequest);

  signals.pondering = signals.stopOnPonderhit = true;
  send("ponderhit\n");
  cx.poll(nodes);
  EXPECT_FALSE(signals.pondering);
  EXPECT_TRUE(signals.stopRequest);
}

TEST_F(PollTest, QuitAndEndOfInputStopAndQuit) {
  signals.pondering = true;
  send("quit\n");
  cx.poll(nodes);
  EXPECT_TRUE(signals.stopRequest && signals.quitRequest);
  EXPECT_FALSE(signals.pondering);

  signals.stopRequest = signals.quitRequest = false;
  end_input();
  cx.poll(nodes);
  EXPECT_TRUE(signals.stopRequest && signals.quitRequest);
}

// With the switch off, end of input neither stops nor quits, poll returns although the input
// stays readable, and the clock still counts; a "quit" line still quits.
TEST_F(PollTest, EndOfInputCanBeOtherThanQuit) {
  FrontEnd bench(false);
  SearchLimits moveTime;
  moveTime.maxTime = 2000;
  SearchContext timed(moveTime, SearchSettings::from_options(), bench.signals, bench);
  end_input();
  timed.poll(nodes);
  EXPECT_FALSE(bench.signals.stopRequest || bench.signals.quitRequest);
  timed.startTime = get_system_time() - 2000;
  timed.poll(nodes);
  EXPECT_TRUE(bench.signals.stopRequest);
  EXPECT_FALSE(bench.signals.quitRequest);
}

TEST_F(PollTest, QuitLineQuitsWhateverEndOfInputMeans) {
  FrontEnd bench(false);
  SearchContext other(limits, SearchSettings::from_options(), bench.signals, bench);
  send("quit\n");
  other.poll(nodes);
  EXPECT_TRUE(bench.signals.stopRequest && bench.signals.quitRequest);
}

TEST_F(PollTest, ClockAndLimitsStopTheSearch) {
  SearchLimits clock;  // a game on the clock
  SearchContext game(clock, SearchSettings::from_options(), signals, input);
  ASSERT_TRUE(game.useTimeManagement);
  game.time.optimumTime = 1000;
  game.time.maximumTime = 3000;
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
    signals.stopRequest = false;
    game.firstRootMove = c.firstRootMove;
    game.aspirationFailLow = c.failLow;
    signals.pondering = c.pondering;
    game.startTime = get_system_time() - c.elapsed;
    game.poll(nodes);
    EXPECT_EQ(bool(signals.stopRequest), c.stop) << c.elapsed << c.firstRootMove << c.failLow << c.pondering;
  }

  signals.pondering = false;
  signals.stopRequest = false;
  limits.maxTime = 2000;
  start_clock_ms_ago(1500);
  cx.poll(nodes);
  EXPECT_FALSE(signals.stopRequest);
  start_clock_ms_ago(2000);
  cx.poll(nodes);
  EXPECT_TRUE(signals.stopRequest);

  signals.stopRequest = false;
  limits.maxTime = 0;
  limits.maxNodes = 500;
  nodes = 499;
  cx.poll(nodes);
  EXPECT_FALSE(signals.stopRequest);
  nodes = 500;
  cx.poll(nodes);
  EXPECT_TRUE(signals.stopRequest);
}

TEST_F(PollTest, NodeReportAboutOnceASecond) {
  start_clock_ms_ago(1200);
  cx.poll(nodes);
  EXPECT_TRUE(cx.sendSearchedNodes);
  cx.sendSearchedNodes = false;
  start_clock_ms_ago(1900);
  cx.poll(nodes);
  EXPECT_FALSE(cx.sendSearchedNodes);
  start_clock_ms_ago(2300);
  cx.poll(nodes);
  EXPECT_TRUE(cx.sendSearchedNodes);
}

TEST_F(PollTest, NoTimeGivesNoSpeed) {
  nodes = 5000;
  cx.startTime = get_system_time() + 1000;  // a clock that went back
  EXPECT_EQ(cx.nps(nodes), 0);
}

TEST_F(PollTest, WaitReturnsOnStopPonderhitOrQuit) {
  send("isready\nponderhit\nstop\nquit\n");
  input.wait_for_stop_or_ponderhit(signals);
  EXPECT_FALSE(signals.quitRequest);
  input.wait_for_stop_or_ponderhit(signals);
  EXPECT_FALSE(signals.quitRequest);
  input.wait_for_stop_or_ponderhit(signals);
  EXPECT_TRUE(signals.quitRequest);

  // The end of the input ends the wait; the line before it still runs, then the input ends.
  signals.quitRequest = false;
  send("foo\n");
  end_input();
  input.wait_for_stop_or_ponderhit(signals);
  EXPECT_FALSE(signals.quitRequest);
  std::string line;
  ASSERT_TRUE(input.next_line(line));
  EXPECT_EQ(line, "foo");
  EXPECT_FALSE(input.next_line(line));
}

// Every line but the four that act at once is kept, in order, for the command loop; a "quit"
// after kept lines stops the search at once and ends the program only once they have run.
TEST_F(PollTest, LinesDuringASearchAreKeptInOrderForTheCommandLoop) {
  send("setoption name MultiPV value 2\n\ngo depth 3\nquit\nd\n");
  cx.poll(nodes);
  EXPECT_TRUE(signals.stopRequest);
  EXPECT_FALSE(signals.quitRequest);
  std::string line;
  for (const char* expected : {"setoption name MultiPV value 2", "go depth 3", "quit", "d"}) {
    ASSERT_TRUE(input.next_line(line));
    EXPECT_EQ(line, expected);
  }
}

}  // namespace
