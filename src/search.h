// The tree search: per-ply search records.
#ifndef VELTRANE_SEARCH_H
#define VELTRANE_SEARCH_H

#include "types.h"

struct SplitPoint;

// One record per ply: the node's entry is ss, its parent's ss - 1, its child's ss + 1.
struct SearchStack {
  Move current_move;    // move being searched from this node; MOVE_NULL during a null-move search
  Move mate_killer;     // last move that mated in one from here
  Move excluded_move;   // move left out by a singular-extension search, else MOVE_NONE
  Move best_move;       // best move found at this node
  Move killers[2];      // quiet cutoff moves at this ply, most recent first
  Depth reduction;      // late-move reduction applied while the child is searched
  Value eval;           // static evaluation, VALUE_NONE in check
  Value eval_margin;    // margin returned with it, VALUE_NONE in check
  bool skip_null_move;  // forbids the null move (and static null-move pruning) here
  SplitPoint* sp;       // split point this entry's node shares out, in a helper's copy
};

#endif  // VELTRANE_SEARCH_H
