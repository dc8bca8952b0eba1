// The per-ply records of a search, shared by the node search, the move picker
// and the split points of the parallel search.
#ifndef VELTRANE_SEARCHSTACK_H
#define VELTRANE_SEARCHSTACK_H

#include "types.h"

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
};

#endif  // VELTRANE_SEARCHSTACK_H
