// The "setoption" command with every option: the first byte names the option (or, past the last one,
// leaves the whole line to the input), the rest is its value. A search on the clock follows, which
// reads every option, the book among them.
#include "fuzz_support.h"
#include "ucioption.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  FrontEnd fe(true);
  start_input(fe);
  const std::vector<OptionTable::Entry>& options = Options.entries();
  const std::string rest = as_text(data + 1, size - 1);
  const std::string line = data[0] < options.size()
                               ? "setoption name " + options[data[0]].name + " value " + rest
                               : "setoption " + rest;
  fe.execute(tame_line(line));
  fe.execute("go wtime 500 btime 500");
  return 0;
}
