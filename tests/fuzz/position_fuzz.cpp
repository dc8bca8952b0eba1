// The "position" command: any words after it. A position it sets must be sound, and the commands
// that show, evaluate and search it must take it.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrontEnd fe(true);
  start_input(fe);
  fe.execute("position " + as_text(data, size));
  if (fe.hasPosition)
    require(fe.pos.is_ok(), "a position the command sets is sound");
  for (const char* line : {"d", "key", "eval", "go depth 1"})
    fe.execute(line);
  return 0;
}
