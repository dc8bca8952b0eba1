// End-to-end tests of what a front end sends around a search: lines that arrive while it runs,
// go words the engine cannot read, searchmoves, the node and seldepth counts of each search,
// a "go" with no position, and a fuzz of "go", "setoption" and "position" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "move.h"
#include "movegen.h"
#include "position.h"
#include "test_support.h"

namespace {

typedef std::chrono::steady_clock Clock;
typedef std::chrono::milliseconds Ms;

const char* const FoolsMateFen = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
const char* const MiddlegameFen = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9";
const char* const NoPositionNote = "info string No position: the last position command was refused";

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return starts_with(l, prefix); }));
}

// The move of the last line, "bestmove M ...".
std::string bestmove(const std::vector<std::string>& lines) {
  const std::vector<std::string> w = lines.empty() ? std::vector<std::string>{} : words(lines.back());
  return w.size() > 1 && w[0] == "bestmove" ? w[1] : "";
}

// The count of the last "info nodes N nps X time T" line, -1 if there is none.
long reported_nodes(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (starts_with(*it, "info nodes "))
      return std::stol(words(*it)[2]);
  return -1;
}

// The number after the word `key`, -1 if there is none.
int number_after(const std::vector<std::string>& w, const std::string& key) {
  const auto it = std::find(w.begin(), w.end(), key);
  return it != w.end() && it + 1 != w.end() ? std::stoi(*(it + 1)) : -1;
}

int pv_length(const std::vector<std::string>& w) {
  return int(w.end() - std::find(w.begin(), w.end(), "pv")) - 1;
}

// Every line the engine prints within `span`, however busy it is.
std::vector<std::string> lines_within(EngineProcess& engine, Ms span) {
  const Clock::time_point deadline = Clock::now() + span;
  std::vector<std::string> lines;
  while (Clock::now() < deadline) {
    const Ms left = std::chrono::duration_cast<Ms>(deadline - Clock::now());
    if (auto line = engine.read_line(std::max(left, Ms(0))))
      lines.push_back(*line);
  }
  return lines;
}

// The lines before the answer to "isready".
std::vector<std::string> lines_until_ready(EngineProcess& engine) {
  engine.send("isready");
  std::vector<std::string> lines = engine.read_until("readyok");
  if (!lines.empty() && lines.back() == "readyok")
    lines.pop_back();
  return lines;
}

// An engine on one thread, so that its searches are repeatable.
class FrontEndInput : public testing::Test {
 protected:
  void SetUp() override { engine.reply_to("setoption name Threads value 1"); }

  std::vector<std::string> go(const std::string& args) {
    engine.send("go " + args);
    return engine.read_until("bestmove");
  }

  // The lines up to "readyok" hold no further bestmove.
  void expect_no_more_bestmove() { EXPECT_EQ(count_starting(lines_until_ready(engine), "bestmove"), 0); }

  EngineProcess engine;
};

TEST_F(FrontEndInput, EverySearchCountsItsOwnNodes) {
  engine.send("position startpos");
  const long first = reported_nodes(go("depth 3"));
  const long second = reported_nodes(go("nodes 2"));
  EXPECT_GT(second, 0);
  EXPECT_LT(second, first);

  engine.send("go infinite");
  engine.read_until("info depth 10");
  engine.send("stop");
  ASSERT_GT(reported_nodes(engine.read_until("bestmove")), 3 * 5000);
  const long limited = reported_nodes(go("nodes 5000"));
  EXPECT_GE(limited, 5000);
  EXPECT_LE(limited, 3 * 5000);
}

TEST_F(FrontEndInput, LinesDuringASearchRunAfterItsBestmoveInOrder) {
  engine.send("position startpos");
  engine.send_raw("go nodes 2\ngo depth 3\n");
  engine.read_until("bestmove");
  std::vector<std::string> lines = engine.read_until("bestmove");
  EXPECT_TRUE(contains(lines, "info depth 3"));
  EXPECT_FALSE(contains(lines, "info depth 4"));
  expect_no_more_bestmove();

  // The new MultiPV holds from the search after the one it arrived in.
  engine.send_raw("go infinite\nsetoption name MultiPV value 2\nstop\ngo depth 4\n");
  lines = engine.read_until("bestmove");
  const auto second_line = [](const std::string& l) { return l.find(" multipv 2 ") != std::string::npos; };
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), second_line), 0);
  lines = engine.read_until("bestmove");
  EXPECT_TRUE(contains(lines, "info depth 4"));
  EXPECT_GT(std::count_if(lines.begin(), lines.end(), second_line), 0);
  expect_no_more_bestmove();
}

