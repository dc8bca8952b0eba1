// Standard algebraic notation: writing and reading single moves, move
// sequences, the principal-variation line of the search log, and the board
// diagram headed by a move.
#ifndef VELTRANE_SAN_H
#define VELTRANE_SAN_H

#include <string>

#include "types.h"

class Position;

// SAN of the legal move m, with "+" or "#"; pos is unchanged on return.
std::string move_to_san(Position& pos, Move m);

// The one legal move of pos whose SAN is str, or MOVE_NONE.
Move move_from_san(const Position& pos, const std::string& str);

// SAN of a MOVE_NONE-terminated line played on a copy of pos, each move
// followed by a blank; with breakLines, wrapped before column 80 and
// continued after startColumn blanks.
std::string line_to_san(const Position& pos, Move line[], int startColumn, bool breakLines);

// The "Move is: " line with the SAN of m (".." first for a black move), then
// the board diagram of pos, on stdout; m is not played.
void print_with_move(const Position& pos, Move m);

// One search-log line: depth, bound, score, time, nodes and the line in SAN.
std::string pretty_pv(const Position& pos, int time, int64_t nodes, int depth, Value value, ValueType type,
                      Move pv[]);

#endif  // VELTRANE_SAN_H
