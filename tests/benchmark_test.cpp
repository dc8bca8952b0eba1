// The command-line benchmark: its positions, its report, and whole runs of the
// real binary, each in a folder of its own, where the run writes "bench.txt".
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "benchmark.h"
#include "engine_process.h"
#include "position.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// "Nodes searched" of "bench 16 1 6": the signature of the search's behaviour, the same in
// every build, kept in tests/data/short_bench_signature, which the web build's tests read too. A
// change to the search or the evaluation that moves it must update it there deliberately, together
// with the default bench figure in README.md, and give the new default figure in its commit
// message ("Bench: N"). A refactor or a speed-up leaves it as it is.
int64_t short_bench_signature() {
  std::ifstream file(std::string(VELTRANE_TEST_DATA) + "/short_bench_signature");
  int64_t nodes = -1;
  file >> nodes;
  return nodes;
}

// A middlegame that no search finishes within seconds, for the runs that must be stopped.
constexpr char BusyFen[] = "r1q1r1k1/1pp2pbp/3pbnp1/1Pn1p3/P3P3/3P2PP/1BQNNPBK/R4R2 b - - 4 22";

constexpr EngineProcess::Timeout RunTimeout{240000};

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

// The numbers that follow each occurrence of `label`.
std::vector<int64_t> numbers_after(const std::string& text, const std::string& label) {
  std::vector<int64_t> numbers;
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    numbers.push_back(std::stoll(text.substr(at + label.size())));
  return numbers;
}

int64_t nodes_searched(const std::string& report) {
  const std::vector<int64_t> n = numbers_after(report, "\nNodes searched  : ");
  return n.size() == 1 ? n[0] : -1;
}

// The node count of each search: its last "info nodes" line before its "bestmove".
std::vector<int64_t> search_nodes(const std::vector<std::string>& lines) {
  std::vector<int64_t> nodes;
  int64_t last = -1;
  for (const std::string& line : lines)
    if (starts_with(line, "info nodes "))
      last = std::stoll(line.substr(11));
    else if (starts_with(line, "bestmove "))
      nodes.push_back(last);
  return nodes;
}

struct BenchRun {
  std::vector<std::string> out;  // standard output, line by line
  std::string err;
  std::optional<int> status;
};