// "isready" is answered at once, and only then: run again after the search, it would print a
// second readyok ahead of the board of "d".
TEST_F(FrontEndInput, IsreadyDuringASearchIsAnsweredAtOnceAndOnce) {
  engine.send("position startpos");
  engine.send_raw("go infinite\nisready\n");
  EXPECT_EQ(count_starting(engine.read_until("readyok"), "bestmove"), 0);
  engine.send("stop");
  EXPECT_EQ(count_starting(engine.read_until("bestmove"), "readyok"), 0);
  EXPECT_EQ(count_starting(engine.reply_to("d"), "Fen is: "), 1);
}

// With no position a "go" still ends in exactly one bestmove, after "infinite" or "ponder" only once
// the front end ends it; the lines sent meanwhile run after it, as during a search.
TEST_F(FrontEndInput, GoWithNoPositionAnswersLikeASearch) {
  engine.reply_to("position fen garbage");
  for (const char* args : {"infinite", "ponder wtime 1000 btime 1000", "depth 5 infinite"}) {
    SCOPED_TRACE(args);
    engine.send(std::string("go ") + args);
    engine.send_raw("isready\nd\n");
    EXPECT_EQ(engine.read_until("readyok"), (std::vector<std::string>{NoPositionNote, "readyok"}));
    engine.send(starts_with(args, "ponder") ? "ponderhit" : "stop");
    EXPECT_EQ(engine.read_until(NoPositionNote),
              (std::vector<std::string>{"bestmove (none)", NoPositionNote}));
    expect_no_more_bestmove();
  }
  engine.send_raw("go infinite\nquit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.read_all(), (std::vector<std::string>{NoPositionNote, "bestmove (none)"}));
}

TEST(FrontEndQuit, QuitAfterLinesDuringASearchRunsThemThenExits) {
  EngineProcess engine;
  engine.send("setoption name Threads value 1");
  engine.send_raw("go infinite\nd\nquit\n");
  EXPECT_EQ(engine.wait_exit(), 0);
  const std::vector<std::string> lines = engine.read_all();
  ASSERT_EQ(count_starting(lines, "bestmove "), 1);
  ASSERT_EQ(count_starting(lines, "Fen is: "), 1);
  const auto at = [&](const std::string& prefix) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return starts_with(l, prefix); });
  };
  EXPECT_LT(at("bestmove "), at("Fen is: "));
  EXPECT_EQ(engine.error_output(), "");
}

// Each unreadable word is named; the "infinite" after them still holds the answer back.
TEST_F(FrontEndInput, UnreadableGoWordsAreNamedAndTheRestStillCounts) {
  engine.send("position startpos");
  engine.send("go btime wtime 9223372036854775807 binc abc infinite");
  const std::vector<std::string> waiting = lines_within(engine, Ms(300));
  EXPECT_TRUE(contains(waiting, "info string Ignored go btime: no number follows"));
  EXPECT_TRUE(contains(waiting, "info string Ignored go binc: \"abc\" is not a number"));
  EXPECT_EQ(count_starting(waiting, "bestmove"), 0);
  engine.send("stop");
  EXPECT_FALSE(bestmove(engine.read_until("bestmove")).empty());
  expect_no_more_bestmove();
}

