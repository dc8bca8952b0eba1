// Time management: the time budget of a move on the clock.
#ifndef VELTRANE_TIMEMAN_H
#define VELTRANE_TIMEMAN_H

#include <cstdint>

// The options that shape a budget, in milliseconds.
struct TimeOptions {
  int emergencyMoveHorizon;  // moves for which an emergency reserve is kept
  int emergencyBaseTime;     // reserve kept whatever the horizon
  int emergencyMoveTime;     // reserve per move of the horizon
  int minThinkingTime;       // added to every share
  int moveOverhead;          // lost around each move outside the engine
  bool ponder;               // part of the thinking happens on the opponent's time
};

// Milliseconds the search should and may use for one move.
struct TimeManager {
  // Computes the budget from the side to move's clock; movesToGo 0 (or
  // negative) means no time control. "Move Overhead" is taken off this move and
  // every move planned for.
  void init(const TimeOptions& options, int myTime, int myInc, int movesToGo, int currentPly);
  // Extra time while the best root move keeps changing between iterations.
  void pv_instability(int curChanges, int prevChanges);
  // optimumTime plus the instability extra, at most INT_MAX.
  int available_time() const;

  int optimumTime = 0;
  int maximumTime = 0;
  int unstablePvExtraTime = 0;
};

// Weight of the move at a game ply (clamped to 0..511): a larger weight earns
// a larger share of the remaining time.
int move_importance(int ply);

// Nodes per second for a node count over elapsed milliseconds; 0 for no time.
int nodes_per_second(int64_t nodes, int elapsedMs);

#endif  // VELTRANE_TIMEMAN_H