class Bench : public testing::Test {
 protected:
  void write_file(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  std::vector<std::string> bench_args(const std::vector<std::string>& params) {
    std::vector<std::string> args = {"bench"};
    args.insert(args.end(), params.begin(), params.end());
    return args;
  }

  // A whole run with its input closed from the start, as scripts start it.
  BenchRun run(const std::vector<std::string>& params) {
    EngineProcess engine(bench_args(params), dir.string());
    engine.close_input();
    BenchRun r;
    r.out = engine.read_all(RunTimeout);
    r.status = engine.wait_exit(RunTimeout);
    r.err = engine.error_output();
    return r;
  }

  const ScratchFolder scratch{"veltrane-bench"};
  const fs::path& dir = scratch.path();
};

TEST(BenchmarkPositions, SixtyLegalPositionsThenTheEnd) {
  Position pos(StartPositionFEN, false, 0);
  for (int i = 0; i < 60; i++)
    EXPECT_TRUE(pos.from_fen(BenchmarkPositions[i], false)) << i;
  EXPECT_STREQ(BenchmarkPositions[60], "");
}

TEST(BenchmarkReport, SpeedNeverDividesByZeroAndCountsIn64Bits) {
  EXPECT_EQ(benchmark_report(1500, 3000000000),
            "===============================\nTotal time (ms) : 1500\nNodes searched  : 3000000000\n"
            "Nodes/second    : 2000000000\n\n");
  const struct {
    int elapsedMs;
    int64_t nodes, speed;
  } cases[] = {
      {0, 5000, 5000000},               // under a millisecond counts as one
      {0, 0, 0},                        // nothing searched
      {3, 10, 3333},                    // truncated
      {2000, 10000000000, 5000000000},  // beyond 32 bits
      {1, INT64_MAX / 10, INT64_MAX},   // saturated
  };
  for (const auto& c : cases)
    EXPECT_EQ(numbers_after(benchmark_report(c.elapsedMs, c.nodes), "\nNodes/second    : "),
              std::vector<int64_t>{c.speed})
        << c.elapsedMs << " ms, " << c.nodes << " nodes";
}

// Any change of the search's behaviour shows here; see short_bench_signature.
TEST_F(Bench, ShortRunMatchesTheSignature) {
  const BenchRun r = run({"16", "1", "6"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(occurrences(r.err, "\nBench position: "), 60);
  EXPECT_NE(r.err.find("\nBench position: 60/60\n\n"), std::string::npos);
  EXPECT_NE(r.err.find("===============================\nTotal time (ms) : "), std::string::npos);
  EXPECT_EQ(nodes_searched(r.err), short_bench_signature());

  const std::vector<int64_t> nodes = search_nodes(r.out);
  EXPECT_EQ(nodes.size(), 60u);
  int64_t sum = 0;
  for (int64_t n : nodes)
    sum += n;
  EXPECT_EQ(sum, nodes_searched(r.err));

  std::ifstream log(dir / "bench.txt");
  std::string first;
  EXPECT_TRUE(std::getline(log, first));
  EXPECT_EQ(first, "Searching: 8/7p/6pB/1pK1k3/2b4P/8/8/8 b - -");
}

// Five parameters are the most the command line takes: no banner, no usage line, a whole run.
TEST_F(Bench, FiveParametersRunTheBenchmark) {
  const BenchRun r = run({"16", "1", "1", "default", "depth"});
  EXPECT_EQ(r.status, 0);
  for (const std::string& line : r.out)
    EXPECT_FALSE(starts_with(line, "Usage: ") || starts_with(line, "Veltrane ")) << line;
  EXPECT_EQ(occurrences(r.err, "\nBench position: "), 60);
  EXPECT_GT(nodes_searched(r.err), 0);
}

TEST_F(Bench, PerftTotalIsTheSumOfThePositions) {
  const BenchRun r = run({"32", "1", "3", "default", "perft"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.empty());
  const std::vector<int64_t> counts = numbers_after(r.err, "\nPerft 3 result (nodes searched): ");
  ASSERT_EQ(counts.size(), 60u);
  int64_t sum = 0;
  for (int64_t n : counts)
    sum += n;
  EXPECT_EQ(nodes_searched(r.err), sum);
}

// Blank lines are skipped, a line that is no FEN is reported and skipped, CR LF line ends are read.
TEST_F(Bench, PositionsFileRunsItsValidLines) {
  write_file("positions.txt",
             std::string(BenchmarkPositions[0]) + "\n\nnot a fen\r\n" + BenchmarkPositions[10] + "\r\n");
  const BenchRun r = run({"16", "1", "4", "positions.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(std::find(r.out.begin(), r.out.end(), "Error in FEN string: not a fen"), r.out.end());
  EXPECT_EQ(search_nodes(r.out).size(), 2u);
  EXPECT_EQ(occurrences(r.err, "\nBench position: "), 2);
  EXPECT_NE(r.err.find("\nBench position: 1/2\n\n"), std::string::npos);
  EXPECT_NE(r.err.find("\nBench position: 2/2\n\n"), std::string::npos);
}

// A mistyped argument is named, with the usage line, before anything is searched: a script must
// not take a quick wrong run for a result.
TEST_F(Bench, AnArgumentItCannotUseFailsBeforeAnySearch) {
  const struct {
    std::vector<std::string> params;
    const char* message;
  } cases[] = {
      {{"16", "1", "12", "default", "deph"}, "bench: limit type \"deph\": not depth, perft, time or nodes"},
      {{"lots"}, "bench: hash size \"lots\": not a whole number"},
      {{"16MB"}, "bench: hash size \"16MB\": not a whole number"},
      {{"2"}, "bench: hash size \"2\": out of the range 4 to 8192"},
      {{"100000"}, "bench: hash size \"100000\": out of the range 4 to 8192"},
      {{"16", "17"}, "bench: threads \"17\": out of the range 1 to 16"},
      {{"16", "one"}, "bench: threads \"one\": not a whole number"},
      {{"16", "1", "0"}, "bench: limit \"0\": not a whole number of 1 or more"},
      {{"16", "1", "6x"}, "bench: limit \"6x\": not a whole number of 1 or more"},
  };
  for (const auto& c : cases) {
    const BenchRun r = run(c.params);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, std::string(c.message) + "\n");
    EXPECT_EQ(r.out, std::vector<std::string>{UsageLine}) << c.message;
  }
}

TEST_F(Bench, MissingPositionsFileEndsWithStatusOne) {
  const BenchRun r = run({"16", "1", "4", "missing.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unable to open positions file missing.txt\n");
  EXPECT_TRUE(r.out.empty());
}

// A node limit makes every search poll its input, which is closed from the start.
TEST_F(Bench, EndOfInputDoesNotEndTheRun) {
  const BenchRun r = run({"16", "1", "2000", "default", "nodes"});
  EXPECT_EQ(r.status, 0);
  const std::vector<int64_t> nodes = search_nodes(r.out);
  EXPECT_EQ(nodes.size(), 60u);
  for (int64_t n : nodes)
    EXPECT_GE(n, 2000);
  EXPECT_EQ(occurrences(r.err, "\nBench position: "), 60);
}

// 3000000 seconds is beyond the int range in milliseconds: wrapped, the move time would be
// negative and every search would end at its first poll.
TEST_F(Bench, LongTimeLimitRunsUntilAQuitLine) {
  write_file("positions.txt", std::string(BusyFen) + "\n" + BusyFen + "\n");
  EngineProcess engine(bench_args({"16", "1", "3000000", "positions.txt", "time"}), dir.string());
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < end) {
    const std::optional<std::string> line = engine.read_line(std::chrono::milliseconds(100));
    ASSERT_FALSE(line && starts_with(*line, "bestmove ")) << *line;
  }

  engine.send("quit");
  EXPECT_EQ(search_nodes(engine.read_all()).size(), 1u);
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(occurrences(engine.error_output(), "\nBench position: "), 1);
  EXPECT_EQ(nodes_searched(engine.error_output()), 0);  // the stopped search is not counted
}

// The memory of a run while it searches: the hash table is allocated by then.
long resident_mb_of_run(const std::string& hash, const fs::path& dir) {
  EngineProcess engine({"bench", hash, "1", "3000000", "positions.txt", "time"}, dir.string());
  engine.read_until("info ");
  const long mb = engine.resident_mb();
  engine.send("quit");
  engine.wait_exit();
  return mb;
}

TEST_F(Bench, HashSizeArgumentSizesTheTable) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory grows with the table";
#endif
  write_file("positions.txt", std::string(BusyFen) + "\n");
  EXPECT_GT(resident_mb_of_run("256", dir) - resident_mb_of_run("16", dir), 150);
}

}  // namespace
