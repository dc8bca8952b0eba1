// Move generation by kind into caller-supplied MoveStack[MAX_MOVES] lists,
// single-move legality tests, the game-end tests that need the legal moves,
// and perft.
#ifndef VELTRANE_MOVEGEN_H
#define VELTRANE_MOVEGEN_H

#include <cstdint>
#include <istream>

#include "position.h"
#include "types.h"

// Each generator writes from mlist on and returns one past its last move.
MoveStack* generate_captures(const Position& pos, MoveStack* mlist);      // captures, queen promotions
MoveStack* generate_noncaptures(const Position& pos, MoveStack* mlist);   // quiet moves, under-promotions
MoveStack* generate_non_evasions(const Position& pos, MoveStack* mlist);  // all moves, not in check
MoveStack* generate_evasions(const Position& pos, MoveStack* mlist);      // all moves, in check
MoveStack* generate_non_capture_checks(const Position& pos, MoveStack* mlist);  // quiet checks, not in check
MoveStack* generate_moves(const Position& pos, MoveStack* mlist, bool pseudoLegal = false);

bool move_is_legal(const Position& pos, Move m);                   // complete test
bool move_is_legal(const Position& pos, Move m, Bitboard pinned);  // fast for ordinary moves

// In check and no legal move.
bool is_mate(const Position& pos);

// Draw by insufficient material, the fifty-move rule (a mate on its last ply
// still wins) or repetition.
bool is_draw(const Position& pos);

// Would the side to move be mated in one if it passed? Never when in check.
// Plays moves on pos and takes them back before it returns, adding their number
// to movesMade (a search counts them as its nodes).
bool has_mate_threat(Position& pos, int& movesMade);

// Leaf nodes of the legal move tree, depth in Depth units.
int64_t perft(Position& pos, Depth depth);

// The "perft" command: reads a depth in plies from is and prints the count,
// the time and the speed; a missing depth or one beyond PLY_MAX does nothing.
void perft_command(Position& pos, std::istream& is);

#endif  // VELTRANE_MOVEGEN_H
