// The tree search: the root search driver and the alpha-beta and quiescence
// searches, with what a search is given: its limits, settings, signals and input.
#ifndef VELTRANE_SEARCH_H
#define VELTRANE_SEARCH_H

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "book.h"
#include "evaluate.h"
#include "misc.h"
#include "skill.h"
#include "timeman.h"
#include "types.h"

class Position;
class ThreadsManager;

// Fills the reduction and futility tables; once, at start-up.
void init_search();

// The longest mate a search can prove, in moves: its mate scores reach PLY_MAX plies.
constexpr int MaxMateMoves = (PLY_MAX + 1) / 2;

// What a "go" command asks of a search; a number of 0 means no such limit.
struct SearchLimits {
  // Only a game on the clock, without a fixed depth, node count or move time,
  // lets the time manager (and the book) decide.
  bool use_time_management() const { return !maxTime && !maxDepth && !maxNodes && !mate && !infinite; }

  int time[2] = {0, 0};           // remaining time by colour, in milliseconds
  int increment[2] = {0, 0};      // increment per move by colour, in milliseconds
  int movesToGo = 0;              // moves to the next time control
  int maxDepth = 0;               // in iterations: "depth 5" ends after the one reported as depth 5
  int maxNodes = 0;               // nodes of the main thread's worker, its helpers' included
  int maxTime = 0;                // fixed time for the move, in milliseconds
  int mate = 0;                   // in moves, at most MaxMateMoves: the search ends on a mate this short
  bool infinite = false;          // no limit; the answer waits for "stop"
  bool ponder = false;            // searching on the opponent's time until "ponderhit"
  std::vector<Move> searchMoves;  // the root moves to search; empty: every legal move
};

// What the search reads from the options at the start of every search.
struct SearchSettings {
  // The options as they stand now.
  static SearchSettings from_options();

  // Extension amounts in half plies, [0] non-PV and [1] PV.
  Depth checkExtension[2], singleEvasionExtension[2], pawnPushTo7thExtension[2];
  Depth passedPawnExtension[2], pawnEndgameExtension[2], mateThreatExtension[2];
  int multiPV;           // principal variations reported, and searched with an open window
  bool usePreserveHash;  // PV nodes may return exact table values, to keep an analysis as it was
  bool useLogFile;       // append the search to the log file
  std::string logFileName;
  bool ownBook, bestBookMove;  // answer a game on the clock from the book, its best move or at random
  std::string bookFile;
  double skillLevel;  // the playing level, 20 at full strength
  TimeOptions time;
  // The threads: how many search, and how they share the work of a node.
  int threads;
  int minSplitDepth;  // in plies
  int maxThreadsPerSplitPoint;
  bool useSleepingThreads;
  bool showWDL = false;  // info lines with a score carry its win, draw and loss chances
};

// The flags a front end shares with a running search: "stop", "quit", "ponderhit" and the end of
// the time set them; every search thread reads stopRequest at every node. Read without a lock,
// so they are atomic.
struct SearchSignals {
  // A search starts now, pondering or not: the other flags are cleared.
  void reset(bool ponder);

  std::atomic<bool> stopRequest{false};      // every search thread returns at once
  std::atomic<bool> quitRequest{false};      // "quit", or the end of the input, arrived
  std::atomic<bool> pondering{false};        // no time limit applies until "ponderhit"
  std::atomic<bool> stopOnPonderhit{false};  // the time ran out while pondering
};

// The front end as a running search hears it, on the main thread.
class SearchInput {
 public:
  virtual ~SearchInput() = default;
  // Takes every line already waiting, up to a "stop" or "quit": the lines that act at once during
  // a search set the signals, the others are kept for the command loop.
  virtual void read_pending(SearchSignals& signals) = 0;
  // Waits for "stop", "ponderhit" or "quit"; the end of the input counts as "quit" here, since
  // nothing else could end the wait.
  virtual void wait_for_stop_or_ponderhit(SearchSignals& signals) = 0;
};

// What the root driver keeps about the iterations of a search; every entry is
// written before it is read.
struct IterationState {
  int iteration;  // from 1; iteration n searches n - 1 plies
  Value valueByIteration[PLY_MAX + 2];
  int bestMoveChangesByIteration[PLY_MAX + 2];
  int aspirationDelta;  // half the width of the aspiration window
};

// What the searches of one front end keep from one to the next, which it owns: the book that games
// on the clock are answered from (its file read once) and the random draws of a playing level.
struct SearchMemory {
  Book book;
  bool checkBookAtNextUse = false;  // "Book File" was set: its next use tells, once, if it is no book
  SkillDraws draws;
};

// One search: what it was given (limits, settings, the signals it shares with the front end and
// the input it polls) and what it keeps while it runs (clock, time budget, iterations, log). The
// front end makes one for each "go" and hands it to think, which hands it on to every function of
// the search; the threads at a split point reach it through the split point.
struct SearchContext {
  SearchContext(const SearchLimits& limits, const SearchSettings& settings, SearchSignals& signals,
                SearchInput& input, SearchMemory* memory = nullptr);

  // Milliseconds since the search started.
  int elapsed() const;
  // Nodes per second of a search that has searched `nodes` so far.
  int nps(int64_t nodes) const;
  // Counts a node of the main thread; true when it is time to poll.
  bool poll_due() {
    if (++nodesSincePoll <= nodesBetweenPolls)
      return false;
    nodesSincePoll = 0;
    return true;
  }
  // Reads pending input and checks the clock and the limits, the search having searched `nodes`;
  // main thread only.
  void poll(int64_t nodes);

  const SearchLimits& limits;
  SearchSettings settings;  // as given, with the root moves a playing level needs scored
  SearchSignals& signals;
  SearchInput& input;
  SearchMemory* const memory;  // none: no move comes from a book, and the draws are the search's own
  // Only a game on the clock lets the time budget decide.
  const bool useTimeManagement;
  TimeManager time;
  EvalWeights evalWeights;  // read from the options for the side at the root
  IterationState root;
  std::ofstream log;  // open while a search with "Use Search Log" writes to it
  int startTime;
  // What the driver tells poll, and when poll last had the nodes reported; main thread only.
  bool firstRootMove = false;      // the driver searches an iteration's first root move
  bool aspirationFailLow = false;  // no root move has raised alpha in this iteration
  bool sendSearchedNodes = false;  // a second has passed: the driver reports the nodes
  int lastInfoTime = 0;
  int nodesBetweenPolls;
  // Written at every node of the main thread: kept off the lines that every search thread reads.
  alignas(CACHE_LINE_SIZE) int nodesSincePoll = 0;
};

// Searches pos on the threads of `threads` and prints "bestmove"; pos is left as it was found.
// False when "quit" arrived during the search.
bool think(Position& pos, SearchContext& cx, ThreadsManager& threads);

// Nodes between two polls: at most the node limit, and the fewer the less time is on the clock
// myTime (0: none).
int nodes_between_polls(int maxNodes, int myTime);

// "cp N" or "mate N" for a search value.
std::string value_to_uci(Value v);

#endif  // VELTRANE_SEARCH_H
