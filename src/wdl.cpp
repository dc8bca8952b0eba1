// The win, draw and loss model: two logistic curves in the score, whose offset and spread follow
// the material left.
#include "wdl.h"

#include <algorithm>
#include <cmath>

#include "position.h"

namespace {

// a(x) and b(x) in centipawns, cubic in x = material / 78, so that the win chance at score s is
// 1 / (1 + exp(-(s - a) / b)) and the loss chance the same at -s. Fitted by tests/fit_wdl.py to 3980
// self-play games at 200 ms + 20 ms from random six-ply openings, 494885 moves with their scores
// (tests/match --games 4000 --jobs 12 --time 200 --inc 20 --seed 2026 --record FILE); the summary of
// those games and of the fit is tests/data/wdl_fit_summary.txt.
constexpr double OffsetByStage[] = {391.504, -1235.766, 1737.859, -797.250};
constexpr double SpreadByStage[] = {85.815, -83.888, 219.693, -71.959};

double cubic(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

double win_chance(double cp, double offset, double spread) {
  return 1 / (1 + std::exp(-(cp - offset) / spread));
}

}  // namespace

int stage_material(const Position& pos) {
  int material = 0;
  for (Color c : {WHITE, BLACK})
    material += pos.piece_count(c, PAWN) + 3 * (pos.piece_count(c, KNIGHT) + pos.piece_count(c, BISHOP)) +
                5 * pos.piece_count(c, ROOK) + 9 * pos.piece_count(c, QUEEN);
  return std::min(material, MaxStageMaterial);
}

WinDrawLoss win_draw_loss(Value v, int material) {
  if (is_mate_score(v))
    return v > 0 ? WinDrawLoss{1000, 0, 0} : WinDrawLoss{0, 0, 1000};

  // The centipawns the info line shows, which the model was fitted to.
  const double cp = to_centipawns(v);
  const double x = double(std::clamp(material, 0, MaxStageMaterial)) / MaxStageMaterial;
  const double offset = cubic(OffsetByStage, x), spread = cubic(SpreadByStage, x);
  const int win = int(std::lround(1000 * win_chance(cp, offset, spread)));
  // Rounding both up could leave a draw of -1: the loss gives way, so it still falls as the score rises.
  const int loss = std::min(int(std::lround(1000 * win_chance(-cp, offset, spread))), 1000 - win);
  return {win, 1000 - win - loss, loss};
}

std::string wdl_to_uci(const WinDrawLoss& wdl) {
  return "wdl " + std::to_string(wdl.win) + " " + std::to_string(wdl.draw) + " " + std::to_string(wdl.loss);
}
