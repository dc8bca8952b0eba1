// The tree search: the "go" command, the root search driver and the alpha-beta
// and quiescence searches.
#ifndef VELTRANE_SEARCH_H
#define VELTRANE_SEARCH_H

#include <istream>
#include <string>

#include "types.h"

class Position;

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

#endif  // VELTRANE_SEARCH_H
