// The parallel search through the real binary, judged by what it answers: a split point whose
// results were merged wrongly shows in the distance of a mate, the move that starts it or the line
// that carries it out, whichever thread searched which move. With "Minimum Split Depth" 4 most of
// these short searches split hundreds of times.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "test_support.h"

namespace {

typedef std::chrono::steady_clock Clock;

// Searches on 8 threads with ThreadSanitizer on 2 processors are slow; a hung one still fails.
const EngineProcess::Timeout SearchTimeout{120000};

// Positions whose mate distance an exhaustive search of every line confirmed. `mate` is in moves of
// the side to move, negative where it is the one mated; `depth`, the "go depth" searched, is at
// least four plies beyond the iteration where one thread first reports that distance.
struct ForcedMate {
  const char* fen;
  int depth;
  int mate;
};

const ForcedMate ForcedMates[] = {
    // Legal's trap: 1.e4 e5 2.Nf3 d6 3.Bc4 Bg4 4.Nc3 g6 5.Nxe5 Bxd1; 6.Bxf7+ Ke7 7.Nd5#.
    {"rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 6", 10, 2},
    // Anderssen-Kieseritzky, London 1851, after 21.Nxg7+: Black is mated by 22.Qf6+ Nxf6 23.Be7#.
    {"r1b1k1nr/p2p1pNp/n2B4/1p1NP2P/6P1/3P1Q2/P1P1K3/q5b1 b kq - 0 21", 10, -2},
    // The same game after 20...Na6.
    {"r1b1k1nr/p2p1ppp/n2B4/1p1NPN1P/6P1/3P1Q2/P1P1K3/q5b1 w kq - 2 21", 10, 3},
    // Reti-Tartakower, Vienna 1910, after 8...Nxe4: 9.Qd8+ Kxd8 10.Bg5+ and mate; then after 9.Qd8+.
    {"rnb1kb1r/pp3ppp/2p5/4q3/4n3/3Q4/PPPB1PPP/2KR1BNR w kq - 0 9", 12, 3},
    {"rnbQkb1r/pp3ppp/2p5/4q3/4n3/8/PPPB1PPP/2KR1BNR b kq - 1 9", 11, -2},
    // Anderssen-Dufresne, Berlin 1852, after 20.Rxe7+ Nxe7: 21.Qxd7+ Kxd7 22.Bf5+ and mate; then
    // after 21.Qxd7+.
    {"1r2k1r1/pbppnp1p/1b3P2/8/Q7/B1PB1q2/P4PPP/3R2K1 w - - 0 21", 12, 4},
    {"1r2k1r1/pbpQnp1p/1b3P2/8/8/B1PB1q2/P4PPP/3R2K1 b - - 0 21", 10, -3},
    // Ed. Lasker-Thomas, London 1912, after 12.Nxf6+ (Black to move), and after 12...Kh6.
    {"rn3r2/pbppq1pk/1p2pN2/4N3/3P4/3B4/PPP2PPP/R3K2R b KQ - 0 12", 12, -5},
    {"rn3r2/pbppq1p1/1p2pN1k/4N3/3P4/3B4/PPP2PPP/R3K2R w KQ - 1 13", 12, 5},
    // Rook against king: quiet moves up to the mate, seen only by searching to its end.
    {"1k6/8/8/4K3/8/8/8/7R w - - 0 1", 12, 5},
    {"k7/8/8/8/4K3/8/8/7R w - - 0 1", 14, 6},
};

// The last line of the search's principal variation, with no bound: its score and its moves.
struct Report {
  std::string score;
  std::vector<std::string> pv;
};

Report final_report(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::vector<std::string> w = words(*it);
    const auto score = std::find(w.begin(), w.end(), "score");
    const auto pv = std::find(w.begin(), w.end(), "pv");
    if (score == w.end() || pv == w.end() || pv - score < 3 || score[3] == "lowerbound" ||
        score[3] == "upperbound")
      continue;
    return {score[1] + " " + score[2], std::vector<std::string>(pv + 1, w.end())};
  }
  return {};
}

std::string bestmove(const std::vector<std::string>& lines) {
  const std::vector<std::string> w = words(lines.back());
  return w.size() > 1 && w[0] == "bestmove" ? w[1] : "";
}

// A thread count, and whether idle threads sleep at once: then a master other than the main thread
// waits for its helpers in the one sleep without a time limit, woken only by the last helper leaving.
struct ThreadSetting {
  int threads;
  bool sleeping;
};

std::string name_of(const ThreadSetting& s) {
  return std::to_string(s.threads) + (s.sleeping ? "Sleeping" : "");
}

void PrintTo(const ThreadSetting& s, std::ostream* os) { *os << name_of(s); }

