// The tree search: the "go" command, the root search driver and the alpha-beta
// and quiescence searches.
#ifndef VELTRANE_SEARCH_H
#define VELTRANE_SEARCH_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "types.h"

class Position;

// Fills the reduction and futility tables; once, at start-up.
void init_search();

// What a "go" command asks of a search; a number of 0 means no such limit.
struct SearchLimits {
  // Only a game on the clock, without a fixed depth, node count or move time,
  // lets the time manager (and the book) decide.
  bool use_time_management() const { return !maxTime && !maxDepth && !maxNodes && !infinite; }

  int time[2] = {0, 0};           // remaining time by colour, in milliseconds
  int increment[2] = {0, 0};      // increment per move by colour, in milliseconds
  int movesToGo = 0;              // moves to the next time control
  int maxDepth = 0;               // in iterations: "depth 5" ends after the one reported as depth 5
  int maxNodes = 0;               // nodes of the main thread's position
  int maxTime = 0;                // fixed time for the move, in milliseconds
  bool infinite = false;          // no limit; the answer waits for "stop"
  bool ponder = false;            // searching on the opponent's time until "ponderhit"
  std::vector<Move> searchMoves;  // the root moves to search; empty: every legal move
};

// Searches pos and prints "bestmove"; pos is left as it was found. False when
// "quit" arrived during the search.
bool think(Position& pos, const SearchLimits& limits);

// The limits of a "go" line (after "go"), whose moves are read against pos. A
// keyword without a number, a word that is no keyword and a search move that is
// not legal in pos are left out, each kind named in one "info string" line on
// `notes`; the other words still count. Search moves run from "searchmoves" to
// the next keyword; if none of them is legal, every move is searched.
SearchLimits read_go_limits(const Position& pos, std::istream& args, std::ostream& notes);

// The next use of the book tells the front end, once, if "Book File" names no usable book.
void check_book_file_at_next_use();

// The "go" command on pos: reads the limits and calls think.
bool go_command(Position& pos, std::istream& args);

// "cp N" or "mate N" for a search value.
std::string value_to_uci(Value v);

#endif  // VELTRANE_SEARCH_H
