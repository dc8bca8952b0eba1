// SAN words, read in a position that is a FEN on the first line or one of the sample positions.
// What the reader gives is a legal move whose own SAN reads back as it, and is played; the moves
// played are then written as a line.
#include <sstream>

#include "fuzz_support.h"
#include "movegen.h"
#include "san.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  Position pos(StartPositionFEN, false, 0);
  std::string words;
  read_start(as_text(data, size), data[0], pos, words);
  const Position start(pos, 0);
  std::istringstream in(words);
  StateInfo states[64];
  Move line[65];
  int played = 0;
  for (std::string word; played < 64 && in >> word;) {
    const Move m = move_from_san(pos, word);
    if (m == MOVE_NONE)
      continue;
    require(move_is_legal(pos, m), "the SAN reader gives only legal moves");
    require(move_from_san(pos, move_to_san(pos, m)) == m, "a move's own SAN reads back as it");
    line[played] = m;
    pos.do_move(m, states[played++]);
  }
  line[played] = MOVE_NONE;
  line_to_san(start, line, 0, true);
  return 0;
}
