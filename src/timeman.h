// Time management and input polling: the time budget of a timed search, the
// search clock, the search-control flags, and the reading of "stop",
// "ponderhit" and "quit" while the main thread searches.
#ifndef VELTRANE_TIMEMAN_H
#define VELTRANE_TIMEMAN_H

#include <atomic>
#include <cstdint>

class Position;

// Milliseconds the search should and may use for one move.
struct TimeManager {
  // Computes the budget from the side to move's clock; movesToGo 0 (or
  // negative) means no time control.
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

// Search control, read by every search thread without a lock.
extern std::atomic<bool> StopRequest;
extern std::atomic<bool> QuitRequest;
extern std::atomic<bool> Pondering;
extern std::atomic<bool> StopOnPonderhit;
extern std::atomic<bool> FirstRootMove;
extern std::atomic<bool> AspirationFailLow;
extern std::atomic<bool> SendSearchedNodes;
extern std::atomic<bool> UseTimeManagement;

// Limits of the "go" command (0 = none) and the search start, set by the
// driver on the main thread.
extern int ExactMaxTime;
extern int MaxNodes;
extern int SearchStartTime;

// The main thread polls every NodesBetweenPolls of its nodes.
extern int NodesBetweenPolls;
extern thread_local int NodesSincePoll;

// Whether poll takes end of input for "quit" (true at start-up, as a front end
// that closes the pipe has gone). The benchmark, often started with no input at
// all, turns it off; an explicit "quit" line still ends its search.
extern bool QuitOnEndOfInput;

// Chooses NodesBetweenPolls from the node limit and the side to move's clock.
void set_poll_interval(int myTime);

// Milliseconds since SearchStartTime.
int current_search_time();
// Nodes per second for a node count over elapsed milliseconds; 0 for no time.
int nodes_per_second(int64_t nodes, int elapsedMs);
// Nodes per second of the search of pos so far.
int nps(const Position& pos);

// Reads pending input and checks the clock and the limits; main thread only.
void poll(const Position& pos);
// Blocks until "stop", "ponderhit" or "quit" is read; end of input always
// counts as "quit" here, since nothing else could end the wait.
void wait_for_stop_or_ponderhit();

#endif  // VELTRANE_TIMEMAN_H
