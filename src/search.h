// The tree search: the "go" command, the root search driver, the alpha-beta and
// quiescence searches and the per-ply search records.
#ifndef VELTRANE_SEARCH_H
#define VELTRANE_SEARCH_H

#include <istream>
#include <string>

#include "types.h"

class Position;
struct SplitPoint;

// Entries of a search stack: the plies a search can reach plus the two the
// deepest node clears ahead of itself.
constexpr int SEARCH_STACK_SIZE = PLY_MAX + 2;

// One record per ply: the node's entry is ss, its parent's ss - 1, its child's ss + 1.
struct SearchStack {
  Move currentMove;   // move being searched from this node; MOVE_NULL during a null-move search
  Move mateKiller;    // last move that mated in one from here
  Move excludedMove;  // move left out by a singular-extension search, else MOVE_NONE
  Move bestMove;      // best move found at this node
  Move killers[2];    // quiet cutoff moves at this ply, most recent first
  Depth reduction;    // late-move reduction applied while the child is searched
  Value eval;         // static evaluation, VALUE_NONE in check
  Value evalMargin;   // margin returned with it, VALUE_NONE in check
  bool skipNullMove;  // forbids the null move (and static null-move pruning) here
  SplitPoint* sp;     // split point this entry's node shares out, in a helper's copy
};

// Fills the reduction and futility tables; once, at start-up.
void init_search();

// Searches pos for a "go" command or the benchmark and prints "bestmove".
// time and increment are indexed by colour, in milliseconds; a limit of 0
// means none; searchMoves is MOVE_NONE-terminated (empty: every legal move).
// False when "quit" arrived during the search.
bool think(Position& pos, bool infinite, bool ponder, int time[2], int increment[2], int movesToGo,
           int maxDepth, int maxNodes, int maxTime, Move searchMoves[]);

// The next use of the book tells the front end, once, if "Book File" names no usable book.
void check_book_file_at_next_use();

// The "go" command on pos: parses the limits and calls think.
bool go_command(Position& pos, std::istream& args);

// "cp N" or "mate N" for a search value.
std::string value_to_uci(Value v);

// The search of thread threadID at its split point; called from the idle loop.
void search_split_point(SplitPoint& sp, int threadID);

#endif  // VELTRANE_SEARCH_H
