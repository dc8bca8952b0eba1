// UCI move words, read in a position that is a FEN on the first line or one of the sample
// positions. Each word that reads as a legal move is played; a move's own text reads back as it.
#include <sstream>

#include "fuzz_support.h"
#include "move.h"
#include "movegen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  Position pos(StartPositionFEN, false, 0);
  std::string words;
  const bool chess960 = read_start(as_text(data, size), data[0], pos, words);
  std::istringstream in(words);
  StateInfo states[64];
  int played = 0;
  for (std::string word; played < 64 && in >> word;) {
    const Move m = move_from_uci(pos, word);
    if (!move_is_legal(pos, m))
      continue;
    require(move_from_uci(pos, move_to_uci(m, chess960)) == m, "a move's own text reads back as it");
    pos.do_move(m, states[played++]);
    require(pos.is_ok(), "a legal move keeps the position sound");
  }
  return 0;
}
