// The clock, the pending-input test and the debugging counters.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "misc.h"

namespace {

std::string printed(void (*print)()) {
  std::ostringstream out;
  std::streambuf* original = std::cout.rdbuf(out.rdbuf());
  print();
  std::cout.rdbuf(original);
  return out.str();
}

// The counters are global and never reset, so every test reads where they stand and works from
// there. The hit-rate line shows both raw counters: the events and the hits, which mean samples add
// their values to.
struct Counters {
  uint64_t total = 0;
  uint64_t hits = 0;
  uint64_t rate = 0;
};

Counters counters() {
  const std::string line = printed(dbg_print_hit_rate);
  std::istringstream in(line);
  Counters c;
  std::string word;
  in >> word >> c.total >> word >> c.hits >> word >> word >> word >> c.rate;
  EXPECT_EQ(line, "Total " + std::to_string(c.total) + " Hit " + std::to_string(c.hits) + " hit rate (%) " +
                      std::to_string(c.rate) + "\n");
  return c;
}

// The flags only decide what the search prints; each test leaves them as it found them.
class DebugCounters : public testing::Test {
 protected:
  void SetUp() override {
    savedShowHitRate = dbg_show_hit_rate;
    savedShowMean = dbg_show_mean;
  }
  void TearDown() override {
    dbg_show_hit_rate = savedShowHitRate;
    dbg_show_mean = savedShowMean;
  }

  // The smallest multiple of `step` that hold() can still reach from where the counters stand.
  static uint64_t reachable_total(uint64_t step) { return (counters().total + 2 + step - 1) / step * step; }

  // Brings the counters to `total` events holding `sum`: one sample of minus the present sum clears
  // it, one sample of `sum` sets it and plain events make up the total.
  static void hold(uint64_t total, int sum) {
    const Counters now = counters();
    const int64_t present = int64_t(now.hits);
    ASSERT_GE(total, now.total + 2);
    ASSERT_LE(std::abs(present), 1 << 30);
    dbg_mean_of(int(-present));
    dbg_mean_of(sum);
    for (uint64_t n = now.total + 2; n < total; ++n)
      dbg_before();
  }

  bool savedShowHitRate = false;
  bool savedShowMean = false;
};

TEST_F(DebugCounters, EachCallAddsItsEventsAndHitsAndRaisesItsFlag) {
  struct Case {
    const char* call;
    void (*run)();
    uint64_t events;
    int64_t hits;
    bool showsHitRate;
    bool showsMean;
  };
  const Case cases[] = {
      {"dbg_hit_on(true)", [] { dbg_hit_on(true); }, 1, 1, true, false},
      {"dbg_hit_on(false)", [] { dbg_hit_on(false); }, 1, 0, true, false},
      {"dbg_hit_on_c(true, true)", [] { dbg_hit_on_c(true, true); }, 1, 1, true, false},
      {"dbg_hit_on_c(true, false)", [] { dbg_hit_on_c(true, false); }, 1, 0, true, false},
      {"dbg_hit_on_c(false, true)", [] { dbg_hit_on_c(false, true); }, 0, 0, false, false},
      {"dbg_before()", [] { dbg_before(); }, 1, 0, true, false},
      {"dbg_after()", [] { dbg_after(); }, 0, 1, true, false},
      {"dbg_mean_of(5)", [] { dbg_mean_of(5); }, 1, 5, false, true},
      {"dbg_mean_of(-3)", [] { dbg_mean_of(-3); }, 1, -3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    dbg_show_hit_rate = false;
    dbg_show_mean = false;
    const Counters before = counters();
    c.run();
    const Counters after = counters();
    EXPECT_EQ(after.total - before.total, c.events);
    EXPECT_EQ(after.hits - before.hits, uint64_t(c.hits));
    EXPECT_EQ(dbg_show_hit_rate, c.showsHitRate);
    EXPECT_EQ(dbg_show_mean, c.showsMean);
  }
}

TEST_F(DebugCounters, PrintTheRateAndMeanOfWhatTheyHold) {
  // Two hits in three events: the rate rounds down.
  uint64_t total = reachable_total(3);
  ASSERT_NO_FATAL_FAILURE(hold(total, int(total / 3 * 2)));
  EXPECT_EQ(printed(dbg_print_hit_rate), "Total " + std::to_string(total) + " Hit " +
                                             std::to_string(total / 3 * 2) + " hit rate (%) 66\n");
  EXPECT_EQ(printed(dbg_print_mean), "Total " + std::to_string(total) + " Mean 0.666667\n");

  // A negative sum wraps the unsigned counter and must read back negative.
  total = reachable_total(1);
  ASSERT_NO_FATAL_FAILURE(hold(total, -3 * int(total)));
  EXPECT_EQ(printed(dbg_print_mean), "Total " + std::to_string(total) + " Mean -3\n");

  total = reachable_total(1);
  ASSERT_NO_FATAL_FAILURE(hold(total, 0));
  EXPECT_EQ(printed(dbg_print_hit_rate), "Total " + std::to_string(total) + " Hit 0 hit rate (%) 0\n");
  EXPECT_EQ(printed(dbg_print_mean), "Total " + std::to_string(total) + " Mean 0\n");
}

// Nothing counted yet: no division by a zero total. Only a process whose counters are still at zero
// can show it, as under CTest, which runs each test in a process of its own.
TEST_F(DebugCounters, PrintZerosBeforeAnythingIsCounted) {
  if (counters().total != 0)
    GTEST_SKIP() << "an earlier test in this process counted already";
  EXPECT_EQ(printed(dbg_print_hit_rate), "Total 0 Hit 0 hit rate (%) 0\n");
  EXPECT_EQ(printed(dbg_print_mean), "Total 0 Mean 0\n");
}

// Puts a pipe in place of standard input for the test's duration.
class PipedStdin : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    saved = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
  }
  void TearDown() override {
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(fds[0]);
    if (fds[1] >= 0)
      close(fds[1]);
  }

  int fds[2] = {-1, -1};
  int saved = -1;
};

TEST_F(PipedStdin, DataAvailableSeesPendingInputWithoutConsumingIt) {
  EXPECT_EQ(data_available(), 0);

  ASSERT_EQ(write(fds[1], "stop\n", 5), 5);
  EXPECT_NE(data_available(), 0);
  EXPECT_NE(data_available(), 0);

  char buffer[8];
  ASSERT_EQ(read(STDIN_FILENO, buffer, sizeof buffer), 5);
  EXPECT_EQ(data_available(), 0);

  close(fds[1]);
  fds[1] = -1;
  EXPECT_NE(data_available(), 0);
}

// Milliseconds of the wall clock, measured against the library's clock around them, so that a
// slow or busy machine cannot fail it.
TEST(SystemTime, AdvancesInMillisecondsOfTheWallClock) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  const system_clock::time_point before = system_clock::now();
  const int start = get_system_time();
  std::this_thread::sleep_for(milliseconds(50));
  const int elapsed = int(unsigned(get_system_time()) - unsigned(start));
  const auto around = duration_cast<milliseconds>(system_clock::now() - before).count();
  EXPECT_GE(elapsed, 49);  // each reading drops its fraction of a millisecond
  EXPECT_LE(elapsed, around + 1);
}

}  // namespace
