// Time management and input polling: the time budget of a timed search, the
// search clock, the search-control flags, and the reading of "stop",
// "ponderhit" and "quit" while the main thread searches.
#ifndef VELTRANE_TIMEMAN_H
#define VELTRANE_TIMEMAN_H

#include <atomic>
#include <cstdint>
#include <string>

#include "misc.h"

class Position;

// Milliseconds the search should and may use for one move.
struct TimeManager {
  // Computes the budget from the side to move's clock; movesToGo 0 (or
  // negative) means no time control. "Move Overhead" is taken off this move and
  // every move planned for.
  void init(int myTime, int myInc, int movesToGo, int currentPly);
  // Extra time while the best root move keeps changing between iterations.
  void pv_instability(int curChanges, int prevChanges);
  // optimumTime plus the instability extra, at most INT_MAX.
  int available_time() const;

  int optimumTime = 0;
  int maximumTime = 0;
  int unstablePvExtraTime = 0;
};

extern TimeManager TimeMgr;

// Weight of the move at a game ply (clamped to 0..511): a larger weight earns
// a larger share of the remaining time.
int move_importance(int ply);

// The signals that stop or release a search, and the limits that poll checks,
// in one object: the driver resets it at the start of every search, poll and
// wait_for_stop_or_ponderhit set its flags from the front end's lines and the
// clock, and every search thread reads stopRequest at every node. The flags
// are read without a lock, so they are atomic.
struct SearchControl {
  // A search starts now: pondering or not, on the clock or not, with a move
  // time and a node limit (0 = none); the other flags are cleared.
  void reset(bool ponder = false, bool timeManaged = false, int moveTime = 0, int nodeLimit = 0);
  // Chooses nodesBetweenPolls from the node limit and the side to move's clock.
  void set_poll_interval(int myTime);
  // Counts a node of the main thread; true when it is time to poll.
  bool poll_due() {
    if (++nodesSincePoll <= nodesBetweenPolls)
      return false;
    nodesSincePoll = 0;
    return true;
  }

  std::atomic<bool> stopRequest{false};        // every search thread returns at once
  std::atomic<bool> quitRequest{false};        // "quit", or the end of the input, arrived
  std::atomic<bool> pondering{false};          // no time limit applies until "ponderhit"
  std::atomic<bool> stopOnPonderhit{false};    // the time ran out while pondering
  std::atomic<bool> firstRootMove{false};      // the driver searches an iteration's first root move
  std::atomic<bool> aspirationFailLow{false};  // no root move has raised alpha in this iteration
  std::atomic<bool> sendSearchedNodes{false};  // a second has passed: the driver reports the nodes
  std::atomic<bool> useTimeManagement{false};  // a game on the clock, no fixed limit

  // Limits of the "go" command and the search start, set and read by the
  // main thread only.
  int exactMaxTime = 0;
  int maxNodes = 0;
  int searchStartTime = 0;
  int nodesBetweenPolls = 30000;

  // Whether poll takes end of input for "quit" (true at start-up, as a front
  // end that closes the pipe has gone). The benchmark, often started with no
  // input at all, turns it off; an explicit "quit" line still ends its search.
  bool quitOnEndOfInput = true;

  // Written at every node of the main thread: kept off the line of the flags
  // that every search thread reads at every node.
  alignas(CACHE_LINE_SIZE) int nodesSincePoll = 0;
};

extern SearchControl Control;

// Milliseconds since the search started.
int current_search_time();
// Nodes per second for a node count over elapsed milliseconds; 0 for no time.
int nodes_per_second(int64_t nodes, int elapsedMs);
// Nodes per second of the search of pos so far.
int nps(const Position& pos);

// Reads pending input and checks the clock and the limits; main thread only.
void poll(const Position& pos);
// The next line for the command loop: those that arrived while a search ran
// first, in the order they came, then standard input. False at its end.
bool read_command_line(std::string& line);
// Blocks until "stop", "ponderhit" or "quit" is read; end of input always
// counts as "quit" here, since nothing else could end the wait.
void wait_for_stop_or_ponderhit();

#endif  // VELTRANE_TIMEMAN_H
