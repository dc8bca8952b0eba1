// End-to-end: what the machine of a front end does to an engine in the middle of a search. The front
// end dies (its end of both pipes closed), the process is stopped and resumed (a laptop suspended),
// standard input ends: in each the engine answers or ends at once, as the row says.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"
#include "test_support.h"

namespace {

typedef std::chrono::steady_clock Clock;
typedef std::chrono::milliseconds Ms;

// Far more than any of these needs once the engine acts; a search left alone would never end.
constexpr Ms Promptly{3000};

struct Outcome {
  bool answers;  // a bestmove, with a legal move, within `within` of the fault's end
  bool exits;    // the process ends; with status 0 when it answers
  Ms within = Promptly;
};

TEST(FrontEndFaults, TheEngineAnswersOrEndsAtOnce) {
  const struct {
    const char* fault;
    const char* go;
    std::function<void(EngineProcess&)> act;
    Outcome outcome;
  } cases[] = {
      {"the front end dies: its output closed, then its input",
       "go infinite",
       [](EngineProcess& e) {
         e.close_output();
         e.close_input();
       },
       {false, true}},
      // A suspended laptop: the move time runs out while the process is stopped, and the answer
      // comes well before the move time could run again.
      {"stopped for longer than its move time, then resumed",
       "go movetime 2000",
       [](EngineProcess& e) {
         kill(e.process_id(), SIGSTOP);
         std::this_thread::sleep_for(Ms(2500));
         kill(e.process_id(), SIGCONT);
       },
       {true, false, Ms(1000)}},
      {"the end of standard input during go infinite",
       "go infinite",
       [](EngineProcess& e) { e.close_input(); },
       {true, true}},
      {"quit during go infinite, as the end of input does",
       "go infinite",
       [](EngineProcess& e) { e.send("quit"); },
       {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    EngineProcess engine;
    engine.reply_to("setoption name Threads value 1");
    engine.send("position startpos moves e2e4");
    engine.send(c.go);
    // The search has started once it reports.
    ASSERT_TRUE(starts_with(engine.read_until("info depth").back(), "info depth"));

    c.act(engine);
    const Clock::time_point acted = Clock::now();
    if (c.outcome.answers) {
      const std::vector<std::string> lines = engine.read_until("bestmove", Promptly);
      EXPECT_LT(Clock::now() - acted, c.outcome.within);
      ASSERT_FALSE(lines.empty());
      const std::vector<std::string> w = words(lines.back());
      ASSERT_GE(w.size(), 2u);
      EXPECT_NE(Game("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1").legal_move(w[1]),
                MOVE_NONE)
          << lines.back();
    }
    if (c.outcome.exits) {
      const std::optional<int> status = engine.wait_exit(Promptly);
      ASSERT_TRUE(status.has_value());
      // A front end gone may take the engine with it (a write to a closed pipe), an ordinary end not.
      if (c.outcome.answers) {
        EXPECT_EQ(*status, 0);
      }
    } else {
      engine.send("isready");
      EXPECT_EQ(engine.read_until("readyok").back(), "readyok");
    }
    EXPECT_EQ(engine.error_output(), "");
  }
}

}  // namespace