TEST_F(FrontEndInput, SearchmovesSkipsWhatIsNoLegalMove) {
  const std::string ignored = "info string Ignored searchmoves";
  const std::string everyMove = "info string No legal move among the searchmoves: searching every move";
  const struct {
    std::string fen;
    const char* args;
    std::vector<std::string> notes;
    const char* best;  // "": any legal move
  } cases[] = {
      {StartPositionFEN, "depth 3 searchmoves a9a3 a2a3", {ignored + " a9a3: no legal move here"}, "a2a3"},
      // A promotion letter on a move that cannot promote.
      {StartPositionFEN,
       "depth 2 searchmoves e2e4q g1f3n e2e4",
       {ignored + " e2e4q g1f3n: no legal move here"},
       "e2e4"},
      {StartPositionFEN,
       "depth 2 searchmoves e7e5 xx",
       {ignored + " e7e5 xx: no legal move here", everyMove},
       ""},
      {FoolsMateFen, "depth 2", {}, "(none)"},
      // Castling by a king off the e-file, in standard mode, is written taking its rook.
      {"4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "depth 1 searchmoves g1h1", {}, "g1h1"},
      {"4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "depth 1 searchmoves g1b1", {}, "g1b1"},
      {FoolsMateFen,
       "depth 2 searchmoves e2e4",
       {ignored + " e2e4: no legal move here", everyMove},
       "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen + ": go " + c.args);
    engine.send("position fen " + c.fen);
    const std::vector<std::string> lines = go(c.args);
    for (const std::string& note : c.notes)
      EXPECT_TRUE(contains(lines, note)) << note;
    EXPECT_EQ(count_starting(lines, "info string"), int(c.notes.size()));
    const Game game(c.fen);
    const std::string best = bestmove(lines);
    if (*c.best)
      EXPECT_EQ(best, c.best);
    else
      EXPECT_NE(game.legal_move(best), MOVE_NONE) << best;
  }
}

// The quiescence search goes beyond the nominal depth, and the deepest ply is never shorter
// than the line that reached it.
TEST_F(FrontEndInput, SeldepthCoversThePvAndTheQuiescenceSearch) {
  engine.send(std::string("position fen ") + MiddlegameFen);
  const std::vector<std::string> lines = go("depth 8");
  std::vector<std::string> last;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words(line);
    if (w.size() < 4 || w[3] != "seldepth")
      continue;
    EXPECT_GE(number_after(w, "seldepth"), pv_length(w)) << line;
    last = w;
  }
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(number_after(last, "depth"), 8);
  EXPECT_GT(number_after(last, "seldepth"), 8);
}

// A shallow search after a deep one reports its own deepest ply, as far as a fresh engine's.
TEST_F(FrontEndInput, SeldepthIsTheSearchsOwn) {
  const auto first_seldepth = [](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (starts_with(line, "info depth 1 seldepth "))
        return number_after(words(line), "seldepth");
    return -1;
  };
  EngineProcess fresh;
  fresh.send("setoption name Threads value 1");
  fresh.send("position startpos");
  fresh.send("go depth 1");
  const int freshSelDepth = first_seldepth(fresh.read_until("bestmove"));
  ASSERT_GT(freshSelDepth, 0);

  engine.send(std::string("position fen ") + MiddlegameFen);
  go("depth 8");
  engine.send("position startpos");
  const std::vector<std::string> lines = go("depth 1");
  EXPECT_LE(first_seldepth(lines), freshSelDepth);
}

// A go with no limit for the side to move is an analysis: the search runs until "stop", which
// front ends and people at a terminal expect of a bare "go".
TEST_F(FrontEndInput, GoWithNoLimitForTheSideToMoveWaitsForStop) {
  for (const char* line : {"go", "go btime 30000 binc 100", "go searchmoves e2e4 d2d4", "go winc 50"}) {
    SCOPED_TRACE(line);
    engine.reply_to("position startpos");
    engine.send(line);
    EXPECT_EQ(count_starting(lines_within(engine, Ms(300)), "bestmove"), 0);
    engine.send("stop");
    const std::string best = bestmove(engine.read_until("bestmove"));
    EXPECT_NE(Game().legal_move(best), MOVE_NONE) << best;
    expect_no_more_bestmove();
  }
}

// A limit of 0 or below is named, and the answer is the best move of the first iteration.
TEST_F(FrontEndInput, ALimitOfZeroOrBelowIsNamedAndSearchesOneIteration) {
  const struct {
    const char* args;
    const char* named;
  } cases[] = {{"depth 0", "depth 0"},
               {"nodes 0", "nodes 0"},
               {"movetime -20", "movetime -20"},
               {"wtime 0 btime 60000", "wtime 0"},
               {"mate 0 depth 3", "mate 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    engine.reply_to("position startpos");
    const std::vector<std::string> lines = go(c.args);
    EXPECT_TRUE(contains(lines, "info string A limit of 0 or below in go: " + std::string(c.named) +
                                    ": searching one iteration"));
    EXPECT_NE(Game().legal_move(bestmove(lines)), MOVE_NONE) << bestmove(lines);
    for (const std::string& line : lines)
      EXPECT_LE(number_after(words(line), "depth"), 2) << line;
  }
}

// "go mate N" answers, without a "stop", once it has proved a mate in N moves or fewer, with a
// principal variation that mates. Kg6 Kg8 Ra8 mates in two; there is no mate in one. A mate longer
// than any the search can reach, up to the 64-bit numbers the reader takes, is no different.
TEST_F(FrontEndInput, GoMateStopsOnceItProvesAMateThatShort) {
  const std::string fen = "7k/8/5K2/8/8/8/8/R7 w - - 0 1";
  for (const char* args : {"mate 2", "mate 3", "mate 2 movetime 60000", "mate 51", "mate 2147483647",
                           "mate 2147483648", "mate 9223372036854775807", "mate 99999999999999999999"}) {
    SCOPED_TRACE(args);
    engine.reply_to("position fen " + fen);
    const std::vector<std::string> lines = go(args);
    ASSERT_GE(lines.size(), 3u);
    const std::string& last = lines[lines.size() - 3];
    const std::vector<std::string> w = words(last);
    ASSERT_EQ(number_after(w, "mate"), 2) << last;
    Game game(fen);
    for (auto it = std::find(w.begin(), w.end(), "pv") + 1; it != w.end(); ++it)
      ASSERT_TRUE(game.play(*it)) << *it;
    EXPECT_TRUE(game.pos.is_check() && !game.has_legal_moves()) << last;
    EXPECT_EQ(bestmove(lines), "f6g6");
  }
}

// Numbers at and beyond the limits of 32 and 64 bits, both signs.
const std::vector<std::string> ExtremeNumbers = {
    "2147483647",           "2147483648",           "-2147483648",          "-2147483649",
    "4294967296",           "9223372036854775807",  "9223372036854775808",  "-9223372036854775809",
    "18446744073709551616", "99999999999999999999", "-99999999999999999999"};

// Move words that name no legal move in any position: squares off the board, too short, a piece that
// stays, a promotion letter on a move that cannot promote.
const std::vector<std::string> MalformedMoves = {"a9a3",  "zz",    "e2",    "i2i4", "a1a1",
                                                 "e1e1q", "e2e4q", "h6c7n", "E2E4"};

// Random "go" and "setoption" lines, good and bad, in a game the engine plays on: the engine must
// answer every search once, with a legal move, and never die or hang.
class FrontEndFuzz : public testing::Test {
 protected:
  struct Option {
    std::string name, type;
    int min = 0, max = 0;
  };

  void SetUp() override {
    engine.reply_to("setoption name Threads value 1");
    engine.send("uci");
    for (const std::string& line : engine.read_until("uciok")) {
      const std::vector<std::string> w = words(line);
      if (w.empty() || w[0] != "option")
        continue;
      Option o;
      size_t i = 2;
      for (; i < w.size() && w[i] != "type"; i++)
        o.name += (o.name.empty() ? "" : " ") + w[i];
      o.type = i + 1 < w.size() ? w[i + 1] : "";
      o.min = std::max(number_after(w, "min"), 0);
      o.max = std::max(number_after(w, "max"), 0);
      options.push_back(o);
    }
    ASSERT_FALSE(options.empty());
  }

  unsigned below(unsigned n) { return unsigned(rng() % n); }
  int between(int lo, int hi) { return lo + int(below(unsigned(hi - lo + 1))); }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(unsigned(v.size()))];
  }

  std::vector<std::string> legal_moves() const {
    MoveStack list[MAX_MOVES];
    std::vector<std::string> moves;
    for (MoveStack *m = list, *end = generate_moves(game->pos, list, false); m != end; m++)
      moves.push_back(move_to_uci(m->move, false));
    return moves;
  }

  std::string spin_value(const Option& o) {
    // A table of gigabytes or many threads would only slow the run down.
    const int top = o.name == "Hash" ? std::min(o.max, 64) : o.name == "Threads" ? 2 : o.max;
    const std::vector<std::string> values = {std::to_string(o.min),
                                             std::to_string(top),
                                             std::to_string(between(o.min, top)),
                                             std::to_string(o.min - 1),
                                             std::to_string(o.max + 1),
                                             "abc",
                                             "",
                                             pick(ExtremeNumbers)};
    return pick(values);
  }

  std::string setoption_line() {
    if (below(20) == 0)
      return "setoption name No Such Option value 1";
    const Option& o = pick(options);
    std::string value;
    if (o.name == "UCI_Chess960")  // the game here is standard chess: only values that keep it so
      value = pick(std::vector<std::string>{"false", "yes", ""});
    else if (o.type == "spin")
      value = spin_value(o);
    else if (o.type == "check")
      value = pick(std::vector<std::string>{"true", "false", "yes", ""});
    else if (o.type == "string")  // files land in the engine's scratch folder
      value = pick(std::vector<std::string>{"fuzz.bin", "two words", "", "book.bin"});
    else
      value = pick(std::vector<std::string>{"", "now"});
    return "setoption name " + o.name + (value.empty() && below(2) ? "" : " value " + value);
  }

  // A number word for `keyword`, often one that cannot be read; `huge` tells of one at or beyond the
  // 32-bit limits, `readable` of one the engine reads as a number (from the start of the word).
  std::string number_word(const std::string& keyword, bool& huge, bool& readable) {
    readable = true;
    switch (below(10)) {
      case 0: {
        const std::string word = pick(std::vector<std::string>{"abc", "-", "1e9"});
        readable = word == "1e9";
        return word;
      }
      case 1:
        readable = false;
        return "";
      case 2:
        huge = true;
        return pick(ExtremeNumbers);
      default:
        if (keyword == "depth")
          return std::to_string(between(1, 4));
        if (keyword == "nodes")
          return std::to_string(between(1, 20000));
        if (keyword == "movetime")
          return std::to_string(between(1, 30));
        return std::to_string(between(0, 300));
    }
  }

  // A limit that ends the search soon; a clock alone does not when a huge depth, node or time limit
  // takes the search off the clock.
  std::string bound(bool huge) {
    switch (below(huge ? 3 : 4)) {
      case 0:
        return "depth " + std::to_string(between(1, 4));
      case 1:
        return "nodes " + std::to_string(between(1, 20000));
      case 2:
        return "movetime " + std::to_string(between(1, 30));
      default:
        return "wtime " + std::to_string(between(0, 300)) + " btime " + std::to_string(between(0, 300));
    }
  }

  struct GoLine {
    std::string text;
    bool infinite = false, ponder = false;
    bool nodesOrTime = false;           // a node or time limit, which ends even an infinite search
    bool noLimit = false;               // no limit word at all: the search waits for "stop"
    std::set<std::string> searchMoves;  // the legal moves named after "searchmoves"
  };

  GoLine go_line() {
    static const std::vector<std::string> keywords = {"wtime",     "btime",    "winc",   "binc",
                                                      "movestogo", "depth",    "nodes",  "movetime",
                                                      "mate",      "infinite", "ponder", "searchmoves"};
    GoLine g;
    std::vector<std::string> groups;
    bool huge = false;
    // A limit of the side to move that the engine reads: its clock, a depth, a node count or a time.
    const std::string mover_clock = game->pos.side_to_move() == WHITE ? "wtime" : "btime";
    bool limited = false;
    for (int n = between(0, 4); n > 0; n--) {
      const std::string& k = pick(keywords);
      std::string group = k;
      g.infinite |= k == "infinite";
      g.ponder |= k == "ponder";
      if (k == "searchmoves") {
        const std::vector<std::string> legal = legal_moves();
        for (int m = between(0, 3); m > 0; m--) {
          const std::string move = legal.empty() || below(2) ? pick(MalformedMoves) : pick(legal);
          group += " " + move;
          if (game->legal_move(move) != MOVE_NONE)
            g.searchMoves.insert(move);
        }
      } else if (k != "infinite" && k != "ponder") {
        bool readable = false;
        const std::string value = number_word(k, huge, readable);
        // A mate limit ends the search only once it proves the mate: another bound must follow.
        huge |= k == "mate";
        group += value.empty() ? "" : " " + value;
        limited |= readable && (k == "depth" || k == "nodes" || k == "movetime" || k == mover_clock);
      }
      groups.push_back(group);
    }
    // After a huge value the bound goes last, where nothing can override it. One line in four has
    // none, and without any limit word it must run until "stop".
    if (huge || below(4)) {
      const size_t at = huge ? groups.size() : below(unsigned(groups.size() + 1));
      groups.insert(groups.begin() + long(at), bound(huge));
      limited = true;
    }
    g.noLimit = !limited;
    g.text = "go";
    for (const std::string& group : groups) {
      g.text += " " + group;
      g.nodesOrTime |= starts_with(group, "nodes") || starts_with(group, "movetime");
    }
    return g;
  }

  // Runs one go line to its bestmove and checks the answer.
  void search(const GoLine& g) {
    SCOPED_TRACE(game->command() + "\n" + g.text);
    engine.send(g.text);
    std::vector<std::string> lines;
    // With no position there is nothing to search: only "infinite" and "ponder" wait.
    if (g.infinite || g.ponder || (g.noLimit && !refused)) {
      if (g.ponder || !g.nodesOrTime) {
        lines = lines_within(engine, Ms(100));
        ASSERT_EQ(count_starting(lines, "bestmove"), 0) << testing::PrintToString(lines);
      }
      // A "stop" that crosses the bestmove of a search that ended on its own is ignored; a
      // "ponderhit" ends only a search with a limit.
      engine.send(g.ponder && !g.infinite && !g.noLimit && below(2) ? "ponderhit" : "stop");
    }
    for (const std::string& line : engine.read_until("bestmove"))
      lines.push_back(line);
    const std::string best = bestmove(lines);
    ASSERT_FALSE(best.empty());
    ASSERT_EQ(count_starting(lines_until_ready(engine), "bestmove"), 0);
    if (refused) {
      EXPECT_EQ(best, "(none)");
      EXPECT_TRUE(contains(lines, NoPositionNote));
      return;
    }
    if (!game->has_legal_moves()) {
      EXPECT_EQ(best, "(none)");
      return;
    }
    ASSERT_NE(game->legal_move(best), MOVE_NONE) << best;
    if (!g.searchMoves.empty()) {
      EXPECT_EQ(g.searchMoves.count(best), 1u) << best;
    }
    lastBest = best;
  }

  // Plays the engine's last move on, or starts a new game once this one is over or long. Now and then
  // the line is one the engine must refuse, which leaves it no position until the next good one.
  void position_line() {
    refused = below(8) == 0;
    if (refused) {
      const std::string command = game->command();
      const std::string line = below(2)
                                   ? "position fen 8/8/8/8/8/8/8/8 w - -"
                                   : command + (command.find(" moves") == std::string::npos ? " moves" : "") +
                                         " " + pick(MalformedMoves);
      const std::vector<std::string> reply = engine.reply_to(line);
      ASSERT_EQ(reply.size(), 1u) << line;
      EXPECT_TRUE(starts_with(reply[0], "Error in FEN string: ") ||
                  starts_with(reply[0], "info string Illegal move "))
          << line << ": " << reply[0];
      return;
    }
    if (!game->has_legal_moves() || plies > 60 || below(12) == 0) {
      game.emplace();
      plies = 0;
    } else if (!lastBest.empty() && game->play(lastBest))
      plies++;
    lastBest.clear();
    EXPECT_EQ(engine.reply_to(game->command()), std::vector<std::string>{});
  }

  // An option the engine cannot take is refused with a note, never more.
  void setoption() {
    const std::string line = setoption_line();
    for (const std::string& reply : engine.reply_to(line))
      EXPECT_TRUE(starts_with(reply, "info string ") || starts_with(reply, "No such option: "))
          << line << ": " << reply;
  }

  ScratchFolder folder{"veltrane-fuzz"};
  EngineProcess engine{std::vector<std::string>{}, folder.path().string()};
  std::mt19937 rng{20261225};
  std::vector<Option> options;
  std::optional<Game> game{std::in_place};
  int plies = 0;         // played in the game
  bool refused = false;  // the last position line was refused: the engine has no position
  std::string lastBest;
};

TEST_F(FrontEndFuzz, GoAndSetoptionLinesNeverKillOrHangTheEngine) {
  for (int i = 0; i < 150 && !HasFatalFailure(); i++) {
    const unsigned kind = below(10);
    if (kind < 5)
      search(go_line());
    else if (kind < 8)
      setoption();
    else
      position_line();
  }
  EXPECT_EQ(lines_until_ready(engine), std::vector<std::string>{});
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_EQ(engine.error_output(), "");
}

}  // namespace
