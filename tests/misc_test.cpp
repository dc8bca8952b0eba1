// The clock, the pending-input test and the debugging counters.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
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

// The counters are never reset, so one test follows them from their zero start.
TEST(DebugCounters, CountHitsAndMeansFromZero) {
  EXPECT_EQ(printed(dbg_print_hit_rate), "Total 0 Hit 0 hit rate (%) 0\n");
  EXPECT_EQ(printed(dbg_print_mean), "Total 0 Mean 0\n");

  dbg_hit_on_c(false, true);
  EXPECT_FALSE(dbg_show_hit_rate);
  EXPECT_EQ(printed(dbg_print_hit_rate), "Total 0 Hit 0 hit rate (%) 0\n");

  dbg_mean_of(-3);
  EXPECT_TRUE(dbg_show_mean);
  EXPECT_FALSE(dbg_show_hit_rate);
  EXPECT_EQ(printed(dbg_print_mean), "Total 1 Mean -3\n");
  dbg_mean_of(5);
  EXPECT_EQ(printed(dbg_print_mean), "Total 2 Mean 1\n");
  dbg_mean_of(0);
  EXPECT_EQ(printed(dbg_print_mean), "Total 3 Mean 0.666667\n");

  // Counters now hold 3 events and a sum of 2.
  dbg_hit_on(true);
  EXPECT_TRUE(dbg_show_hit_rate);
  dbg_hit_on_c(true, false);
  dbg_before();
  dbg_after();
  EXPECT_EQ(printed(dbg_print_hit_rate), "Total 6 Hit 4 hit rate (%) 66\n");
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

TEST(SystemTime, AdvancesInMilliseconds) {
  const int start = get_system_time();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int elapsed = int(unsigned(get_system_time()) - unsigned(start));
  EXPECT_GE(elapsed, 195);
  EXPECT_LT(elapsed, 1000);
}

}  // namespace