class ParallelSearchMates : public testing::TestWithParam<ThreadSetting> {
 protected:
  void SetUp() override {
    engine.send("setoption name Threads value " + std::to_string(GetParam().threads));
    engine.send("setoption name Use Sleeping Threads value " +
                std::string(GetParam().sleeping ? "true" : "false"));
    engine.send("setoption name Minimum Split Depth value 4");
  }

  void TearDown() override {
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), std::optional<int>(0));
    EXPECT_EQ(engine.error_output(), "");  // where ThreadSanitizer reports races
  }

  // The search reports the table's distance, and the line it shows is a mate of exactly that
  // length, the best move its first move.
  void find_mate(const ForcedMate& m) {
    // An empty table for each search: what one search left must not help another.
    engine.send("setoption name Clear Hash");
    engine.send(std::string("position fen ") + m.fen);
    engine.send("go depth " + std::to_string(m.depth));
    const std::vector<std::string> lines = engine.read_until("bestmove", SearchTimeout);
    const Report report = final_report(lines);
    EXPECT_EQ(report.score, "mate " + std::to_string(m.mate));

    const size_t plies = m.mate > 0 ? 2 * m.mate - 1 : -2 * m.mate;
    EXPECT_EQ(report.pv.size(), plies);
    ASSERT_FALSE(report.pv.empty()) << lines.back();
    EXPECT_EQ(bestmove(lines), report.pv[0]);
    Game game(m.fen);
    for (const std::string& move : report.pv)
      ASSERT_TRUE(game.play(move)) << move << " in " << game.command();
    EXPECT_TRUE(game.pos.is_check() && !game.has_legal_moves()) << "no mate at the end of the line";
  }

  EngineProcess engine;
};

// Every thread count against the same table, so that one thread and many agree.
TEST_P(ParallelSearchMates, FindEachMateWithItsDistanceAndLine) {
  for (const ForcedMate& m : ForcedMates) {
    SCOPED_TRACE(m.fen);
    find_mate(m);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelSearchMates,
                         testing::Values(ThreadSetting{1, false}, ThreadSetting{4, false},
                                         ThreadSetting{8, false}, ThreadSetting{4, true},
                                         ThreadSetting{16, false}),
                         [](const testing::TestParamInfo<ThreadSetting>& setting) {
                           return std::to_string(setting.param.threads) +
                                  (setting.param.sleeping ? "Sleeping" : "");
                         });

// A singular test searches its node without the table move; when that node splits, no helper may
// search the move either. The split point's move source asserts it, so in the builds with asserts
// (the sanitizer builds) a move handed out ends the engine, which shows here as its exit status and
// error output. On 8 threads splitting from 4 plies, these searches split at dozens of such nodes;
// before the picker left the move out, several of those handed it to a helper in every search.
TEST(ParallelSearchSingularTest, SplitPointsAtItsNodeNeverSearchTheExcludedMove) {
  EngineProcess engine;
  engine.send("setoption name Threads value 8");
  engine.send("setoption name Minimum Split Depth value 4");
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9"}) {
    SCOPED_TRACE(fen);
    engine.send("setoption name Clear Hash");
    engine.send(std::string("position fen ") + fen);
    engine.send("go depth 12");
    const std::vector<std::string> lines = engine.read_until("bestmove", SearchTimeout);
    EXPECT_TRUE(Game(fen).play(bestmove(lines))) << lines.back();
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), std::optional<int>(0));
  EXPECT_EQ(engine.error_output(), "");
}

int ms_since(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A game against itself on 4 threads and a clock kept from the real time each move took: every
// move is legal and none takes longer than the time its side had left. Threads stopped by the clock
// in the middle of split points must still leave one legal move.
TEST(ParallelSearchGame, FourThreadsPlayLegallyOnTheClock) {
  const int increment = 50;
  EngineProcess engine;
  engine.send("setoption name Threads value 4");
  engine.send("setoption name OwnBook value false");
  Game game("r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9");
  int clock[2] = {2000, 2000};
  for (int ply = 0; ply < 40 && game.has_legal_moves(); ply++) {
    SCOPED_TRACE(game.command());
    const Color us = game.pos.side_to_move();
    engine.send(game.command());
    const Clock::time_point start = Clock::now();
    engine.send("go wtime " + std::to_string(clock[WHITE]) + " btime " + std::to_string(clock[BLACK]) +
                " winc " + std::to_string(increment) + " binc " + std::to_string(increment));
    const std::vector<std::string> lines = engine.read_until("bestmove", SearchTimeout);
    const int used = ms_since(start);
    ASSERT_LT(used, clock[us]) << "out of time at ply " << ply;
    clock[us] += increment - used;
    ASSERT_TRUE(game.play(bestmove(lines))) << lines.back();
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), std::optional<int>(0));
  EXPECT_EQ(engine.error_output(), "");
}

}  // namespace
