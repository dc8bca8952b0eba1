// The FEN reader: any text, standard and Chess960. A position it accepts must be sound, read back
// the same from the FEN it writes, flip soundly, and make and unmake every legal move.
#include "fuzz_support.h"
#include "movegen.h"
#include "position.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = as_text(data, size);
  for (const bool chess960 : {false, true}) {
    Position pos(StartPositionFEN, false, 0);
    if (!pos.from_fen(text, chess960))
      continue;
    require(pos.is_ok(), "an accepted FEN gives a sound position");

    const std::string fen = pos.to_fen();
    Position again(StartPositionFEN, false, 0);
    require(again.from_fen(fen, chess960), "the FEN written is accepted");
    require(again.to_fen() == fen && again.get_key() == pos.get_key(), "the FEN written reads back the same");

    Position flipped(StartPositionFEN, false, 0);
    flipped.flipped_copy(pos);
    require(flipped.is_ok(), "the flipped position is sound");

    MoveStack list[MAX_MOVES];
    for (MoveStack *m = list, *end = generate_moves(pos, list); m != end; m++) {
      StateInfo st;
      pos.do_move(m->move, st);
      require(pos.is_ok(), "a legal move keeps the position sound");
      pos.undo_move(m->move);
      require(pos.get_key() == again.get_key(), "undoing a move restores the key");
    }
  }
  return 0;
}
