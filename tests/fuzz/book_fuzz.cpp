// The Polyglot book file: any bytes as a book, probed from a few positions. A move it gives is
// legal; a search on the clock then takes the book as the engine's own.
#include <fstream>
#include <sstream>

#include "book.h"
#include "fuzz_support.h"
#include "move.h"
#include "movegen.h"

namespace {

// The sample positions and the start after a few first moves, which real books hold.
void probe(Book& book, Position& pos) {
  for (const bool best : {true, false}) {
    const Move m = book.get_move(pos, best);
    require(m == MOVE_NONE || move_is_legal(pos, m), "a book move is legal");
  }
  book.find_key(book_key(pos));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrontEnd fe(true);
  start_input(fe);
  const std::string file = in_scratch("fuzz.bin");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

  Book book;
  book.open(file);
  book.format_fault();
  for (const SampleFen& sample : sample_fens()) {
    Position pos(sample.fen, sample.chess960, 0);
    probe(book, pos);
  }
  for (const char* first : {"e2e4", "d2d4", "g1f3"}) {
    Position pos(StartPositionFEN, false, 0);
    StateInfo st;
    pos.do_move(move_from_uci(pos, first), st);
    probe(book, pos);
  }

  fe.execute("setoption name OwnBook value true");
  fe.execute("setoption name Book File value " + file);
  fe.execute("position startpos");
  fe.execute("go wtime 500 btime 500");
  return 0;
}
