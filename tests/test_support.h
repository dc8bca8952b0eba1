// Small helpers shared by the test runner, the unit tests and the speed program.
#ifndef VELTRANE_TESTS_TEST_SUPPORT_H
#define VELTRANE_TESTS_TEST_SUPPORT_H

#include <deque>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "bitbase.h"
#include "bitboard.h"
#include "evaluate.h"
#include "move.h"
#include "movegen.h"
#include "position.h"
#include "san.h"
#include "ucioption.h"

inline bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The white-space separated words of a line.
inline std::vector<std::string> words(const std::string& line) {
  std::istringstream is(line);
  std::vector<std::string> result;
  for (std::string w; is >> w;)
    result.push_back(w);
  return result;
}

// The set of the listed squares.
inline Bitboard squares(std::initializer_list<Square> list) {
  Bitboard b = 0;
  for (Square s : list)
    b |= SetMaskBB[s];
  return b;
}

// A game as a test keeps it on its own side of an engine session: the moves played, each checked
// legal, and the "position" command that sets it up in the engine.
class Game {
 public:
  explicit Game(const std::string& startFen = StartPositionFEN, bool isChess960 = false)
      : fen(startFen), pos(startFen, isChess960, 0) {}

  // The legal move the text names, or MOVE_NONE: UCI coordinates, or SAN for castling as O-O.
  Move legal_move(const std::string& text) const {
    const Move m = starts_with(text, "O-O") ? move_from_san(pos, text) : move_from_uci(pos, text);
    return m != MOVE_NONE && move_is_legal(pos, m) ? m : MOVE_NONE;
  }

  void play(Move m) {
    moves += " " + move_to_uci(m, pos.is_chess960());
    states.emplace_back();
    pos.do_move(m, states.back());
  }

  // False, and nothing played, if the text names no legal move here.
  bool play(const std::string& text) {
    const Move m = legal_move(text);
    if (m != MOVE_NONE)
      play(m);
    return m != MOVE_NONE;
  }

  bool has_legal_moves() const {
    MoveStack list[MAX_MOVES];
    return generate_moves(pos, list, false) != list;
  }

  std::string command() const { return "position fen " + fen + (moves.empty() ? "" : " moves" + moves); }

  const std::string fen;
  Position pos;

 private:
  std::string moves;
  std::deque<StateInfo> states;  // growing at the back keeps the earlier records in place
};

#endif  // VELTRANE_TESTS_TEST_SUPPORT_H
