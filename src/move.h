// Coordinate (UCI) move text and the square and piece-letter conversions
// shared by every notation.
#ifndef VELTRANE_MOVE_H
#define VELTRANE_MOVE_H

#include <iosfwd>
#include <string>

#include "types.h"

class Position;

// File letter then rank digit, e.g. "e4".
std::string square_to_string(Square s);

// Upper-case letter of a piece type from " PNBRQK"; a blank for NO_PIECE_TYPE.
char piece_type_to_char(PieceType pt);

// Index of c in " PNBRQK" (upper case only), or -1 when c is not there.
int piece_type_from_char(char c);

// "(none)", "0000", or origin, destination and promotion letter; castling is
// king-to-rook in Chess960, and otherwise the king's two-square step from the
// e-file (king-to-rook again for a king elsewhere).
std::string move_to_uci(Move m, bool chess960);

// Writes move_to_uci, in Chess960 form when the stream's iword(0) is set.
std::ostream& operator<<(std::ostream& os, Move m);

// The move str spells in pos, not tested for legality; MOVE_NONE when str is
// too short, names a square off the board, cannot be a castling move, or puts
// a promotion letter on a move that is no pawn's step onto its last rank.
Move move_from_uci(const Position& pos, const std::string& str);

#endif  // VELTRANE_MOVE_H
