// The "go" line: any words after "go", in the sample position the first byte picks. The limits read
// are given to the time manager as a search on the clock would give them; the line is then searched
// with a node limit after it, which overrides any other, so that every input runs briefly.
// Standard input is at its end: a search that waits for "stop" ends at its first poll.
#include <sstream>

#include "fuzz_support.h"
#include "timeman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  FrontEnd fe(true);
  start_input(fe);
  const SampleFen& sample = sample_fens()[data[0] % sample_fens().size()];
  fe.execute(std::string("setoption name UCI_Chess960 value ") + (sample.chess960 ? "true" : "false"));
  fe.execute(std::string("position fen ") + sample.fen);
  const std::string words = as_text(data + 1, size - 1);

  std::istringstream args(words);
  std::ostringstream notes;
  const SearchLimits limits = read_go_limits(fe.pos, args, notes);
  const Color us = fe.pos.side_to_move();
  TimeManager time;
  time.init(SearchSettings::from_options().time, limits.time[us], limits.increment[us], limits.movesToGo,
            fe.pos.startpos_ply_counter());
  time.pv_instability(data[0] >> 4, data[0] & 15);
  time.available_time();

  fe.execute("go " + words + " nodes 1000");
  return 0;
}
