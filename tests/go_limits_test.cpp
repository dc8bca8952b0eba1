// Reading the limits of a "go" line, and what the limits make of the clock.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "move.h"
#include "position.h"
#include "search.h"
#include "uci.h"

namespace {

SearchLimits read(const Position& pos, const std::string& line, std::string* notes = nullptr) {
  std::istringstream args(line);
  std::ostringstream out;
  const SearchLimits limits = read_go_limits(pos, args, out);
  if (notes)
    *notes = out.str();
  return limits;
}

std::vector<std::string> move_texts(const std::vector<Move>& moves) {
  std::vector<std::string> texts;
  for (Move m : moves)
    texts.push_back(move_to_uci(m, false));
  return texts;
}

// The limits as one line of text, so that a table row shows every field.
std::string describe(const SearchLimits& l) {
  std::ostringstream s;
  s << "time " << l.time[WHITE] << ' ' << l.time[BLACK] << " inc " << l.increment[WHITE] << ' '
    << l.increment[BLACK] << " togo " << l.movesToGo << " depth " << l.maxDepth << " nodes " << l.maxNodes
    << " movetime " << l.maxTime << " mate " << l.mate << (l.infinite ? " infinite" : "")
    << (l.ponder ? " ponder" : "");
  return s.str();
}

TEST(GoLimits, EachKeywordSetsItsLimit) {
  const Position pos(StartPositionFEN, false, 0);
  const struct {
    const char* line;
    const char* limits;
    const char* notes;
  } cases[] = {
      // No limit for the side to move (White here): the search waits for "stop", and says so when
      // the numbers sent bound only the other side.
      {"", "time 0 0 inc 0 0 togo 0 depth 0 nodes 0 movetime 0 mate 0 infinite", ""},
      {"btime 1000 binc 10", "time 0 1000 inc 0 10 togo 0 depth 0 nodes 0 movetime 0 mate 0 infinite",
       "info string No limit for white in go: searching until stop\n"},
      {"infinite btime 1000", "time 0 1000 inc 0 0 togo 0 depth 0 nodes 0 movetime 0 mate 0 infinite", ""},
      {"wtime 1000 btime 2000 winc 10 binc 20 movestogo 5",
       "time 1000 2000 inc 10 20 togo 5 depth 0 nodes 0 movetime 0 mate 0", ""},
      {"depth 5 nodes 500 movetime 2000", "time 0 0 inc 0 0 togo 0 depth 5 nodes 500 movetime 2000 mate 0",
       ""},
      {"mate 3", "time 0 0 inc 0 0 togo 0 depth 0 nodes 0 movetime 0 mate 3", ""},
      {"infinite", "time 0 0 inc 0 0 togo 0 depth 0 nodes 0 movetime 0 mate 0 infinite", ""},
      {"ponder wtime 300 btime 400", "time 300 400 inc 0 0 togo 0 depth 0 nodes 0 movetime 0 mate 0 ponder",
       ""},
      // A later keyword counts again.
      {"depth 3 depth 4", "time 0 0 inc 0 0 togo 0 depth 4 nodes 0 movetime 0 mate 0", ""},
      // Numbers beyond 32 bits saturate and the line goes on.
      {"wtime 99999999999 depth 2", "time 2147483647 0 inc 0 0 togo 0 depth 2 nodes 0 movetime 0 mate 0", ""},
      // A number is read from the start of its word.
      {"depth 7x nodes 80", "time 0 0 inc 0 0 togo 0 depth 7 nodes 80 movetime 0 mate 0", ""},
      // A limit of 0 or below is named and bounds the search to one iteration; the other side's
      // clock is none of the side to move's limits.
      {"depth 0", "time 0 0 inc 0 0 togo 0 depth 1 nodes 0 movetime 0 mate 0",
       "info string A limit of 0 or below in go: depth 0: searching one iteration\n"},
      {"wtime 0 btime 0 nodes -5 mate 2", "time 0 0 inc 0 0 togo 0 depth 1 nodes 0 movetime 0 mate 0",
       "info string A limit of 0 or below in go: wtime 0 nodes -5: searching one iteration\n"},
      {"movetime 0 infinite", "time 0 0 inc 0 0 togo 0 depth 1 nodes 0 movetime 0 mate 0 infinite",
       "info string A limit of 0 or below in go: movetime 0: searching one iteration\n"},
      {"wtime 500 btime -20", "time 500 -20 inc 0 0 togo 0 depth 0 nodes 0 movetime 0 mate 0", ""},
  };
  for (const auto& c : cases) {
    std::string notes;
    const SearchLimits limits = read(pos, c.line, &notes);
    EXPECT_EQ(describe(limits), c.limits) << '"' << c.line << '"';
    EXPECT_EQ(notes, c.notes) << '"' << c.line << '"';
    EXPECT_TRUE(limits.searchMoves.empty()) << '"' << c.line << '"';
  }
}

// A word the reading cannot use is named in an info string and left out; the words after it
// still count, so a later "infinite" still waits for "stop".
TEST(GoLimits, WhatCannotBeReadIsNamedAndTheRestStillCounts) {
  const Position pos(StartPositionFEN, false, 0);
  const struct {
    const char* line;
    const char* limits;
    const char* notes;
  } cases[] = {
      {"btime wtime 9223372036854775807 binc abc infinite",
       "time 2147483647 0 inc 0 0 togo 0 depth 0 nodes 0 movetime 0 mate 0 infinite",
       "info string Ignored go btime: no number follows\n"
       "info string Ignored go binc: \"abc\" is not a number\n"},
      {"movetime 300 depth 40 movetime abc depth 2 ponder",
       "time 0 0 inc 0 0 togo 0 depth 2 nodes 0 movetime 300 mate 0 ponder",
       "info string Ignored go movetime: \"abc\" is not a number\n"},
      {"ponder depth", "time 0 0 inc 0 0 togo 0 depth 0 nodes 0 movetime 0 mate 0 infinite ponder",
       "info string Ignored go depth: no number follows\n"},
      {"nodes 7 movestogo", "time 0 0 inc 0 0 togo 0 depth 0 nodes 7 movetime 0 mate 0",
       "info string Ignored go movestogo: no number follows\n"},
      {"foo depth 3 mate two", "time 0 0 inc 0 0 togo 0 depth 3 nodes 0 movetime 0 mate 0",
       "info string Ignored go mate: \"two\" is not a number\ninfo string Ignored in go: foo\n"},
  };
  for (const auto& c : cases) {
    std::string notes;
    EXPECT_EQ(describe(read(pos, c.line, &notes)), c.limits) << '"' << c.line << '"';
    EXPECT_EQ(notes, c.notes) << '"' << c.line << '"';
  }
}

// The search moves run from "searchmoves" to the next keyword; a word that is no legal move here is
// named and skipped, and with none left every move is searched.
TEST(GoLimits, SearchmovesKeepsTheLegalMovesUpToTheNextKeyword) {
  const Position pos(StartPositionFEN, false, 0);
  const struct {
    const char* line;
    std::vector<std::string> moves;
    int depth;
    const char* notes;
  } cases[] = {
      {"searchmoves e2e4 d2d4", {"e2e4", "d2d4"}, 0, ""},
      {"depth 4 searchmoves g1f3", {"g1f3"}, 4, ""},
      {"searchmoves e2e4 depth 9", {"e2e4"}, 9, ""},
      {"searchmoves a9a3 a2a3", {"a2a3"}, 0, "info string Ignored searchmoves a9a3: no legal move here\n"},
      {"searchmoves e2e4 xx e7e5 d2d4",
       {"e2e4", "d2d4"},
       0,
       "info string Ignored searchmoves xx e7e5: no legal move here\n"},
      {"searchmoves e7e5 e1g1 depth 3",
       {},
       3,
       "info string Ignored searchmoves e7e5 e1g1: no legal move here\n"
       "info string No legal move among the searchmoves: searching every move\n"},
      {"searchmoves", {}, 0, "info string Ignored searchmoves: no move follows\n"},
  };
  for (const auto& c : cases) {
    std::string notes;
    const SearchLimits limits = read(pos, c.line, &notes);
    EXPECT_EQ(move_texts(limits.searchMoves), c.moves) << c.line;
    EXPECT_EQ(limits.maxDepth, c.depth) << c.line;
    EXPECT_EQ(notes, c.notes) << c.line;
  }

  std::string many = "searchmoves";
  for (int i = 0; i < 2000; i++)
    many += " b1c3";
  EXPECT_EQ(read(pos, many).searchMoves.size(), 2000u);
}

// The time manager (and the book) decide only in a game on the clock.
TEST(GoLimits, OnlyAGameOnTheClockIsTimeManaged) {
  const Position pos(StartPositionFEN, false, 0);
  const struct {
    const char* line;
    bool managed;
  } cases[] = {{"wtime 1000 btime 1000", true},       {"", false},
               {"ponder wtime 1000", true},           {"wtime 1000 depth 5", false},
               {"wtime 1000 nodes 9", false},         {"wtime 1000 movetime 9", false},
               {"wtime 1000 mate 2", false},          {"infinite", false},
               {"searchmoves e2e4 wtime 1000", true}, {"searchmoves e2e4", false}};
  for (const auto& c : cases)
    EXPECT_EQ(read(pos, c.line).use_time_management(), c.managed) << c.line;
}

}  // namespace
