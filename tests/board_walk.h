// Positions and seeded random games shared by the board and move generator
// tests: a walk visits every position of a few random legal games.
#ifndef VELTRANE_TESTS_BOARD_WALK_H
#define VELTRANE_TESTS_BOARD_WALK_H

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "movegen.h"
#include "position.h"

struct WalkStart {
  const char* fen;
  bool chess960;
};

// Standard openings and middlegames, promotions, en passant and pins, and
// Chess960 castling where king and rook overlap their destinations.
inline const std::vector<WalkStart>& walk_starts() {
  static const std::vector<WalkStart> starts = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
      {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", false},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
      {"r3k2r/Pppp1ppp/1b3nbn/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
      {"4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 1", false},
      {"8/8/8/2k5/3Pp3/8/8/4K2Q b - d3 0 1", false},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
      {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", true},
      {"rkr3nb/pppppppp/8/8/8/8/PPPPPPPP/RKR3NB w ACac - 0 1", true},
      {"4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 w EGeg - 0 1", true},
      {"rk4rq/pppppppp/8/8/8/8/PPPPPPPP/RK4RQ w AGag - 0 1", true},
      {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w AHah - 0 1", true},
  };
  return starts;
}

// Plays `games` random legal games of up to `plies` plies from each start and
// calls visit(pos) at every position reached, the start included.
inline void walk_games(int games, int plies, const std::function<void(Position&)>& visit) {
  std::mt19937 rng(20240601);
  for (const WalkStart& start : walk_starts())
    for (int g = 0; g < games; g++) {
      Position pos(start.fen, start.chess960, 0);
      std::vector<StateInfo> states(plies);
      for (int ply = 0; ply < plies; ply++) {
        visit(pos);
        MoveStack mlist[MAX_MOVES];
        const MoveStack* last = generate_moves(pos, mlist, false);
        if (last == mlist)
          break;
        pos.do_move(mlist[rng() % (last - mlist)].move, states[ply]);
      }
    }
}

#endif  // VELTRANE_TESTS_BOARD_WALK_H
