// The chances of a win, a draw and a loss that a score stands for, at the stage of the game the
// material on the board gives, as the "wdl" of the UCI info lines shows them.
#ifndef VELTRANE_WDL_H
#define VELTRANE_WDL_H

#include <string>

#include "types.h"

class Position;

// In per mille, from the side to move's point of view; the three add up to 1000.
struct WinDrawLoss {
  int win, draw, loss;
};

// The stage of the game: the material of both sides, a pawn 1, a knight or a bishop 3, a rook 5, a
// queen 9, kings left out; 78 at the start, and never more, whatever promotions add.
constexpr int MaxStageMaterial = 78;
int stage_material(const Position& pos);

// What a search value means at the given stage. A mate score is a sure win or loss.
WinDrawLoss win_draw_loss(Value v, int material);

// "wdl W D L".
std::string wdl_to_uci(const WinDrawLoss& wdl);

#endif  // VELTRANE_WDL_H
